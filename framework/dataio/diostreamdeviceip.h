// DIOSTREAMDEVICEIP: the device record of a network adapter, with its MAC address, first IPv4 address and kind.
#pragma once

#include "diomac.h"
#include "dioip.h"
#include "diostreamdevice.h"

/// Kinds of adapter (the IP type).
enum DIOSTREAMDEVICEIPTYPE {
  DIOSTREAMDEVICEIPTYPE_UNKNOWN = 0,   ///< any other kind
  DIOSTREAMDEVICEIPTYPE_ETHERNET = 1,
  DIOSTREAMDEVICEIPTYPE_WIRELESS = 2,  ///< IEEE 802.11
  DIOSTREAMDEVICEIPTYPE_LOOPBACK = 4,
};

/// One network adapter: the base record (its name, description and number in the search)
/// with the adapter's hardware address, its first IPv4 address and mask, and its kind.
/// CopyTo copies only the base record's part.
class DIOSTREAMDEVICEIP : public DIOSTREAMDEVICE {
 public:
  DIOSTREAMDEVICEIP() { Clean(); }
  ~DIOSTREAMDEVICEIP() override { Clean(); }

  /// Formats the MAC and IP texts, as a hook for diagnostics; shows nothing. True.
  bool DebugPrintInfo() override;

  DIOMAC* GetMAC() { return &mac; }
  DIOIP* GetIP() { return &ip; }
  XBYTE GetIPType() const { return iptype; }
  void SetIPType(XBYTE iptype) { this->iptype = iptype; }

 private:
  void Clean() {
    type = DIOSTREAMENUMTYPE_IP_LOCAL;
    iptype = DIOSTREAMDEVICEIPTYPE_UNKNOWN;
  }

  DIOMAC mac;
  DIOIP ip;
  XBYTE iptype;
};
