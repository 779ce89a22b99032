// DIOSTREAMUART: the serial stream, with direct port access, modem lines and line settings by mask.
#pragma once

#include "diostream.h"
#include "xbase.h"

class DIOSTREAMUARTCONFIG;

/// Which line settings Config applies.
enum DIOSTREAMUARTMASK : XBYTE {
  DIOSTREAMUARTMASK_BAUDRATE = 0x01,
  DIOSTREAMUARTMASK_DATABITS = 0x02,
  DIOSTREAMUARTMASK_PARITY = 0x04,
  DIOSTREAMUARTMASK_STOPBITS = 0x08,
  DIOSTREAMUARTMASK_FLOWCONTROL = 0x10,
  DIOSTREAMUARTMASK_ALL = 0x1F,
};

/// The serial kind of stream. Its worker appends whatever the port receives to the input
/// buffer and writes the output buffer to the port. Besides the stream operations it reads
/// and writes the port directly, applies line settings chosen by a mask, and reads and sets
/// the modem lines. Disconnect does nothing (false): Close ends the worker directly. The
/// port, line and modem operations come with the platform kind; here the modem and buffer
/// operations answer false.
class DIOSTREAMUART : public DIOSTREAM {
 public:
  DIOSTREAMUART() { Clean(); }
  ~DIOSTREAMUART() override { Clean(); }

  DIOSTREAMCONFIG* GetConfig() override;
  /// False for null or for a configuration of another kind; the previous one stays.
  bool SetConfig(DIOSTREAMCONFIG* config) override;

  /// Applies the settings that `mask` (DIOSTREAMUARTMASK bits) chooses.
  virtual bool Config(XWORD mask) = 0;
  /// Reads up to `size` bytes from the port, bypassing the buffers; the count read.
  virtual XDWORD ReadDirect(XBYTE* buffer, XDWORD size) = 0;
  /// Writes up to `size` bytes to the port, bypassing the buffers; the count written.
  virtual XDWORD WriteDirect(const XBYTE* buffer, XDWORD size) = 0;
  virtual bool GetCTS() { return false; }
  virtual bool GetDSR() { return false; }
  virtual bool GetRing() { return false; }
  virtual bool GetRLSD() { return false; }
  virtual bool SetRTS(bool on = true) {
    (void)on;
    return false;
  }
  virtual bool SetDTR(bool on = true) {
    (void)on;
    return false;
  }
  /// Discards what the port holds in both directions.
  virtual bool CleanBuffers() { return false; }

  DIOSTREAMUART(const DIOSTREAMUART&) = delete;
  DIOSTREAMUART& operator=(const DIOSTREAMUART&) = delete;

 protected:
  DIOSTREAMUARTCONFIG* config;

 private:
  void Clean() { config = nullptr; }
};
