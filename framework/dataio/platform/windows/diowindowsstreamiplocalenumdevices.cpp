// DIOWINDOWSSTREAMIPLOCALENUMDEVICES: the network adapters from IP Helper's adapter list.
#include "diowindowsstreamiplocalenumdevices.h"

#include <cstring>
#include <new>

#include "diostreamdeviceip.h"
#include "xwindowsplatform.h"

namespace {

/// Tries at the list before giving up while adapters keep appearing between the calls.
const int ATTEMPTS = 4;

/// A fixed text field of the adapter list as a zero-terminated copy (the field need not end
/// in a zero).
template <size_t N>
struct FIELDTEXT {
  explicit FIELDTEXT(const char (&field)[N]) {
    memcpy(text, field, N);
    text[N] = 0;
  }
  char text[N + 1];
};

XBYTE IPTypeOf(UINT adaptertype) {
  switch (adaptertype) {
    case MIB_IF_TYPE_ETHERNET: return DIOSTREAMDEVICEIPTYPE_ETHERNET;
    case IF_TYPE_IEEE80211: return DIOSTREAMDEVICEIPTYPE_WIRELESS;
    case MIB_IF_TYPE_LOOPBACK: return DIOSTREAMDEVICEIPTYPE_LOOPBACK;
    default: return DIOSTREAMDEVICEIPTYPE_UNKNOWN;
  }
}

}  // namespace

bool DIOWINDOWSSTREAMIPLOCALENUMDEVICES::Search() {
  DelAllDevices();

  // The records hold pointers: the buffer is made of 64-bit words to align them. A machine
  // with more adapters than the first buffer holds gets the size the call asks for.
  ULONG size = DIOWINDOWSSTREAMIPLOCALENUMDEVICES_BUFFERSIZE;
  ULONG room = 0;
  XQWORD* buffer = nullptr;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < ATTEMPTS && result == ERROR_BUFFER_OVERFLOW; attempt++) {
    if (size > room) {
      delete[] buffer;
      room = 0;
      buffer = new (std::nothrow) XQWORD[(size + sizeof(XQWORD) - 1) / sizeof(XQWORD)];
      if (!buffer) return false;
      room = size;
    }
    size = room;
    result = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer), &size);
    if (result == ERROR_BUFFER_OVERFLOW && size <= room) break;  // nothing bigger would help
  }
  if (result != ERROR_SUCCESS) {
    delete[] buffer;
    return false;
  }

  XDWORD index = 0;
  for (PIP_ADAPTER_INFO adapter = reinterpret_cast<PIP_ADAPTER_INFO>(buffer); adapter; adapter = adapter->Next) {
    FIELDTEXT description(adapter->Description);
    if (!strcmp(description.text, DIOWINDOWSSTREAMIPLOCALENUMDEVICES_VIRTUALMINIPORT)) continue;

    DIOSTREAMDEVICEIP* device = new (std::nothrow) DIOSTREAMDEVICEIP();
    if (!device) continue;
    device->SetIndex(index++);
    device->SetType(DIOSTREAMENUMTYPE_IP_LOCAL);
    device->SetIPType(IPTypeOf(adapter->Type));
    FIELDTEXT name(adapter->AdapterName);
    device->GetName()->Set(name.text);
    device->GetDescription()->Set(description.text);
    device->GetMAC()->Set(adapter->Address);

    FIELDTEXT address(adapter->IpAddressList.IpAddress.String);
    FIELDTEXT mask(adapter->IpAddressList.IpMask.String);
    device->GetIP()->Set(address.text);
    device->GetIP()->GetMask()->Set(mask.text);

    // An adapter without an address is not listed, but it has used up its index.
    if (!strcmp(address.text, "0.0.0.0") || !devices.Add(device)) delete device;
  }

  delete[] buffer;
  return true;
}
