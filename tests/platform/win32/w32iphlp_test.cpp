// Contract of the stand-in's GetAdaptersInfo: the host's interfaces, the size protocol, the record layout and the fault seam.
#include <gtest/gtest.h>

#include <net/if.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "w32testseams.h"
#include "w32iphlp.h"

namespace {

// SetUp and TearDown both clear armed faults and any substituted adapter list, so one test's setup
// cannot reach another. With no substitution, GetAdaptersInfo lists the host's real interfaces;
// the first test depends on this.
class W32IpHlp : public ::testing::Test {
 protected:
  void SetUp() override {
    w32::ClearFaults();
    w32::SetHostAdapters(nullptr);
  }
  void TearDown() override {
    w32::ClearFaults();
    w32::SetHostAdapters(nullptr);
  }

  /// The list in a buffer of exactly the size the first call asks for.
  ULONG Fetch() {
    // The first call passes a null buffer only to learn the size. Any other result, such as
    // ERROR_NO_DATA or an injected fault, is returned as it is.
    ULONG size = 0;
    ULONG result = GetAdaptersInfo(nullptr, &size);
    if (result != ERROR_BUFFER_OVERFLOW) return result;
    // The buffer is sized in whole records and rounded up by one, so it is aligned for the
    // records' pointers and holds at least size bytes. For example, three records plus one
    // IP_ADDR_STRING come to four records.
    storage.assign(size / sizeof(IP_ADAPTER_INFO) + 1, IP_ADAPTER_INFO());
    // The fixture stores the size the call asked for, not the vector's larger size, and Inside
    // checks pointers against it.
    this->size = size;
    return GetAdaptersInfo(storage.data(), &size);
  }
  PIP_ADAPTER_INFO First() { return storage.data(); }
  // A pointer passes only if it lies within the first size bytes of storage. Every chained Next
  // pointer must therefore land inside the buffer the caller supplied, within the size that was
  // reported.
  bool Inside(const void* p) const {
    const char* begin = reinterpret_cast<const char*>(storage.data());
    const char* at = static_cast<const char*>(p);
    return at >= begin && at < begin + size;
  }

  std::vector<IP_ADAPTER_INFO> storage;
  ULONG size = 0;
};

// The description begins with the name, matching the prefix the host test checks. The last byte of
// the address is the index, so records can be told apart; index 2 gives Address[5] == 2.
w32::HOSTADAPTER Adapter(const std::string& name, UINT type, DWORD index,
                         std::vector<std::pair<std::string, std::string>> ipv4) {
  w32::HOSTADAPTER a;
  a.name = name;
  a.description = name + " description";
  a.address = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, static_cast<BYTE>(index)};
  a.type = type;
  a.index = index;
  a.ipv4 = std::move(ipv4);
  return a;
}

}  // namespace

TEST_F(W32IpHlp, HostListHoldsEveryInterfaceAndLoopbackWithItsAddress) {
  ASSERT_EQ(Fetch(), ERROR_SUCCESS);
  std::set<std::string> listed;
  bool loopback = false;
  DWORD previous = 0;
  for (PIP_ADAPTER_INFO a = First(); a; a = a->Next) {
    ASSERT_TRUE(Inside(a));
    EXPECT_TRUE(listed.insert(a->AdapterName).second) << a->AdapterName;
    // Adapters are expected in order of non-decreasing interface number.
    EXPECT_GE(a->Index, previous);  // in the order of the interface numbers
    previous = a->Index;
    EXPECT_EQ(a->Index, if_nametoindex(a->AdapterName));
    EXPECT_LE(a->AddressLength, static_cast<UINT>(MAX_ADAPTER_ADDRESS_LENGTH));
    EXPECT_EQ(std::string(a->Description).rfind(a->AdapterName, 0), 0u) << a->Description;
    for (PIP_ADDR_STRING ip = &a->IpAddressList; ip; ip = ip->Next) {
      ASSERT_TRUE(Inside(ip));
      EXPECT_LT(strnlen(ip->IpAddress.String, sizeof(ip->IpAddress.String)), sizeof(ip->IpAddress.String));
      if (a->Type == MIB_IF_TYPE_LOOPBACK && std::string(ip->IpAddress.String) == "127.0.0.1") {
        loopback = true;
        EXPECT_STREQ(ip->IpMask.String, "255.0.0.0");
        EXPECT_EQ(a->AddressLength, 6u);
        const BYTE zero[6] = {};
        EXPECT_EQ(memcmp(a->Address, zero, 6), 0);
      }
    }
  }
  EXPECT_TRUE(loopback);  // unlike Windows, loopback is an adapter here

  // Every interface the host names is an adapter.
  struct if_nameindex* names = if_nameindex();
  ASSERT_NE(names, nullptr);
  // The if_nameindex array ends with an entry whose index is zero.
  for (struct if_nameindex* n = names; n->if_index; n++) EXPECT_EQ(listed.count(n->if_name), 1u) << n->if_name;
  if_freenameindex(names);
}

