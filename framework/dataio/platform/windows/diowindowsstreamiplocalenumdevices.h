// DIOWINDOWSSTREAMIPLOCALENUMDEVICES: the Windows kind of the adapter enumerator, asking IP Helper for the adapters.
#pragma once

#include "diostreamiplocalenumdevices.h"

/// Size of the first buffer handed to the adapter list, in bytes.
#define DIOWINDOWSSTREAMIPLOCALENUMDEVICES_BUFFERSIZE 10240
/// Description of the virtual Wi-Fi adapter that hosted networks add, which is not listed.
#define DIOWINDOWSSTREAMIPLOCALENUMDEVICES_VIRTUALMINIPORT "Microsoft Virtual WiFi Miniport Adapter"

/// Search lists the machine's adapters in IP Helper's order as DIOSTREAMDEVICEIP records:
/// name, description, MAC (the first six bytes of the hardware address), the first IPv4
/// address with its mask, and the kind (Ethernet, wireless, loopback, other). Each adapter
/// but the virtual Wi-Fi miniport takes the next index; one without an address (0.0.0.0)
/// is not listed but keeps its index, so the indexes may have gaps.
class DIOWINDOWSSTREAMIPLOCALENUMDEVICES : public DIOSTREAMIPLOCALENUMDEVICES {
 public:
  DIOWINDOWSSTREAMIPLOCALENUMDEVICES() { Clean(); }
  ~DIOWINDOWSSTREAMIPLOCALENUMDEVICES() override { Clean(); }

  /// False, with the list empty, when the adapter list cannot be had.
  bool Search() override;

 private:
  void Clean() {}
};
