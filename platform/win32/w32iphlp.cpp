// Only POSIX code that stands in for IP Helper's adapter list: the host's interfaces from getifaddrs.
#include "w32iphlp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "w32fault.h"
#include "w32testseams.h"

namespace {

// Guards seamadapters, which SetHostAdapters writes and GetAdaptersInfo copies from, possibly on
// different threads.
std::mutex seammutex;
// When set, GetAdaptersInfo reports this list instead of asking the host; null means the host's
// own interfaces are listed.
std::unique_ptr<std::vector<w32::HOSTADAPTER>> seamadapters;

bool PathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

/// The kernel driver of an interface as sysfs names it; empty for virtual interfaces.
std::string DriverOf(const std::string& name) {
  std::string link = "/sys/class/net/" + name + "/device/driver";
  char target[256];
  // readlink does not terminate what it writes, hence the byte kept back for the zero; a missing
  // link, as a virtual interface has, gives n <= 0 and so the empty text.
  ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
  if (n <= 0) return std::string();
  target[n] = 0;
  // Only the last part of the link's target is the driver's name: a target ending in
  // ".../drivers/virtio_net" gives "virtio_net", and a target without a slash is taken whole.
  const char* slash = strrchr(target, '/');
  return slash ? std::string(slash + 1) : std::string(target);
}

// The hardware type comes from the packet entry or from SIOCGIFHWADDR; when neither gave one it
// stays 0, which matches no case here and falls to MIB_IF_TYPE_OTHER.
UINT TypeOf(const std::string& name, unsigned hardwaretype) {
  switch (hardwaretype) {
    case ARPHRD_ETHER:
      // Wireless interfaces are Ethernet to the kernel; sysfs tells them apart.
      if (PathExists("/sys/class/net/" + name + "/wireless") || PathExists("/sys/class/net/" + name + "/phy80211"))
        return IF_TYPE_IEEE80211;
      return MIB_IF_TYPE_ETHERNET;
    case ARPHRD_LOOPBACK: return MIB_IF_TYPE_LOOPBACK;
    case ARPHRD_PPP: return MIB_IF_TYPE_PPP;
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP: return MIB_IF_TYPE_SLIP;
    default: return MIB_IF_TYPE_OTHER;
  }
}

/// The hardware address and type of an interface that has no packet entry.
void AskHardware(const std::string& name, std::vector<BYTE>* address, unsigned* hardwaretype) {
  // Any socket serves for the interface ioctl; when none can be made, address and type stay as
  // they were, empty and 0.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  struct ifreq request;
  memset(&request, 0, sizeof(request));
  // The request is zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays terminated
  // even when it is cut.
  strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFHWADDR, &request) == 0) {
    *hardwaretype = request.ifr_hwaddr.sa_family;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(request.ifr_hwaddr.sa_data);
    // The ioctl gives no length: Ethernet-like links have 6 bytes, others none worth showing.
    if (*hardwaretype == ARPHRD_ETHER || *hardwaretype == ARPHRD_LOOPBACK) address->assign(bytes, bytes + 6);
  }
  // Reached whether or not the ioctl succeeded, so the socket is never left open.
  close(fd);
}

std::string Dotted(const struct sockaddr* address) {
  if (!address || address->sa_family != AF_INET) return "0.0.0.0";
  char text[INET_ADDRSTRLEN] = {};
  const struct in_addr& in = reinterpret_cast<const struct sockaddr_in*>(address)->sin_addr;
  if (!inet_ntop(AF_INET, &in, text, sizeof(text))) return "0.0.0.0";
  return text;
}

/// Copies `text` into a fixed field, cut to fit and always terminated.
template <size_t N>
void PutText(char (&field)[N], const std::string& text) {
  size_t n = std::min(text.size(), N - 1);
  memcpy(field, text.data(), n);
  field[n] = 0;
}

}  // namespace

bool w32::ListHostAdapters(std::vector<HOSTADAPTER>* adapters) {
  // Cleared first, so a caller that gets false holds an empty list.
  adapters->clear();
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;

  // Collects one interface while getifaddrs's entries (one per address family and alias) are
  // walked; hardwaretype and havepacket only feed the second pass below.
  struct ENTRY {
    HOSTADAPTER adapter;
    unsigned hardwaretype = 0;
    bool havepacket = false;
  };
  std::vector<ENTRY> entries;
  // Searches by the name with its alias cut off; an unseen name gets a new entry at the end, so
  // entries keep the order of first appearance. The returned reference is used only within one
  // loop turn, since a later push_back may move the vector.
  auto find = [&entries](const std::string& name) -> ENTRY& {
    for (ENTRY& e : entries) {
      if (e.adapter.name == name) return e;
    }
    entries.push_back(ENTRY());
    entries.back().adapter.name = name;
    return entries.back();
  };

  for (struct ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    // An alias ("eth0:1") is one more address of its interface.
    std::string name = a->ifa_name;
    size_t colon = name.find(':');
    if (colon != std::string::npos) name.resize(colon);
    // The entry is made before the address is checked, so an interface with no address at all is
    // still listed.
    ENTRY& entry = find(name);
    if (!a->ifa_addr) continue;
    if (a->ifa_addr->sa_family == AF_PACKET) {
      const struct sockaddr_ll* link = reinterpret_cast<const struct sockaddr_ll*>(a->ifa_addr);
      // sll_halen is capped at the size of sll_addr, 8 bytes, which is also
      // MAX_ADAPTER_ADDRESS_LENGTH.
      size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
      entry.adapter.address.assign(link->sll_addr, link->sll_addr + length);
      entry.hardwaretype = link->sll_hatype;
      entry.havepacket = true;
    } else if (a->ifa_addr->sa_family == AF_INET) {
      // Appended in getifaddrs order, so the first IPv4 address met becomes the primary one that
      // GetAdaptersInfo puts in the adapter's own record.
      entry.adapter.ipv4.emplace_back(Dotted(a->ifa_addr), Dotted(a->ifa_netmask));
    }
  }
  freeifaddrs(list);

  for (ENTRY& e : entries) {
    HOSTADAPTER& adapter = e.adapter;
    // The ioctl is asked only when getifaddrs gave no packet entry for this interface.
    if (!e.havepacket) AskHardware(adapter.name, &adapter.address, &e.hardwaretype);
    // if_nametoindex gives 0 for a name it does not know, which sorts such an adapter first.
    adapter.index = if_nametoindex(adapter.name.c_str());
    adapter.type = TypeOf(adapter.name, e.hardwaretype);
    std::string driver = DriverOf(adapter.name);
    adapter.description = driver.empty() ? adapter.name : adapter.name + " (" + driver + ")";
    adapters->push_back(std::move(adapter));
  }
  // A stable sort keeps first-appearance order among adapters with equal numbers.
  std::stable_sort(adapters->begin(), adapters->end(),
                   [](const HOSTADAPTER& a, const HOSTADAPTER& b) { return a.index < b.index; });
  return true;
}

