// DIOSTREAMUARTCONFIG: what a serial stream is opened with (port or device name, and the line settings).
#pragma once

#include "diostreamconfig.h"
#include "xbase.h"
#include "xstring.h"

enum DIOSTREAMUARTPARITY : XBYTE {
  DIOSTREAMUARTPARITY_NONE = 0,
  DIOSTREAMUARTPARITY_ODD = 1,
  DIOSTREAMUARTPARITY_EVEN = 2,
  DIOSTREAMUARTPARITY_MARK = 3,
  DIOSTREAMUARTPARITY_SPACE = 4,
};

enum DIOSTREAMUARTSTOPBITS : XBYTE {
  DIOSTREAMUARTSTOPBITS_ONE = 0,
  DIOSTREAMUARTSTOPBITS_ONEANDAHALF = 1,
  DIOSTREAMUARTSTOPBITS_TWO = 2,
};

enum DIOSTREAMUARTFLOWCONTROL : XBYTE {
  DIOSTREAMUARTFLOWCONTROL_NONE = 0,
  DIOSTREAMUARTFLOWCONTROL_HARD = 1,  ///< RTS/CTS
  DIOSTREAMUARTFLOWCONTROL_SOFT = 2,  ///< XON/XOFF
};

/// Longest port, stop-bits or flow text SetFromString takes, in characters.
#define DIOSTREAMUARTCONFIG_MAXFIELD 256

/// Configuration of a serial stream: the numbered port, or a device name that is opened
/// instead when it is not empty, and the line settings.
class DIOSTREAMUARTCONFIG : public DIOSTREAMCONFIG {
 public:
  DIOSTREAMUARTCONFIG() { Clean(); }
  ~DIOSTREAMUARTCONFIG() override { Clean(); }

  XDWORD GetPort() const { return port; }
  void SetPort(XDWORD port) { this->port = port; }
  /// When not empty, the name Open opens (as it is, without a prefix).
  XSTRING* GetLocalDeviceName() { return &localdevicename; }
  XDWORD GetBaudRate() const { return baudrate; }
  void SetBaudRate(XDWORD baudrate) { this->baudrate = baudrate; }
  XBYTE GetDataBits() const { return databits; }
  void SetDataBits(XBYTE databits) { this->databits = databits; }
  /// A DIOSTREAMUARTPARITY.
  XBYTE GetParity() const { return parity; }
  void SetParity(XBYTE parity) { this->parity = parity; }
  /// A DIOSTREAMUARTSTOPBITS.
  XBYTE GetStopBits() const { return stopbits; }
  void SetStopBits(XBYTE stopbits) { this->stopbits = stopbits; }
  /// A DIOSTREAMUARTFLOWCONTROL.
  XBYTE GetFlowControl() const { return flowcontrol; }
  void SetFlowControl(XBYTE flowcontrol) { this->flowcontrol = flowcontrol; }

  /// Reads "port,baud,data bits,parity letter,stop bits,flow", for example
  /// "3,115200,8,N,1,NONE" or "COM3,9600,7,E,2,HARD". The fields are stored one after the
  /// other, so one that fails leaves those before it stored and those after it untouched:
  /// - port: only digits is the port number (0 is stored, then refused); anything else is
  ///   the device name;
  /// - baud rate: not 0; data bits: 5 to 8;
  /// - parity: N, O, E, M or S (upper case only);
  /// - stop bits: exactly "1", "1.5" or "2";
  /// - flow: NONE (any case), XON/XOFF or SOFT, RTS/CTS or HARD (exact case).
  /// False for null, and, with nothing stored, when a text field is longer than
  /// DIOSTREAMUARTCONFIG_MAXFIELD characters or the port number does not fit 32 bits.
  bool SetFromString(const XCHAR* text);
  bool SetFromString(XSTRING* text);

  DIOSTREAMUARTCONFIG(const DIOSTREAMUARTCONFIG&) = delete;
  DIOSTREAMUARTCONFIG& operator=(const DIOSTREAMUARTCONFIG&) = delete;

 private:
  void Clean() {
    type = DIOSTREAMTYPE_UART;
    port = 0;
    baudrate = 0;
    databits = 8;
    parity = DIOSTREAMUARTPARITY_NONE;
    stopbits = DIOSTREAMUARTSTOPBITS_ONE;
    flowcontrol = DIOSTREAMUARTFLOWCONTROL_NONE;
  }

  XDWORD port;
  XSTRING localdevicename;
  XDWORD baudrate;
  XBYTE databits;
  XBYTE parity;
  XBYTE stopbits;
  XBYTE flowcontrol;
};
