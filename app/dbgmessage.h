// DBGMESSAGE: one decoded trace line as it waits in the main window's queue.
#pragma once

#include "xbase.h"
#include "xdatetime.h"
#include "xstring.h"

/// The two addresses of a line that came from the serial port.
constexpr XDWORD DBGMESSAGE_UARTADDRESS = 0xFFFFFFFFu;

/// One trace line: the packet's addresses, level byte, value, date-time and text, copied.
/// Only TMainForm::AddDBGMessage builds them; the queue's drain deletes them.
class DBGMESSAGE {
 public:
  DBGMESSAGE();
  virtual ~DBGMESSAGE();

  DBGMESSAGE(const DBGMESSAGE&) = delete;
  DBGMESSAGE& operator=(const DBGMESSAGE&) = delete;

  /// Both addresses are DBGMESSAGE_UARTADDRESS.
  bool IsFromUART() const { return publicip == DBGMESSAGE_UARTADDRESS && localip == DBGMESSAGE_UARTADDRESS; }

  XDWORD publicip;
  XDWORD localip;
  /// The packet's level byte as it came: bits 0-3 the level, bit 7 "coloured".
  XBYTE level;
  /// Carried with the line, never shown.
  XDWORD value;
  /// The sender's date-time; carried, never shown.
  XDATETIME datetime;
  XSTRING text;

 private:
  void Clean();
};
