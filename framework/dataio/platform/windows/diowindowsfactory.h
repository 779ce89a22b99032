// DIOWINDOWSFACTORY: the Windows kind of the data I/O factory, mapping configurations to stream kinds.
#pragma once

#include "diofactory.h"

/// Creates the Windows kinds: streams by their configuration's type (1 serial, 3 ICMP,
/// 4 UDP, 5 TCP/IP), enumerators by device type (1 serial ports, 3 IP adapters) and pings.
/// Every Delete gives false for null and otherwise deletes the object; true.
class DIOWINDOWSFACTORY : public DIOFACTORY {
 public:
  DIOWINDOWSFACTORY() { Clean(); }
  ~DIOWINDOWSFACTORY() override { Clean(); }

  DIOSTREAMENUMDEVICES* CreateStreamEnumDevices(XBYTE type) override;
  bool DeleteStreamEnumDevices(DIOSTREAMENUMDEVICES* enumdevices) override;
  /// Null for a null configuration or a type without a kind; otherwise the new stream,
  /// given the type and then the configuration.
  DIOSTREAM* CreateStreamIO(DIOSTREAMCONFIG* config) override;
  bool DeleteStreamIO(DIOSTREAM* stream) override;
  DIOPING* CreatePing() override;
  bool DeletePing(DIOPING* ping) override;

 private:
  void Clean() {}
};
