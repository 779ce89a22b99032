// Tests of DIOSTREAMDEVICEIP: a new adapter record, and copying into one keeps its adapter fields.
#include "diostreamdeviceip.h"
#include "testtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::Text;

TEST(DIOSTREAMDEVICEIP, NewRecordIsOfTheAdapterTypeWithNothingElseSet) {
  DIOSTREAMDEVICEIP device;
  EXPECT_EQ(device.GetType(), DIOSTREAMENUMTYPE_IP_LOCAL);
  EXPECT_EQ(device.GetIPType(), DIOSTREAMDEVICEIPTYPE_UNKNOWN);
  EXPECT_EQ(device.GetIndex(), 0u);
  EXPECT_TRUE(device.GetIP()->IsEmpty());
  EXPECT_TRUE(device.GetIP()->GetMask()->IsEmpty());
  EXPECT_TRUE(device.DebugPrintInfo());
}

TEST(DIOSTREAMDEVICEIP, CopyToLeavesTheTargetsTypeMacIpAndIpType) {
  DIOSTREAMDEVICEIP from, to;
  from.SetIndex(4);
  from.GetName()->Set(u"eth0");
  from.GetDescription()->Set(u"first card");
  from.GetResource()->Set(u"res");
  const XBYTE frommac[DIOMAC_SIZE] = {1, 2, 3, 4, 5, 6};
  from.GetMAC()->Set(frommac);
  from.GetIP()->Set("10.0.0.1");
  from.GetIP()->GetMask()->Set("255.0.0.0");
  from.SetIPType(DIOSTREAMDEVICEIPTYPE_ETHERNET);

  const XBYTE tomac[DIOMAC_SIZE] = {9, 9, 9, 9, 9, 9};
  to.GetMAC()->Set(tomac);
  to.GetIP()->Set("192.0.2.7");
  to.SetIPType(DIOSTREAMDEVICEIPTYPE_WIRELESS);
  to.SetType(DIOSTREAMENUMTYPE_UART_LOCAL);

  EXPECT_TRUE(from.CopyTo(&to));
  EXPECT_EQ(to.GetIndex(), 4u);
  EXPECT_EQ(Text(to.GetName()), u"eth0");
  EXPECT_EQ(Text(to.GetDescription()), u"first card");
  EXPECT_EQ(Text(to.GetResource()), u"res");
  EXPECT_EQ(to.GetType(), DIOSTREAMENUMTYPE_UART_LOCAL);
  EXPECT_EQ(to.GetMAC()->Get()[0], 9);
  XSTRING ip;
  to.GetIP()->GetXString(ip);
  EXPECT_EQ(std::u16string(ip.Get(), ip.GetSize()), u"192.0.2.7");
  EXPECT_TRUE(to.GetIP()->GetMask()->IsEmpty());
  EXPECT_EQ(to.GetIPType(), DIOSTREAMDEVICEIPTYPE_WIRELESS);

  // Into a plain record and back, through the base's virtual copy.
  DIOSTREAMDEVICE plain;
  EXPECT_TRUE(plain.CopyFrom(&from));
  EXPECT_EQ(Text(plain.GetName()), u"eth0");
  EXPECT_EQ(plain.GetType(), 0);
}

}  // namespace
