// XVARIANT: the text form of every kind, raw data, ownership across assignments and refusals.
#include "xvariant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testtext.h"
#include "xdatetime.h"
#include "xstring.h"

using testsupport::Text;

// A new XVARIANT holds no data and prints "NULL". Each assignment below replaces the kind, the
// size and the text of the one before.
TEST(XVariant, NewIsNullAndAssignmentsGiveTheirKindAndText) {
  XVARIANT variant;
  EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_NULL);
  EXPECT_EQ(variant.GetData(), nullptr);
  EXPECT_EQ(Text(variant), u"NULL");

  variant = 7;
  EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_INTEGER);
  EXPECT_EQ(variant.GetSize(), 4);
  EXPECT_EQ(Text(variant), u"7");
  // The minimum is written as -2147483647 - 1 so that the expression stays an int. The literal
  // 2147483648 alone does not fit an int.
  variant = -2147483647 - 1;
  EXPECT_EQ(Text(variant), u"-2147483648");

  // The expected text 4294967297 is 1 + 1 × 2^32, so the first argument is the low 32 bits and the
  // second is the high 32 bits.
  ASSERT_TRUE(variant.SetInteger64(1, 1));
  EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_INTEGER64);
  EXPECT_EQ(variant.GetSize(), 8);
  EXPECT_EQ(Text(variant), u"4294967297");
  const XDWORD* words = static_cast<const XDWORD*>(variant.GetData());
  EXPECT_EQ(words[0], 1u);  // low word first
  // Low 0xFFFFFFFE and high 0xFFFFFFFF make 0xFFFFFFFFFFFFFFFE, which prints as -2, so the 64-bit
  // value is printed as signed.
  ASSERT_TRUE(variant.SetInteger64(0xFFFFFFFEu, 0xFFFFFFFFu));
  EXPECT_EQ(Text(variant), u"-2");

  variant = u"some text";
  EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_STRING);
  // For the string kind, GetData points to an XSTRING object, not to raw characters.
  EXPECT_EQ(std::u16string(static_cast<XSTRING*>(variant.GetData())->Get()), u"some text");
  EXPECT_EQ(Text(variant), u"some text");
  // An empty text still gives the string kind. Only Set with size zero turns the variant null.
  ASSERT_TRUE(variant.SetText(u""));
  EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_STRING);
  EXPECT_EQ(Text(variant), u"");
}

// Each row gives raw bytes, a kind and a size. Float and double print with six decimals. The char
// kind reads its size: 2 bytes are one XCHAR and 1 byte is one narrow char.
TEST(XVariant, RawKindsPrintByTheirTable) {
  const float f = 1.5f;
  const double d = -0.25;
  const XCHAR wide = u'\u00e9';
  const char narrow = 'A';
  const struct {
    XBYTE type;
    const void* bytes;
    int size;
    const char16_t* text;
  } cases[] = {
      {XVARIANT_TYPE_OBJECT, "abc", 3, u"[Object]"},
      {XVARIANT_TYPE_FLOAT, &f, 4, u"1.500000"},
      {XVARIANT_TYPE_DOUBLE, &d, 8, u"-0.250000"},
      {XVARIANT_TYPE_CHAR, &wide, 2, u"\u00e9"},
      {XVARIANT_TYPE_CHAR, &narrow, 1, u"A"},
  };
  for (const auto& c : cases) {
    XVARIANT variant;
    ASSERT_TRUE(variant.Set(c.type, c.bytes, c.size));
    EXPECT_EQ(variant.GetType(), c.type);
    EXPECT_EQ(variant.GetSize(), c.size);
    EXPECT_NE(variant.GetData(), c.bytes);  // a copy of its own
    EXPECT_EQ(Text(variant), c.text) << int(c.type);
  }

  // Null bytes with a nonzero size still allocate storage of that size, filled with zeros.
  XVARIANT zeros;
  ASSERT_TRUE(zeros.Set(XVARIANT_TYPE_OBJECT, nullptr, 5));
  EXPECT_EQ(std::memcmp(zeros.GetData(), "\0\0\0\0\0", 5), 0);
}

