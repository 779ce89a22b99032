// DIOSTREAMDEVICE: the record of one device a stream could be opened on.
#pragma once

#include "xstring.h"

/// Kinds of enumerator; a device record keeps the kind that found it.
enum DIOSTREAMENUMTYPE {
  DIOSTREAMENUMTYPE_UNKNOWN = 0,
  DIOSTREAMENUMTYPE_UART_LOCAL = 1,  ///< serial ports on this machine
  DIOSTREAMENUMTYPE_IP_LOCAL = 3,    ///< IP adapters on this machine
};

/// One device found by an enumerator: its number in the search, the enumerator type that
/// found it (1 serial port, 3 IP adapter), a name, a description and the resource a stream
/// is opened on (for a serial port its port name).
class DIOSTREAMDEVICE {
 public:
  DIOSTREAMDEVICE() { Clean(); }
  virtual ~DIOSTREAMDEVICE() { Clean(); }

  /// The other device's CopyTo into this one.
  virtual bool CopyFrom(DIOSTREAMDEVICE* device);
  /// Copies index, name, description and resource (not the type) into `device`.
  virtual bool CopyTo(DIOSTREAMDEVICE* device);
  /// A diagnostic hook; the base does nothing and returns false.
  virtual bool DebugPrintInfo() { return false; }

  XDWORD GetIndex() const { return index; }
  void SetIndex(XDWORD index) { this->index = index; }
  XBYTE GetType() const { return type; }
  void SetType(XBYTE type) { this->type = type; }
  XSTRING* GetName() { return &name; }
  XSTRING* GetDescription() { return &description; }
  XSTRING* GetResource() { return &resource; }

  DIOSTREAMDEVICE(const DIOSTREAMDEVICE&) = delete;
  DIOSTREAMDEVICE& operator=(const DIOSTREAMDEVICE&) = delete;

 protected:
  XDWORD index;
  XBYTE type;
  XSTRING name;
  XSTRING description;
  XSTRING resource;

 private:
  void Clean() {
    index = 0;
    type = 0;
  }
};
