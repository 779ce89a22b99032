// Tests of DIOMAC: the six bytes as colon-separated upper-case hexadecimal text.
#include "diomac.h"

#include <gtest/gtest.h>

#include <string>

#include "testtext.h"
#include "xstring.h"

namespace {

using testsupport::Text;

// Each byte becomes exactly two digits with the leading zero kept, e.g. 0x01 gives "01" and 0xFE
// gives "FE".
TEST(DIOMAC, PrintsTwoUpperCaseDigitsPerByte) {
  struct CASE {
    XBYTE bytes[DIOMAC_SIZE];
    const char16_t* text;
  };
  const CASE cases[] = {
      {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, u"00:1A:2B:3C:4D:5E"},
      {{0xFF, 0xFE, 0x80, 0x7F, 0x01, 0x10}, u"FF:FE:80:7F:01:10"},
      {{0, 0, 0, 0, 0, 0}, u"00:00:00:00:00:00"},
  };
  for (const CASE& c : cases) {
    DIOMAC mac;
    EXPECT_TRUE(mac.Set(c.bytes));
    // Starting from text that is already there shows that GetXString replaces the contents instead
    // of appending.
    XSTRING text(u"left over");
    EXPECT_TRUE(mac.GetXString(text));
    EXPECT_EQ(Text(text), c.text);
  }
}

TEST(DIOMAC, NewIsZeroAndNullIsRefused) {
  DIOMAC mac;
  for (int i = 0; i < DIOMAC_SIZE; i++) EXPECT_EQ(mac.Get()[i], 0);
  const XBYTE bytes[DIOMAC_SIZE] = {1, 2, 3, 4, 5, 6};
  mac.Set(bytes);
  // The bytes set on the line above must survive the refused null.
  EXPECT_FALSE(mac.Set(nullptr));
  EXPECT_EQ(mac.Get()[5], 6);  // unchanged
}

}  // namespace