// ToString returns false for a kind with no text and does not write to the output string.
TEST(XVariant, ValuesWithoutTextLeaveTheTextUntouched) {
  XVARIANT raw;
  ASSERT_TRUE(raw.Set(XVARIANT_TYPE_RAW, "12345678", 8));
  XSTRING text(u"untouched");
  EXPECT_FALSE(raw.ToString(text));
  EXPECT_EQ(std::u16string(text.Get()), u"untouched");

  // Data too short for its kind is not read past its end.
  for (XBYTE type : {XVARIANT_TYPE_INTEGER, XVARIANT_TYPE_INTEGER64, XVARIANT_TYPE_FLOAT, XVARIANT_TYPE_DOUBLE}) {
    XVARIANT shortone;
    // Two bytes is less than the 4 or 8 bytes these kinds need, so ToString must refuse rather
    // than read more.
    ASSERT_TRUE(shortone.Set(type, "ab", 2));
    EXPECT_FALSE(shortone.ToString(text)) << int(type);
    EXPECT_EQ(std::u16string(text.Get()), u"untouched");
  }
}

// Set returns true here but stores nothing. The earlier integer is dropped both times.
TEST(XVariant, SetOfSizeZeroOrKindZeroIsNullAndObjectKindsAreRefused) {
  XVARIANT variant;
  variant = 5;
  EXPECT_TRUE(variant.Set(XVARIANT_TYPE_OBJECT, "abc", 0));
  EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_NULL);
  EXPECT_EQ(variant.GetData(), nullptr);

  variant = 5;
  EXPECT_TRUE(variant.Set(XVARIANT_TYPE_NULL, "abc", 3));
  EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_NULL);
  EXPECT_EQ(variant.GetSize(), 0);

  // Bytes under an object kind would be taken for the object when printed or freed.
  for (int type : {8, 9, 11, 12, 255}) {
    // Each refused kind still drops the integer held before, so the variant is left null, not
    // unchanged.
    variant = 5;
    EXPECT_FALSE(variant.Set(static_cast<XBYTE>(type), "abcdefgh", 8)) << type;
    EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_NULL);
  }
  // A negative size is refused.
  EXPECT_FALSE(variant.Set(XVARIANT_TYPE_OBJECT, "abc", -1));
}

// DATE prints year/month/day and TIME prints hours:minutes:seconds. DATETIME prints the date the
// other way round, day/month/year, then the time.
TEST(XVariant, DateTimeKindsPrintDateTimeOrBoth) {
  XDATETIME when;
  when.SetYear(2024);
  when.SetMonth(3);
  when.SetDay(5);
  when.SetHours(14);
  when.SetMinutes(7);
  when.SetSeconds(9);
  const struct {
    XBYTE type;
    const char16_t* text;
  } cases[] = {
      {XVARIANT_TYPE_DATE, u"2024/03/05"},
      {XVARIANT_TYPE_TIME, u"14:07:09"},
      {XVARIANT_TYPE_DATETIME, u"05/03/2024 14:07:09"},
  };
  for (const auto& c : cases) {
    XVARIANT variant;
    // The variant keeps its own copy of the date; the data pointer differs from &when.
    ASSERT_TRUE(variant.SetDateTime(c.type, when));
    EXPECT_EQ(variant.GetType(), c.type);
    EXPECT_NE(variant.GetData(), &when);
    EXPECT_EQ(Text(variant), c.text);
  }
  XVARIANT other;
  // A kind that is not a date or a time is refused, and the variant stays null.
  EXPECT_FALSE(other.SetDateTime(XVARIANT_TYPE_STRING, when));
  EXPECT_EQ(other.GetType(), XVARIANT_TYPE_NULL);
}

// Each step replaces one kind with another, so every kind is released at least once, with no leak
// and no double free.
TEST(XVariant, EachAssignmentReleasesWhatWasHeld) {
  // Run under the address sanitizer, a leak or a wrong release of any kind shows here.
  XDATETIME when;
  XVARIANT variant;
  variant = u"text";
  variant = 1;
  ASSERT_TRUE(variant.SetDateTime(XVARIANT_TYPE_TIME, when));
  variant = u"again";
  ASSERT_TRUE(variant.Set(XVARIANT_TYPE_OBJECT, "xyz", 3));
  ASSERT_TRUE(variant.SetInteger64(3, 4));
  // Destroy returns true both here and on an already null variant below.
  EXPECT_TRUE(variant.Destroy());
  EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_NULL);
  EXPECT_EQ(variant.GetSize(), 0);
  EXPECT_TRUE(variant.Destroy());
  // This text is left for the destructor to release, so that path is checked too.
  ASSERT_TRUE(variant.SetText(u"kept until the destructor"));
}