TEST_F(W32IpHlp, SizeProtocolAsksForRoomAndWritesNothingUntilItFits) {
  std::vector<w32::HOSTADAPTER> machine = {Adapter("eth0", MIB_IF_TYPE_ETHERNET, 2, {{"10.1.2.3", "255.255.0.0"}})};
  w32::SetHostAdapters(&machine);

  EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), ERROR_INVALID_PARAMETER);
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_BUFFER_OVERFLOW);
  // One adapter with one address needs exactly one record, because its first address fits in the
  // IpAddressList embedded in IP_ADAPTER_INFO.
  EXPECT_EQ(size, sizeof(IP_ADAPTER_INFO));
  size = 100000;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_BUFFER_OVERFLOW);  // a null buffer has no room
  EXPECT_EQ(size, sizeof(IP_ADAPTER_INFO));

  std::vector<IP_ADAPTER_INFO> buffer(2);
  memset(static_cast<void*>(buffer.data()), 0xAB, sizeof(IP_ADAPTER_INFO) * 2);
  size = sizeof(IP_ADAPTER_INFO) - 1;
  EXPECT_EQ(GetAdaptersInfo(buffer.data(), &size), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, sizeof(IP_ADAPTER_INFO));
  const BYTE* raw = reinterpret_cast<const BYTE*>(buffer.data());
  for (size_t k = 0; k < sizeof(IP_ADAPTER_INFO); k++) ASSERT_EQ(raw[k], 0xAB) << k;

  // A buffer not aligned for the records' pointers is refused.
  PIP_ADAPTER_INFO crooked = reinterpret_cast<PIP_ADAPTER_INFO>(reinterpret_cast<BYTE*>(buffer.data()) + 1);
  size = sizeof(IP_ADAPTER_INFO);
  EXPECT_EQ(GetAdaptersInfo(crooked, &size), ERROR_INVALID_PARAMETER);

  size = sizeof(IP_ADAPTER_INFO);
  ASSERT_EQ(GetAdaptersInfo(buffer.data(), &size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer[0].AdapterName, "eth0");
  EXPECT_STREQ(buffer[0].IpAddressList.IpAddress.String, "10.1.2.3");
  EXPECT_EQ(buffer[0].Next, nullptr);

  std::vector<w32::HOSTADAPTER> none;
  w32::SetHostAdapters(&none);
  size = 0;
  // An empty adapter list is reported as ERROR_NO_DATA, not as a size.
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);
}

TEST_F(W32IpHlp, RecordsChainAdaptersAndTheirAddressesInsideTheBuffer) {
  const std::string longname(300, 'n');
  std::vector<w32::HOSTADAPTER> machine = {
      Adapter("eth0", MIB_IF_TYPE_ETHERNET, 2, {{"10.0.0.5", "255.255.255.0"}, {"10.0.1.5", "255.255.255.0"}}),
      Adapter("wlan0", IF_TYPE_IEEE80211, 3, {}),
      Adapter(longname, MIB_IF_TYPE_OTHER, 4, {{"192.0.2.1", "255.255.255.255"}}),
  };
  machine[2].address = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  w32::SetHostAdapters(&machine);
  ASSERT_EQ(Fetch(), ERROR_SUCCESS);
  // eth0's second address needs one extra IP_ADDR_STRING. wlan0 has no addresses, and the third
  // adapter has one address that fits in its record's embedded slot.
  EXPECT_EQ(size, 3 * sizeof(IP_ADAPTER_INFO) + sizeof(IP_ADDR_STRING));

  PIP_ADAPTER_INFO a = First();
  EXPECT_STREQ(a->AdapterName, "eth0");
  EXPECT_STREQ(a->Description, "eth0 description");
  EXPECT_EQ(a->Type, MIB_IF_TYPE_ETHERNET);
  EXPECT_EQ(a->Index, 2u);
  EXPECT_EQ(a->AddressLength, 6u);
  EXPECT_EQ(a->Address[5], 2);
  EXPECT_STREQ(a->IpAddressList.IpAddress.String, "10.0.0.5");
  ASSERT_NE(a->IpAddressList.Next, nullptr);
  EXPECT_TRUE(Inside(a->IpAddressList.Next));
  EXPECT_STREQ(a->IpAddressList.Next->IpAddress.String, "10.0.1.5");
  EXPECT_STREQ(a->IpAddressList.Next->IpMask.String, "255.255.255.0");
  EXPECT_EQ(a->IpAddressList.Next->Next, nullptr);

  a = a->Next;
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->AdapterName, "wlan0");
  EXPECT_EQ(a->Type, IF_TYPE_IEEE80211);
  EXPECT_STREQ(a->IpAddressList.IpAddress.String, "0.0.0.0");  // no address, as Windows shows it
  EXPECT_STREQ(a->IpAddressList.IpMask.String, "0.0.0.0");
  EXPECT_EQ(a->IpAddressList.Next, nullptr);

  a = a->Next;
  ASSERT_NE(a, nullptr);
  // The name is cut to MAX_ADAPTER_NAME_LENGTH + 3 characters, which leaves the last byte of the
  // AdapterName array for the terminator.
  EXPECT_EQ(std::string(a->AdapterName), longname.substr(0, MAX_ADAPTER_NAME_LENGTH + 3));  // cut, terminated
  EXPECT_EQ(strlen(a->Description), static_cast<size_t>(MAX_ADAPTER_DESCRIPTION_LENGTH + 3));
  EXPECT_EQ(a->AddressLength, static_cast<UINT>(MAX_ADAPTER_ADDRESS_LENGTH));
  EXPECT_EQ(a->Address[7], 8);
  EXPECT_EQ(a->Next, nullptr);
}

TEST_F(W32IpHlp, FaultSeamFailsOneCallWithTheChosenError) {
  w32::FailNext("GetAdaptersInfo", ERROR_NOT_SUPPORTED);
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NOT_SUPPORTED);
  // A failed call leaves size untouched, and the fault does not carry over to the next call.
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_BUFFER_OVERFLOW);
  EXPECT_GT(size, 0u);
}