// The list is copied, so the caller's vector may change or go away afterwards; null returns
// GetAdaptersInfo to the host's list.
void w32::SetHostAdapters(const std::vector<HOSTADAPTER>* adapters) {
  std::lock_guard<std::mutex> lock(seammutex);
  if (adapters) {
    seamadapters = std::make_unique<std::vector<HOSTADAPTER>>(*adapters);
  } else {
    seamadapters.reset();
  }
}

ULONG GetAdaptersInfo(PIP_ADAPTER_INFO info, PULONG size) {
  DWORD error = 0;
  // An injected fault without an error code reads as ERROR_NOT_SUPPORTED.
  if (w32::ShouldFail("GetAdaptersInfo", &error)) return error ? error : ERROR_NOT_SUPPORTED;
  if (!size) return ERROR_INVALID_PARAMETER;
  // The records hold pointers, so the buffer must be aligned as IP_ADAPTER_INFO is; a null info
  // skips this check and goes on to report the size needed.
  if (info && reinterpret_cast<uintptr_t>(info) % alignof(IP_ADAPTER_INFO) != 0) return ERROR_INVALID_PARAMETER;

  std::vector<w32::HOSTADAPTER> adapters;
  bool laidout = false;
  {
    // The seam list is copied under the lock and all further work is done on the copy, so
    // SetHostAdapters may run meanwhile.
    std::lock_guard<std::mutex> lock(seammutex);
    if (seamadapters) {
      adapters = *seamadapters;
      laidout = true;
    }
  }
  if (!laidout && !w32::ListHostAdapters(&adapters)) return ERROR_NOT_SUPPORTED;
  // An empty list, from the host or the seam, is ERROR_NO_DATA rather than a success with nothing
  // written.
  if (adapters.empty()) return ERROR_NO_DATA;

  // Every adapter has its first address inside its record; the others follow all records.
  size_t extra = 0;
  for (const w32::HOSTADAPTER& a : adapters) {
    if (a.ipv4.size() > 1) extra += a.ipv4.size() - 1;
  }
  // Two adapters, the first with three addresses and the second with none, give extra 2: needed is
  // two records plus two IP_ADDR_STRING entries, and the spare entries begin right after info[1].
  size_t needed = adapters.size() * sizeof(IP_ADAPTER_INFO) + extra * sizeof(IP_ADDR_STRING);
  // Keeps the size within 32 bits before it is stored into *size.
  if (needed > 0xFFFFFFFFu) return ERROR_NOT_SUPPORTED;
  if (!info || *size < needed) {
    *size = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }

  // Zeroing the whole block leaves every unfilled field zero and every last Next pointer null, in
  // records and spare entries alike.
  memset(static_cast<void*>(info), 0, needed);
  IP_ADDR_STRING* spare = reinterpret_cast<IP_ADDR_STRING*>(info + adapters.size());
  for (size_t n = 0; n < adapters.size(); n++) {
    const w32::HOSTADAPTER& a = adapters[n];
    IP_ADAPTER_INFO& record = info[n];
    // The records are chained in array order; the last one's Next is null.
    record.Next = n + 1 < adapters.size() ? &info[n + 1] : nullptr;
    record.ComboIndex = a.index;
    record.Index = a.index;
    PutText(record.AdapterName, a.name);
    PutText(record.Description, a.description);
    // Capped at the 8 bytes of Address; the bytes past AddressLength stay zero from the memset.
    record.AddressLength = static_cast<UINT>(std::min<size_t>(a.address.size(), MAX_ADAPTER_ADDRESS_LENGTH));
    memcpy(record.Address, a.address.data(), record.AddressLength);
    record.Type = a.type;
    if (a.ipv4.empty()) {
      PutText(record.IpAddressList.IpAddress.String, "0.0.0.0");
      PutText(record.IpAddressList.IpMask.String, "0.0.0.0");
      continue;
    }
    // The first address goes in the record's own entry; each later one takes the next spare entry
    // and is chained from the previous one, so the spare entries are used up exactly when the last
    // adapter is done.
    IP_ADDR_STRING* entry = &record.IpAddressList;
    for (size_t k = 0; k < a.ipv4.size(); k++) {
      if (k > 0) {
        entry->Next = spare;
        entry = spare++;
      }
      PutText(entry->IpAddress.String, a.ipv4[k].first);
      PutText(entry->IpMask.String, a.ipv4[k].second);
    }
  }
  return ERROR_SUCCESS;
}
