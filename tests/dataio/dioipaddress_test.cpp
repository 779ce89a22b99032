// Tests of DIOIPADDRESS and DIOIP: dotted text in both directions, setters and comparison.
#include "dioipaddress.h"

#include <gtest/gtest.h>

#include <string>

#include "dioip.h"
#include "testtext.h"
#include "xstring.h"

namespace {

using testsupport::Text;

// Renders an address through GetXString and converts the XSTRING with Text, so a test can compare
// it with a u"" literal in one expression.
std::u16string Print(const DIOIPADDRESS& a) {
  XSTRING s;
  a.GetXString(s);
  return Text(s);
}

// One row of the parse table: `bytes` counts only when `accepted` is true, so refused rows leave
// it value-initialised as {}.
struct ParseCase {
  const char16_t* text;
  bool accepted;
  XBYTE bytes[4];
};

class DIOIPADDRESSParse : public testing::TestWithParam<ParseCase> {};

TEST_P(DIOIPADDRESSParse, SetsTheBytesOrLeavesTheAddress) {
  const ParseCase& c = GetParam();
  DIOIPADDRESS address;
  address.Set(9, 8, 7, 6);
  XSTRING text(c.text);
  // On failure the message echoes the text that was tried, each XCHAR narrowed to a char.
  EXPECT_EQ(address.Set(text), c.accepted) << std::string(text.Get(), text.Get() + text.GetSize());
  const XBYTE* b = address.Get();
  XBYTE expected[4] = {9, 8, 7, 6};
  // A refused text keeps the expected bytes at the preset; an accepted one replaces them with the
  // row's four bytes.
  if (c.accepted) std::copy(c.bytes, c.bytes + 4, expected);
  for (int i = 0; i < 4; i++) EXPECT_EQ(b[i], expected[i]) << "byte " << i;
}

// Each row runs as a separate test case, so one row's failure does not hide the rest.
INSTANTIATE_TEST_SUITE_P(
    Table, DIOIPADDRESSParse,
    testing::Values(ParseCase{u"192.168.1.10", true, {192, 168, 1, 10}},
                    ParseCase{u"255.255.255.255", true, {255, 255, 255, 255}},
                    ParseCase{u"0.0.0.0", true, {0, 0, 0, 0}},
                    // A number above 255 is no address byte: no address at all.
                    ParseCase{u"300.1.2.3", false, {}}, ParseCase{u"1.2.3.300", false, {}},
                    ParseCase{u"256.511.0.1", false, {}}, ParseCase{u"1.2.3.256", false, {}},
                    ParseCase{u"100000000000000000000.18446744073709551621.1.2", false, {}},
                    // Leading zeros do not make a number larger.
                    ParseCase{u"0000000000255.001.0.1", true, {255, 1, 0, 1}},
                    // Every field holds at least one digit: an empty one is no address.
                    ParseCase{u"1..2.3", false, {}}, ParseCase{u"...", false, {}},
                    ParseCase{u"1.2.3.", false, {}}, ParseCase{u".1.2.3", false, {}},
                    ParseCase{u"1.2.3", false, {}}, ParseCase{u"1.2.3.4.5", false, {}},
                    ParseCase{u"a.b.c.d", false, {}}, ParseCase{u"1.2.3.4 ", false, {}},
                    ParseCase{u" 1.2.3.4", false, {}}, ParseCase{u"-1.2.3.4", false, {}},
                    ParseCase{u"1.2.3.4:80", false, {}}, ParseCase{u"", false, {}}));

TEST(DIOIPADDRESS, PrintsDottedTextAndNothingForTheEmptyAddress) {
  DIOIPADDRESS address;
  EXPECT_TRUE(address.IsEmpty());
  // The output starts non-empty so the test can show that an empty address still clears it, even
  // though GetXString returns false.
  XSTRING text(u"stale");
  EXPECT_FALSE(address.GetXString(text));
  EXPECT_TRUE(text.IsEmpty());

  address.Set(255, 255, 255, 255);
  EXPECT_TRUE(address.GetXString(text));
  EXPECT_EQ(Text(text), u"255.255.255.255");

  address.Set(10, 0, 0, 200);
  EXPECT_FALSE(address.IsEmpty());
  EXPECT_EQ(Print(address), u"10.0.0.200");
  // Zero bytes print as a single "0", with no padding, as in 0.0.0.1.
  address.Set(0, 0, 0, 1);
  EXPECT_EQ(Print(address), u"0.0.0.1");
}

TEST(DIOIPADDRESS, SettersFromBytesAndTextsAgree) {
  const XBYTE bytes[4] = {127, 0, 0, 1};
  DIOIPADDRESS a, b, c, d;
  EXPECT_TRUE(a.Set(bytes));
  EXPECT_TRUE(b.Set(127, 0, 0, 1));
  EXPECT_TRUE(c.Set(u"127.0.0.1"));
  // The 8-bit char overload must reach the same four bytes as the XCHAR text and the byte forms.
  EXPECT_TRUE(d.Set("127.0.0.1"));
  EXPECT_TRUE(a.Compare(b));
  EXPECT_TRUE(a.Compare(c));
  EXPECT_TRUE(a.Compare(d));
  b.Set(127, 0, 0, 2);
  EXPECT_FALSE(a.Compare(b));

  // Null texts and 8-bit bytes above 0x7F (which widen to no digit) are refused.
  EXPECT_FALSE(a.Set(static_cast<const XCHAR*>(nullptr)));
  EXPECT_FALSE(a.Set(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(a.Set(static_cast<const XBYTE*>(nullptr)));
  EXPECT_FALSE(a.Set("1.2.3.\xB4"));
  // None of the refused calls above touched the address, so it still prints as set by the first
  // call.
  EXPECT_EQ(Print(a), u"127.0.0.1");
}

// The mask is a separate address object reached through GetMask, so setting it leaves the
// address's own printout unchanged.
TEST(DIOIP, KeepsItsMaskApartFromTheAddress) {
  DIOIP ip;
  EXPECT_TRUE(ip.IsEmpty());
  EXPECT_TRUE(ip.GetMask()->IsEmpty());
  ip.Set(u"192.168.1.20");
  ip.GetMask()->Set(u"255.255.255.0");
  EXPECT_EQ(Print(ip), u"192.168.1.20");
  EXPECT_EQ(Print(*ip.GetMask()), u"255.255.255.0");
}

}  // namespace
