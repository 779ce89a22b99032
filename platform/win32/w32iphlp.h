// Only the stand-in's IP Helper: the list of the machine's network adapters with their IPv4 addresses.
//
// GetAdaptersInfo lists the host's network interfaces (getifaddrs), one record each, in the
// order of their interface numbers:
// - AdapterName is the interface's name ("eth0", "lo"); Windows gives a GUID text there.
//   Description is the name again, followed by its kernel driver in brackets where sysfs
//   names one ("eth0 (virtio_net)").
// - Address and AddressLength are the hardware address of the interface's packet entry (or
//   of SIOCGIFHWADDR where there is none), at most 8 bytes, the rest zero.
// - Type: MIB_IF_TYPE_ETHERNET for Ethernet, IF_TYPE_IEEE80211 for an Ethernet interface
//   that sysfs shows as wireless, MIB_IF_TYPE_LOOPBACK for loopback, MIB_IF_TYPE_PPP and
//   MIB_IF_TYPE_SLIP for those links, MIB_IF_TYPE_OTHER for anything else.
// - IpAddressList holds every IPv4 address of the interface (aliases such as "eth0:1"
//   included) with its mask; an interface without one holds "0.0.0.0" twice, as Windows
//   shows an adapter without an address.
// Unlike Windows, the loopback interface is listed: it is an interface like any other here.
// The records, and the extra address entries after them, are laid out in the caller's
// buffer, which must be aligned for a pointer (else ERROR_INVALID_PARAMETER). Like Windows'
// call, GetAdaptersInfo returns its error code and leaves the last error alone; it consults
// the fault seam as "GetAdaptersInfo".
#pragma once

#include <string>
#include <vector>

#include "w32types.h"

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8

// Adapter types, as Windows numbers them.
#define MIB_IF_TYPE_OTHER 1u
#define MIB_IF_TYPE_ETHERNET 6u
#define MIB_IF_TYPE_PPP 23u
#define MIB_IF_TYPE_LOOPBACK 24u
#define MIB_IF_TYPE_SLIP 28u
#define IF_TYPE_IEEE80211 71u

/// A dotted IPv4 text, zero-terminated.
typedef struct {
  char String[4 * 4];
} IP_ADDRESS_STRING, *PIP_ADDRESS_STRING, IP_MASK_STRING, *PIP_MASK_STRING;

/// One IPv4 address of an adapter with its mask; `Next` leads to the adapter's next one.
typedef struct _IP_ADDR_STRING {
  struct _IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
} IP_ADDR_STRING, *PIP_ADDR_STRING;

/// One adapter; `Next` leads to the next one, null after the last.
typedef struct _IP_ADAPTER_INFO {
  struct _IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;  ///< the interface number again
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;  ///< the interface number
  UINT Type;    ///< MIB_IF_TYPE_*, IF_TYPE_IEEE80211
  IP_ADDR_STRING IpAddressList;
} IP_ADAPTER_INFO, *PIP_ADAPTER_INFO;

/// Fills `info` with the adapter list. `size` holds the buffer's size in bytes; when that is
/// too small, or `info` is null, the result is ERROR_BUFFER_OVERFLOW with the size needed in
/// `size` and nothing written. ERROR_INVALID_PARAMETER for a null `size` or a buffer not
/// aligned for a pointer; ERROR_NO_DATA when the machine has no adapter; ERROR_NOT_SUPPORTED
/// when the host cannot list its interfaces.
ULONG GetAdaptersInfo(PIP_ADAPTER_INFO info, PULONG size);

namespace w32 {

/// One host interface as GetAdaptersInfo reports it.
struct HOSTADAPTER {
  std::string name;
  std::string description;
  std::vector<BYTE> address;  ///< the hardware address
  UINT type = MIB_IF_TYPE_OTHER;
  DWORD index = 0;
  /// Dotted address and mask texts, the primary address first.
  std::vector<std::pair<std::string, std::string>> ipv4;
};

/// The host's interfaces now, in the order of their numbers; false when the host cannot list them.
bool ListHostAdapters(std::vector<HOSTADAPTER>* adapters);

}  // namespace w32
