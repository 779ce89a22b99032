// IPADDRESSTEXT: both written forms of an address, and which texts read back as one.
#include "ipaddresstext.h"

#include <gtest/gtest.h>

#include <string>

#include "testtext.h"

namespace {

using testsupport::Text;

/// A text for a failure message (ASCII cases).
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Packs the parts most significant first, so IP(192, 168, 1, 20) is 0xC0A80114.
constexpr XDWORD IP(int a, int b, int c, int d) {
  return (static_cast<XDWORD>(a) << 24) | (static_cast<XDWORD>(b) << 16) | (static_cast<XDWORD>(c) << 8) |
         static_cast<XDWORD>(d);
}

TEST(IPAddressTextTest, EachAddressIsWrittenInBothFormsAndItsPlainFormReadsBack) {
  const struct {
    XDWORD ip;
    const char16_t* dotted;
    const char16_t* padded;
  } cases[] = {
      {0, u"0.0.0.0", u"[000.000.000.000]"},
      {0xFFFFFFFF, u"255.255.255.255", u"[255.255.255.255]"},
      {IP(10, 0, 100, 9), u"10.0.100.9", u"[010.000.100.009]"},
      {IP(203, 0, 113, 7), u"203.0.113.7", u"[203.000.113.007]"},
      {IP(192, 168, 1, 20), u"192.168.1.20", u"[192.168.001.020]"},
      {IP(1, 1, 1, 1), u"1.1.1.1", u"[001.001.001.001]"},
      {IP(99, 100, 199, 200), u"99.100.199.200", u"[099.100.199.200]"},
      // The most significant byte is written first, whatever the host's byte order.
      {0x01020304, u"1.2.3.4", u"[001.002.003.004]"},
  };
  for (const auto& c : cases) {
    // The text starts as "left over" to show that GetDotted replaces it rather than appending.
    XSTRING dotted(u"left over");
    IPADDRESSTEXT::GetDotted(c.ip, dotted);
    EXPECT_EQ(Text(dotted), c.dotted) << std::hex << c.ip;

    std::u16string line(u"x");
    IPADDRESSTEXT::AddPadded(c.ip, line);
    EXPECT_EQ(line, std::u16string(u"x") + c.padded) << std::hex << c.ip;

    // Starting from ip XOR 0x5A5A5A5A makes every byte differ from ip, so a match proves
    // ParseDotted wrote all four parts.
    XDWORD read = c.ip ^ 0x5A5A5A5A;
    EXPECT_TRUE(IPADDRESSTEXT::ParseDotted(XSTRING(c.dotted), read)) << Narrow(c.dotted);
    EXPECT_EQ(read, c.ip) << Narrow(c.dotted);
  }
}

TEST(IPAddressTextTest, OnlyTheExactPlainFormReadsAsAnAddress) {
  // Every other spelling of an address: an origin typed so is never found by its pair.
  const char16_t* refused[] = {
      u"",
      u"1.2.3",
      u"1.2.3.4.",
      u"1.2.3.4.5",
      u".1.2.3.4",
      u"1..2.3",
      u"01.2.3.4",
      u"1.2.3.04",
      u"1.2.3.00",
      u"256.0.0.0",
      u"1.2.3.999",
      u"1.2.3.1000",
      u"1.2.3.4 ",
      u" 1.2.3.4",
      u"1. 2.3.4",
      u"+1.2.3.4",
      u"-1.2.3.4",
      u"1.2.3.a",
      u"a.b.c.d",
      u"1,2,3,4",
      u"[001.002.003.004]",
      u"001.002.003.004",
      u"localhost",
  };
  for (const char16_t* text : refused) {
    // A refused text must leave the value as it was: a failed parse writes nothing.
    XDWORD ip = 0x12345678;
    EXPECT_FALSE(IPADDRESSTEXT::ParseDotted(XSTRING(text), ip)) << Narrow(text);
    EXPECT_EQ(ip, 0x12345678u) << Narrow(text);
  }
}

TEST(IPAddressTextTest, EveryValueOfAPartReadsBackFromItsPlainForm) {
  for (XDWORD part = 0; part < 256; part++) {
    const XDWORD ip = (part << 24) | (part << 16) | ((255 - part) << 8) | part;
    XSTRING dotted;
    IPADDRESSTEXT::GetDotted(ip, dotted);
    XDWORD read = 0;
    ASSERT_TRUE(IPADDRESSTEXT::ParseDotted(dotted, read)) << Narrow(Text(dotted));
    EXPECT_EQ(read, ip) << Narrow(Text(dotted));
  }
}

}  // namespace
