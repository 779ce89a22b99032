// Tests of DIOWINDOWSSTREAMIPLOCALENUMDEVICES: this machine's adapters, laid-out machines of the test's own, and failures.
#include "diowindowsstreamiplocalenumdevices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diostreamdeviceip.h"
#include "diowindowsfactory.h"
#include "testtext.h"
#include "w32testseams.h"
#include "w32iphlp.h"

namespace {

using testsupport::Text;

// Formats an address through GetXString so that addresses and masks can be compared as UTF-16
// text.
std::u16string IPText(const DIOIPADDRESS* ip) {
  XSTRING text;
  ip->GetXString(text);
  return Text(text);
}

w32::HOSTADAPTER Adapter(const std::string& name, const std::string& description, UINT type, const std::string& ip,
                         const std::string& mask = "255.255.255.0") {
  w32::HOSTADAPTER a;
  a.name = name;
  a.description = description;
  a.type = type;
  // Eight bytes are given, but the device's MAC keeps only the first six, which shows as
  // 00:1A:2B:3C:4D:5E.
  a.address = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70};
  if (!ip.empty()) a.ipv4.emplace_back(ip, mask);
  return a;
}

/// The Windows factory's adapter enumerator; the adapter list is the host's unless a test lays one out.
class IPENUM : public testing::Test {
 protected:
  // Faults and any laid-out machine are cleared before the enumerator is made, so each test starts
  // from the host's own adapter list.
  void SetUp() override {
    w32::ClearFaults();
    w32::SetHostAdapters(nullptr);
    enumerator = factory.CreateStreamEnumDevices(DIOSTREAMENUMTYPE_IP_LOCAL);
    ASSERT_NE(enumerator, nullptr);
  }
  // Deleting goes through the same factory that created the enumerator, and the seams are reset
  // afterwards so later tests see the host again.
  void TearDown() override {
    EXPECT_TRUE(factory.DeleteStreamEnumDevices(enumerator));
    w32::SetHostAdapters(nullptr);
    w32::ClearFaults();
  }
  void LayOut(const std::vector<w32::HOSTADAPTER>& machine) { w32::SetHostAdapters(&machine); }
  XDWORD Count() { return enumerator->GetDevices()->GetSize(); }
  // The cast holds because this test expects an IP_LOCAL enumerator's devices to be
  // DIOSTREAMDEVICEIP.
  DIOSTREAMDEVICEIP* Device(XDWORD i) { return static_cast<DIOSTREAMDEVICEIP*>(enumerator->GetDevices()->Get(i)); }

  DIOWINDOWSFACTORY factory;
  DIOSTREAMENUMDEVICES* enumerator = nullptr;
};

}  // namespace

TEST_F(IPENUM, ThisMachineListsLoopbackWithItsAddressAndMask) {
  EXPECT_EQ(enumerator->GetType(), DIOSTREAMENUMTYPE_IP_LOCAL);
  EXPECT_NE(dynamic_cast<DIOWINDOWSSTREAMIPLOCALENUMDEVICES*>(enumerator), nullptr);
  ASSERT_TRUE(enumerator->Search());
  EXPECT_FALSE(enumerator->IsSearching());
  bool loopback = false;
  // The checks inside the loop hold for every adapter the host lists, whatever it has; only the
  // loopback device gets the exact checks.
  for (XDWORD i = 0; i < Count(); i++) {
    DIOSTREAMDEVICEIP* device = Device(i);
    EXPECT_EQ(device->GetType(), DIOSTREAMENUMTYPE_IP_LOCAL);
    EXPECT_FALSE(device->GetIP()->IsEmpty());  // adapters without an address are left out
    EXPECT_FALSE(device->GetName()->IsEmpty());
    // Indices must rise strictly but may skip numbers, because an adapter left out for having no
    // address still uses up its index.
    if (i > 0) {
      EXPECT_GT(device->GetIndex(), Device(i - 1)->GetIndex());
    }
    // The loopback device is found by its address text, not by its position in the list.
    if (IPText(device->GetIP()) == u"127.0.0.1") {
      loopback = true;
      EXPECT_EQ(device->GetIPType(), DIOSTREAMDEVICEIPTYPE_LOOPBACK);
      EXPECT_EQ(IPText(device->GetIP()->GetMask()), u"255.0.0.0");
      EXPECT_EQ(Text(*device->GetName()), u"lo");
      XSTRING mac;
      device->GetMAC()->GetXString(mac);
      EXPECT_EQ(Text(mac), u"00:00:00:00:00:00");
    }
  }
  EXPECT_TRUE(loopback);
}

TEST_F(IPENUM, MiniportIsSkippedAndAdaptersWithoutAnAddressKeepTheirIndex) {
  // Five adapters go in and three come out. The trace is: first gets 0, the miniport is dropped
  // without taking an index, wireless takes 1 but is not listed, second gets 2, and near gets 3.
  LayOut({
      Adapter("{first}", "Gigabit Ethernet", MIB_IF_TYPE_ETHERNET, "192.0.2.10"),
      Adapter("{virtual}", "Microsoft Virtual WiFi Miniport Adapter", IF_TYPE_IEEE80211, "192.0.2.20"),
      Adapter("{wireless}", "Wireless card", IF_TYPE_IEEE80211, ""),
      Adapter("{second}", "Second Ethernet", MIB_IF_TYPE_ETHERNET, "198.51.100.3", "255.255.0.0"),
      // Only the exact text is the miniport.
      Adapter("{near}", "microsoft Virtual WiFi Miniport Adapter", MIB_IF_TYPE_LOOPBACK, "127.0.0.1", "255.0.0.0"),
  });
  ASSERT_TRUE(enumerator->Search());
  ASSERT_EQ(Count(), 3u);

  DIOSTREAMDEVICEIP* first = Device(0);
  EXPECT_EQ(first->GetIndex(), 0u);
  EXPECT_EQ(first->GetIPType(), DIOSTREAMDEVICEIPTYPE_ETHERNET);
  EXPECT_EQ(Text(*first->GetName()), u"{first}");
  EXPECT_EQ(Text(*first->GetDescription()), u"Gigabit Ethernet");
  EXPECT_TRUE(first->GetResource()->IsEmpty());
  EXPECT_EQ(IPText(first->GetIP()), u"192.0.2.10");
  EXPECT_EQ(IPText(first->GetIP()->GetMask()), u"255.255.255.0");
  XSTRING mac;
  first->GetMAC()->GetXString(mac);
  EXPECT_EQ(Text(mac), u"00:1A:2B:3C:4D:5E");  // the first six bytes of the hardware address

  DIOSTREAMDEVICEIP* second = Device(1);
  EXPECT_EQ(second->GetIndex(), 2u);  // the wireless adapter without an address used index 1
  EXPECT_EQ(second->GetIPType(), DIOSTREAMDEVICEIPTYPE_ETHERNET);
  EXPECT_EQ(IPText(second->GetIP()), u"198.51.100.3");
  EXPECT_EQ(IPText(second->GetIP()->GetMask()), u"255.255.0.0");

  // The description that differs only in a lowercase m is not treated as the miniport, so it is
  // listed, typed as loopback by its adapter type.
  EXPECT_EQ(Device(2)->GetIndex(), 3u);
  EXPECT_EQ(Device(2)->GetIPType(), DIOSTREAMDEVICEIPTYPE_LOOPBACK);
}

TEST_F(IPENUM, AdapterTypesGiveIpTypes) {
  struct CASE {
    UINT adaptertype;
    XBYTE iptype;
  };
  const CASE cases[] = {
      {MIB_IF_TYPE_ETHERNET, DIOSTREAMDEVICEIPTYPE_ETHERNET}, {IF_TYPE_IEEE80211, DIOSTREAMDEVICEIPTYPE_WIRELESS},
      {MIB_IF_TYPE_LOOPBACK, DIOSTREAMDEVICEIPTYPE_LOOPBACK}, {MIB_IF_TYPE_PPP, DIOSTREAMDEVICEIPTYPE_UNKNOWN},
      {MIB_IF_TYPE_OTHER, DIOSTREAMDEVICEIPTYPE_UNKNOWN},     {MIB_IF_TYPE_SLIP, DIOSTREAMDEVICEIPTYPE_UNKNOWN},
  };
  std::vector<w32::HOSTADAPTER> machine;
  // Every adapter has the same name and address, so only its type differs; device i is expected to
  // come from cases[i], so the list keeps the laid-out order.
  for (const CASE& c : cases) machine.push_back(Adapter("if", "card", c.adaptertype, "10.0.0.1"));
  LayOut(machine);
  ASSERT_TRUE(enumerator->Search());
  ASSERT_EQ(Count(), std::size(cases));
  for (XDWORD i = 0; i < Count(); i++) EXPECT_EQ(Device(i)->GetIPType(), cases[i].iptype) << cases[i].adaptertype;
}

TEST_F(IPENUM, MachineWithMoreAdaptersThanTheFirstBufferHoldsListsThemAll) {
  std::vector<w32::HOSTADAPTER> machine;
  for (int n = 0; n < 60; n++) {
    machine.push_back(Adapter("veth" + std::to_string(n), "virtual", MIB_IF_TYPE_ETHERNET,
                              "10.0." + std::to_string(n) + ".1"));
  }
  ULONG needed = 0;
  w32::SetHostAdapters(&machine);
  // A probe with no buffer confirms that this layout needs more room than
  // DIOWINDOWSSTREAMIPLOCALENUMDEVICES_BUFFERSIZE, so Search must get past the first buffer to
  // list all 60.
  ASSERT_EQ(GetAdaptersInfo(nullptr, &needed), ERROR_BUFFER_OVERFLOW);
  ASSERT_GT(needed, static_cast<ULONG>(DIOWINDOWSSTREAMIPLOCALENUMDEVICES_BUFFERSIZE));

  ASSERT_TRUE(enumerator->Search());
  ASSERT_EQ(Count(), 60u);
  EXPECT_EQ(Text(*Device(59)->GetName()), u"veth59");
  EXPECT_EQ(IPText(Device(59)->GetIP()), u"10.0.59.1");
}

TEST_F(IPENUM, FailingAdapterListGivesFalseAndAnEmptyList) {
  LayOut({Adapter("eth0", "card", MIB_IF_TYPE_ETHERNET, "10.0.0.1")});
  ASSERT_TRUE(enumerator->Search());
  ASSERT_EQ(Count(), 1u);

  for (DWORD error : {ERROR_NOT_SUPPORTED, ERROR_NO_DATA, ERROR_INVALID_PARAMETER}) {
    // Only the next GetAdaptersInfo call fails; the failed Search empties the list rather than
    // keeping the previous adapter, and the Search after it finds that adapter again.
    w32::FailNext("GetAdaptersInfo", error);
    EXPECT_FALSE(enumerator->Search()) << error;
    EXPECT_EQ(Count(), 0u);
    ASSERT_TRUE(enumerator->Search());
  }

  std::vector<w32::HOSTADAPTER> none;
  // An empty layout is not the same as a null one, which would bring back the host's adapters.
  LayOut(none);
  EXPECT_FALSE(enumerator->Search());  // no adapter at all: IP Helper reports no data
  EXPECT_EQ(Count(), 0u);
}
