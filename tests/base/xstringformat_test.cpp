// Tests of XSTRING formatting, scanning, number conversions, hex escapes, UTF-8 and Base64.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport.h"
#include "testtext.h"
#include "xstring.h"

namespace {

using testsupport::Text;

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

template <class... T>
std::u16string F(const XCHAR* mask, T... args) {
  XSTRING s(u"previous");
  s.Format(mask, args...);
  return Text(s);
}

std::u16string Web(const XCHAR* mask, ...) {
  XSTRING s;
  va_list arg;
  va_start(arg, mask);
  EXPECT_TRUE(s.FormatArg(mask, &arg, true));
  va_end(arg);
  return Text(s);
}

// The C library in the C locale is the reference for number directives.
template <class T>
std::u16string C(const char* directive, T value) {
  char out[512];
  std::snprintf(out, sizeof(out), directive, value);
  return Widen(out);
}

TEST(XStringFormat, TextCharacterAndLiteralDirectives) {
  EXPECT_EQ(F(u"%5s|%-5s|", u"ab", u"cd"), u"   ab|cd   |");
  EXPECT_EQ(F(u"%3s", u"abcdef"), u"abcdef");
  EXPECT_EQ(F(u"%.2s|", u"abcdef"), u"abcdef|");  // a precision disables padding and cuts nothing
  EXPECT_EQ(F(u"%05s", u"ab"), u"   ab");
  EXPECT_EQ(F(u"[%s]", static_cast<const XCHAR*>(nullptr)), u"[]");
  EXPECT_EQ(F(u"[%3s]", static_cast<const XCHAR*>(nullptr)), u"[   ]");
  EXPECT_EQ(F(u"%S-%s", u"\u00E9", u"\u20AC"), u"\u00E9-\u20AC");
  EXPECT_EQ(F(u"%c%c", u'h', u'i'), u"hi");
  EXPECT_EQ(F(u"%5c%C", 0x20AC, 0), u"\u20AC");
  EXPECT_EQ(F(u"100%%"), u"100%");
  EXPECT_EQ(F(u"a%eb"), u"ab");
  EXPECT_EQ(F(u"a%nb%pc"), u"abc");
  EXPECT_EQ(F(u"ab%5"), u"ab");  // the mask ends inside a directive
  EXPECT_EQ(F(u"\u00E9<x> y\n"), u"\u00E9<x> y\n");
  EXPECT_EQ(F(u"%s %02d", u"server", 1), u"server 01");
  XSTRING s(u"x");
  s.Format(nullptr);
  EXPECT_EQ(s.GetSize(), 0u);
}

TEST(XStringFormat, IntegerDirectivesMatchTheCLibrary) {
  struct {
    const XCHAR* mask;
    const char* directive;
    int value;
  } cases[] = {
      {u"%d", "%d", -5},        {u"%5d", "%5d", 42},     {u"%-5d|", "%-5d|", 42}, {u"%05d", "%05d", -42},
      {u"%+d", "%+d", 7},       {u"% d", "% d", 7},      {u"%x", "%x", 255},      {u"%X", "%X", 255},
      {u"%#x", "%#x", 255},     {u"%o", "%o", 8},        {u"%.3d", "%.3d", 5},    {u"%u", "%u", -1},
      {u"%i", "%i", 123},       {u"%hd", "%hd", 70000},  {u"%02X", "%02X", 10},   {u"%8.4X", "%8.4X", 171},
  };
  for (auto& c : cases) EXPECT_EQ(F(c.mask, c.value), C(c.directive, c.value)) << c.directive;
  EXPECT_EQ(F(u"%02X:%02X", 10, 255), u"0A:FF");
}

TEST(XStringFormat, LengthLTakesSixtyFourBits) {
  long long big = 1LL << 40;
  EXPECT_EQ(F(u"%ld", big), u"1099511627776");
  EXPECT_EQ(F(u"%lld", -big), u"-1099511627776");
  EXPECT_EQ(F(u"%lu", -1LL), u"18446744073709551615");
  EXPECT_EQ(F(u"%lX", 0x123456789ABCLL), u"123456789ABC");
  EXPECT_EQ(F(u"%012lx|%d", 0xABCDEFLL, 7), u"000000abcdef|7");  // the next argument is still found
  // A long argument where long has 64 bits; Windows' long has 32, and its callers pass long long.
  if constexpr (sizeof(long) == sizeof(long long)) {
    EXPECT_EQ(F(u"%ld %ld", static_cast<long>(1), static_cast<long>(-2)), u"1 -2");
  }
}

TEST(XStringFormat, RealDirectivesMatchTheCLibrary) {
  struct {
    const XCHAR* mask;
    const char* directive;
    double value;
  } cases[] = {
      {u"%f", "%f", 1234567.891},     {u"%f", "%f", -0.0},         {u"%08.3f", "%08.3f", 3.14159},
      {u"%-8.2f|", "%-8.2f|", 3.14159}, {u"%+.1f", "%+.1f", 2.0},  {u"%.0f", "%.0f", 2.5},
      {u"%#.0f", "%#.0f", 2.0},       {u"%g", "%g", 0.0001},      {u"%g", "%g", 1e-5},
      {u"%g", "%g", 123456789.0},     {u"%g", "%g", 100.0},       {u"%g", "%g", 0.0},
      {u"%.3g", "%.3g", 3.14159},     {u"%.0g", "%.0g", 25.0},    {u"%#g", "%#g", 1.0},
      {u"%G", "%G", 1e-10},           {u"%12.4G", "%12.4G", -123456.0}, {u"%010g", "%010g", -1.5},
      {u"%5.1f", "%5.1f", HUGE_VAL}, {u"%-6G|", "%-6G|", -HUGE_VAL}, {u"%f", "%f", 1e300},
      {u"%.15g", "%.15g", 0.1},       {u"%.17g", "%.17g", 0.1},   {u"%g", "%g", 999999.5},
  };
  for (auto& c : cases) EXPECT_EQ(F(c.mask, c.value), C(c.directive, c.value)) << c.directive << " " << c.value;
  EXPECT_EQ(F(u"%f", 1234567.891), u"1234567.891000");  // all digits of the double
}

TEST(XStringFormat, WebMode) {
  EXPECT_EQ(Web(u"<b>a b</b>\n\u00E9"), u"<b>a&nbspb</b><br />&#233");
  EXPECT_EQ(Web(u"<a href=\"x y\">\u0080z\u0081</a>"), u"<a href=\"x y\">\u0080z&#129</a>");
  EXPECT_EQ(Web(u"%4s|%-3s|", u"ab", u"c"), u"&nbsp&nbspab|c&nbsp&nbsp|");
  EXPECT_EQ(Web(u"%d%%", 5), u"5%");
  XSTRING s(u"x");
  EXPECT_FALSE(s.FormatArg(nullptr, nullptr, true));
  EXPECT_TRUE(s.IsEmpty());
}

TEST(XStringFormat, AddFormatAndSelfReference) {
  XSTRING s(u"n=");
  s.AddFormat(u"%d", 5);
  s.AddFormat(u"%s", u"!");
  EXPECT_EQ(Text(s), u"n=5!");
  s.Format(u"[%s]", s.Get());  // the argument is this string's own text
  EXPECT_EQ(Text(s), u"[n=5!]");
  s.AddFormat(u"%s", s.Get());
  EXPECT_EQ(Text(s), u"[n=5!][n=5!]");
  XSTRING mask(u"%d-%d");
  mask.Format(mask.Get(), 1, 2);
  EXPECT_EQ(Text(mask), u"1-2");
}

TEST(XStringConvert, NumbersToText) {
  XSTRING s;
  EXPECT_TRUE(s.ConvertFromInt(42));
  EXPECT_EQ(Text(s), u"42");
  EXPECT_TRUE(s.ConvertFromInt(255, u"%04X"));
  EXPECT_EQ(Text(s), u"00FF");
  EXPECT_TRUE(s.ConvertFromInt(-3, u"v=%d;"));
  EXPECT_EQ(Text(s), u"v=-3;");
  EXPECT_TRUE(s.ConvertFromFloat(1.5f));
  EXPECT_EQ(Text(s), u"1.500000");
  EXPECT_TRUE(s.ConvertFromDouble(0.5));
  EXPECT_EQ(Text(s), u"0.5");
  EXPECT_TRUE(s.ConvertFromDouble(1e20, u"%.0f"));
  EXPECT_EQ(Text(s), u"100000000000000000000");
  EXPECT_TRUE(s.ConvertFromInt(7, u"%ld|%f"));  // the one value, whatever the directive asks
  EXPECT_EQ(Text(s), u"7|7.000000");
}

TEST(XStringConvert, TextToNumbers) {
  EXPECT_EQ(XSTRING(u"12a").ConvertToInt(0, nullptr, true), 0);
  EXPECT_EQ(XSTRING(u"12a").ConvertToInt(0, nullptr, false), 12);
  EXPECT_EQ(XSTRING(u"  42").ConvertToInt(0, nullptr, false), 42);
  EXPECT_EQ(XSTRING(u"  42").ConvertToInt(), 0);  // the blank fails the check
  EXPECT_EQ(XSTRING(u"-17").ConvertToInt(), -17);
  EXPECT_EQ(XSTRING(u"+17").ConvertToInt(), 17);
  EXPECT_EQ(XSTRING().ConvertToInt(), 0);
  EXPECT_EQ(XSTRING(u"abc123").ConvertToInt(3, nullptr, false), 123);
  EXPECT_EQ(XSTRING(u"123").ConvertToInt(3), 0);  // an index at the end reads nothing
  EXPECT_EQ(XSTRING(u"123").ConvertToInt(-1), 0);
  EXPECT_EQ(XSTRING(u"ff").ConvertToInt(0, u"%X", false), 255);
  EXPECT_EQ(XSTRING(u"id=9").ConvertToInt(0, u"id=%d", false), 9);
  EXPECT_EQ(XSTRING(u"4294967295").ConvertToDWord(), 0xFFFFFFFFu);
  EXPECT_EQ(XSTRING(u"-1").ConvertToDWord(), 0xFFFFFFFFu);
  EXPECT_EQ(XSTRING(u"-9000000000").ConvertToQWord(), -9000000000LL);
  EXPECT_EQ(XSTRING(u"1.5e2").ConvertToFloat(), 150.0f);
  EXPECT_EQ(XSTRING(u"-0.1").ConvertToDouble(), -0.1);
  EXPECT_EQ(XSTRING(u"1,5").ConvertToDouble(), 0.0);  // the comma fails the check
  EXPECT_EQ(XSTRING(u"1,5").ConvertToDouble(0, nullptr, false), 1.0);
  EXPECT_EQ(XSTRING(u"x").ConvertToDouble(0, nullptr, false), 0.0);
  // A letter outside ASCII is no digit, whatever its low byte says (U+0131 ends in 0x31, '1').
  EXPECT_EQ(XSTRING(u"\u0131\u0132").ConvertToInt(0, nullptr, false), 0);
}

// Same value, telling -0 from 0 and letting NaN equal NaN.
bool SameReal(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Reals are read as the C library's sscanf reads them in the "C" locale, for every form it
// knows; the text to double, to float and through UnFormat's %g and %f.
TEST(XStringConvert, RealsScanAsTheCLibraryDoes) {
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  const char* texts[] = {
      "1.5", "-0.25", "  7.25", ".5", "5.", "+3", "-0", "0.1", "1e5", "1.5E-3", "2e+2",
      "--5", "+-5", "-+5", "++5", "+", "-", ".", "e5", "-e5",
      "1e400", "-1e400", "1e-400", "-1e-400", "4.9e-324", "1e39", "-1e39", "3.4028235e38",
      "1.00000005960464477539062501",  // a float that a detour through double would round wrongly
      "123456789012345678901234567890", "0x1p4", "0X1.8P1", "-0x10", "0x.8", "0xg", "0x",
      "inf", "-INF", "infinity", "+Infinity", "infx", "nan", "-nan", "NaN", "1e", "1e+", "1e-x",
      "1.5x", "12abc", "x1",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    double cdouble = 0;
    std::sscanf(text, "%lf", &cdouble);
    float cfloat = 0;
    std::sscanf(text, "%f", &cfloat);
    XSTRING s(text);
    EXPECT_TRUE(SameReal(s.ConvertToDouble(0, nullptr, false), cdouble)) << s.ConvertToDouble(0, nullptr, false);
    EXPECT_TRUE(SameReal(s.ConvertToFloat(0, nullptr, false), cfloat)) << s.ConvertToFloat(0, nullptr, false);
    double g = -1, f = -1;
    EXPECT_TRUE(s.UnFormat(u"%g", &g));
    EXPECT_TRUE(SameReal(g, cdouble)) << g;
    EXPECT_TRUE(s.UnFormat(u"%f", &f));
    EXPECT_TRUE(SameReal(f, cfloat)) << f;
    // A width counts the sign too.
    double cwide = 0;
    std::sscanf(text, "%3lf", &cwide);
    double wide = -1;
    EXPECT_TRUE(s.UnFormat(u"%3g", &wide));
    EXPECT_TRUE(SameReal(wide, cwide)) << wide;
  }
  // The check still refuses what is not a plain decimal number.
  EXPECT_EQ(XSTRING(u"0x1p4").ConvertToDouble(), 0.0);
  EXPECT_EQ(XSTRING(u"inf").ConvertToDouble(), 0.0);
  EXPECT_TRUE(std::isinf(XSTRING(u"1e400").ConvertToDouble()));
}

// Number texts longer than any working buffer are read whole, as sscanf reads them: never a
// number made from their first part only.
TEST(XStringConvert, LongNumberTextsScanAsTheCLibraryDoes) {
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  const std::string zeros(1100, '0');
  const std::string nines(1100, '9');
  struct CASE {
    std::string text;
    const char* mask;
    char type;  // 'i' int, 'u' unsigned, 'q' long long, 'f' float, 'd' double
  };
  const CASE cases[] = {
      {zeros + "5", "%d", 'i'},
      {"-" + zeros + "7", "%d", 'i'},
      {"+" + zeros + "4000000000", "%d", 'u'},
      {zeros + "9000000000", "%lld", 'q'},
      {"0x" + zeros + "1F", "%x", 'i'},
      {zeros + "17", "%o", 'i'},
      {std::string(1100, ' ') + "42", "%d", 'i'},
      {zeros + "5", "%1100d", 'i'},  // the width ends the number just before the 5
      {zeros + "5", "%1101d", 'i'},
      {zeros + "5", "%2000d", 'i'},
      {nines, "%lld", 'q'},  // too large: as the C library saturates it
      {"1" + zeros + "e-1100", "%lf", 'd'},
      {"0." + zeros + "1e1101", "%lf", 'd'},
      {"3.14159" + std::string(1100, '2'), "%lf", 'd'},
      {"3.14159" + std::string(1100, '2'), "%f", 'f'},
      {nines, "%lf", 'd'},  // overflows to an infinity
      {"-0." + zeros + "25", "%lf", 'd'},
      {zeros + "2.5", "%1102lf", 'd'},  // the width ends it before the 5
      {zeros + "2.5", "%1103lf", 'd'},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " on " + std::to_string(c.text.size()) + " characters: " +
                 c.text.substr(c.text.size() - 12));
    XSTRING s(c.text.c_str());
    XSTRING mask(c.mask);
    switch (c.type) {
      case 'i': {
        int expected = -1, scanned = -1;
        std::sscanf(c.text.c_str(), c.mask, &expected);
        EXPECT_EQ(s.ConvertToInt(0, mask.Get(), false), expected);
        EXPECT_TRUE(s.UnFormat(mask.Get(), &scanned));
        EXPECT_EQ(scanned, expected);
        break;
      }
      case 'u': {
        unsigned expected = 1;
        std::sscanf(c.text.c_str(), "%u", &expected);
        EXPECT_EQ(s.ConvertToDWord(0, mask.Get(), false), expected);
        break;
      }
      case 'q': {
        long long expected = -1;
        std::sscanf(c.text.c_str(), c.mask, &expected);
        EXPECT_EQ(s.ConvertToQWord(0, mask.Get(), false), expected);
        break;
      }
      case 'f': {
        float expected = -1;
        std::sscanf(c.text.c_str(), c.mask, &expected);
        EXPECT_TRUE(SameReal(s.ConvertToFloat(0, mask.Get(), false), expected)) << expected;
        break;
      }
      default: {
        double expected = -1, scanned = -1;
        std::sscanf(c.text.c_str(), c.mask, &expected);
        EXPECT_TRUE(SameReal(s.ConvertToDouble(0, mask.Get(), false), expected)) << expected;
        XSTRING general(std::string(c.mask).replace(std::string(c.mask).find("lf"), 2, "g").c_str());
        EXPECT_TRUE(s.UnFormat(general.Get(), &scanned));
        EXPECT_TRUE(SameReal(scanned, expected)) << scanned;
        break;
      }
    }
  }
}

TEST(XStringConvert, Boolean) {
  struct {
    const XCHAR* text;
    bool expected;
  } cases[] = {{u"YES", true}, {u"true", true}, {u"False", false}, {u"no", false}, {u"NO", false},
               {u"0", false},  {u"1", true},    {u"maybe", true},  {u"", true}};
  for (auto& c : cases) EXPECT_EQ(XSTRING(c.text).ConvertToBoolean(), c.expected);
}

TEST(XStringConvert, HexEscapes) {
  struct {
    const XCHAR* text;
    bool result;
    const XCHAR* expected;
  } cases[] = {
      {u"a\\x41b", true, u"aAb"}, {u"a\\x00", true, u"a"},  {u"\\x7a\\x7A", true, u"zz"},
      {u"q\\xzz!", true, u"q!"},  {u"\\x4", true, u"\x04"}, {u"end\\x", true, u"end"},
      {u"\\x00", false, u"\\x00"}, {u"\\", true, u"\\"},   {u"", false, u""},
  };
  for (auto& c : cases) {
    XSTRING s(c.text);
    EXPECT_EQ(s.ConvertHexFormatChars(), c.result);
    EXPECT_EQ(Text(s), c.expected);
  }
}

// The bytes lie in a block of exactly their count, so a read past it shows under the sanitizer.
std::u16string FromUTF8(std::vector<XBYTE> bytes, bool* result = nullptr) {
  XBYTE* block = new XBYTE[bytes.size() ? bytes.size() : 1];
  std::copy(bytes.begin(), bytes.end(), block);
  XSTRING s;
  bool ok = s.ConvertFromUTF8(block, static_cast<XDWORD>(bytes.size()));
  if (result) *result = ok;
  delete[] block;
  return Text(s);
}

TEST(XStringUTF8, Decoding) {
  EXPECT_EQ(FromUTF8({0xC3, 0xA9}), u"\u00E9");
  EXPECT_EQ(FromUTF8({0xE2, 0x82, 0xAC}), u"\u20AC");
  EXPECT_EQ(FromUTF8({'p', 'l', 'a', 'i', 'n'}), u"plain");
  bool ok = true;
  EXPECT_EQ(FromUTF8({0x80, 0xBF}, &ok), u"");
  EXPECT_FALSE(ok);
  EXPECT_EQ(FromUTF8({}, &ok), u"");
  EXPECT_FALSE(ok);
  XSTRING s;
  EXPECT_FALSE(s.ConvertFromUTF8(nullptr, 3));
}

// A four-byte sequence is one character beyond U+FFFF: its surrogate pair.
TEST(XStringUTF8, FourByteSequencesGiveSurrogatePairs) {
  struct {
    std::vector<XBYTE> bytes;
    std::u16string text;
  } cases[] = {
      {{0xF0, 0x9F, 0x98, 0x80}, u"\U0001F600"},
      {{'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}, u"a\U0001F600b"},
      {{0xF0, 0x90, 0x80, 0x80}, u"\U00010000"},
      {{0xF4, 0x8F, 0xBF, 0xBF}, u"\U0010FFFF"},
      {{0xF0, 0x9F, 0x98, 0x80, 0xF0, 0x9F, 0x98, 0x81}, u"\U0001F600\U0001F601"},
      // The pair written as two three-byte sequences, as older files hold it, reads the same.
      {{0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}, u"\U0001F600"},
      // Beyond U+10FFFF, an overlong form of a smaller character, or cut off: '?'.
      {{0xF4, 0x90, 0x80, 0x80}, u"?"},
      {{0xF0, 0x8F, 0xBF, 0xBF}, u"?"},
      {{'a', 0xF0, 0x9F, 0x98}, u"a?"},
      {{0xF0}, u"?"},
  };
  for (auto& c : cases) EXPECT_EQ(FromUTF8(c.bytes), c.text) << c.bytes.size();
}

// No input byte ever becomes a zero character, which would end the text: bytes that lead
// nothing and the overlong forms of U+0000 read as U+FFFD, and the next byte is read on.
TEST(XStringUTF8, InvalidBytesNeverGiveAZeroCharacter) {
  struct {
    std::vector<XBYTE> bytes;
    std::u16string text;
  } cases[] = {
      {{'a', 0xFF, 'z'}, u"a\uFFFDz"},
      {{'x', 0xF8}, u"x\uFFFD"},
      {{0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF}, std::u16string(8, 0xFFFD)},
      {{'a', 0xC0, 0x80, 'b'}, u"a\uFFFDb"},
      {{'a', 0xE0, 0x80, 0x80, 'b'}, u"a\uFFFDb"},
      // Sequences cut off by the end of the data read as '?'.
      {{'a', 0xC3}, u"a?"},
      {{'a', 0xE2, 0x82}, u"a?"},
      {{0xE2}, u"?"},
  };
  for (auto& c : cases) {
    std::u16string text = FromUTF8(c.bytes);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.find(u'\0'), std::u16string::npos);
  }
  // Whatever the bytes, the text keeps every character that follows them.
  for (int b = 0x80; b <= 0xFF; b++) {
    std::u16string text = FromUTF8({'<', static_cast<XBYTE>(b), 0x80, 0x80, 0x80, '>'});
    EXPECT_EQ(text.find(u'\0'), std::u16string::npos) << b;
    EXPECT_EQ(text.back(), u'>') << b;
  }
}

TEST(XStringUTF8, Encoding) {
  struct {
    std::u16string text;
    std::vector<XBYTE> bytes;
  } cases[] = {
      {u"\u00E9", {0xC3, 0xA9}},
      {u"a\u20AC", {'a', 0xE2, 0x82, 0xAC}},
      {u"\u07FF\u0800", {0xDF, 0xBF, 0xE0, 0xA0, 0x80}},
      {u"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}},  // a surrogate pair is one four-byte sequence
      {u"\U00010000\U0010FFFF", {0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}},
      {u"a\U0001F600b", {'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}},
      // A half without its partner is written on its own, as three bytes.
      {std::u16string{0xD83D}, {0xED, 0xA0, 0xBD}},
      {std::u16string{0xDE00, 0xD83D}, {0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD}},
      {std::u16string{0xD83D, u'x'}, {0xED, 0xA0, 0xBD, 'x'}},
  };
  for (auto& c : cases) {
    XSTRING s(c.text.c_str());
    std::vector<XBYTE> buffer(c.text.size() * 3 + 1, 0xEE);
    int count = -1;
    ASSERT_TRUE(s.ConvertToUTF8(buffer.data(), count));
    ASSERT_EQ(count, static_cast<int>(c.bytes.size()));
    EXPECT_EQ(std::vector<XBYTE>(buffer.begin(), buffer.begin() + count), c.bytes);
    EXPECT_EQ(buffer[count], 0);
    EXPECT_EQ(FromUTF8(c.bytes), c.text);  // and back
  }
  XSTRING s(u"\u00E9\u00E9");
  XBYTE small[4] = {1, 1, 1, 1};
  int count = -1;
  EXPECT_FALSE(s.ConvertToUTF8(small, 4, count));  // needs 5 bytes with the terminator
  EXPECT_EQ(count, 0);
  EXPECT_EQ(small[0], 1);
  XBYTE exact[5];
  EXPECT_TRUE(s.ConvertToUTF8(exact, 5, count));
  EXPECT_EQ(count, 4);
  EXPECT_FALSE(XSTRING().ConvertToUTF8(exact, count));
  EXPECT_EQ(count, 0);
  // The room a pair needs is its four bytes.
  XSTRING pair(u"\U0001F600");
  XBYTE four[5];
  EXPECT_FALSE(pair.ConvertToUTF8(four, 4, count));
  EXPECT_TRUE(pair.ConvertToUTF8(four, 5, count));
  EXPECT_EQ(count, 4);
}

TEST(XStringBase64, Vectors) {
  struct {
    const XCHAR* text;
    const XCHAR* expected;
  } cases[] = {{u"", u""},          {u"a", u"YQ=="},          {u"ab", u"YWI="},
               {u"abc", u"YWJj"},   {u"foobar", u"Zm9vYmFy"}, {u"user:pass", u"dXNlcjpwYXNz"},
               {u"\u01FF", u"/w=="}};
  for (auto& c : cases) {
    XSTRING s(c.text);
    XSTRING result(u"stale");
    EXPECT_TRUE(s.ConvertToBase64(result));
    EXPECT_EQ(Text(result), c.expected);
    EXPECT_EQ(Text(s), c.text);
  }
  XSTRING self(u"abc");
  EXPECT_TRUE(self.ConvertToBase64(self));
  EXPECT_EQ(Text(self), u"YWJj");
  EXPECT_EQ(XSTRING::GetBase64Character(0), u'A');
  EXPECT_EQ(XSTRING::GetBase64Character(62), u'+');
  EXPECT_EQ(XSTRING::GetBase64Character(63), u'/');
  EXPECT_EQ(XSTRING::GetBase64Character(64), 0);
  EXPECT_EQ(XSTRING::GetBase64Character(-1), 0);
}

TEST(XStringUnFormat, EndpointAndHeaderTexts) {
  int a = -1, b = -1, c = -1, d = -1;
  EXPECT_TRUE(XSTRING(u"192.168.1.20").UnFormat(u"%d.%d.%d.%d", &a, &b, &c, &d));
  EXPECT_EQ(a, 192);
  EXPECT_EQ(b, 168);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(d, 20);

  XCHAR host[256] = u"stale";
  int port = -1;
  EXPECT_TRUE(XSTRING(u"host:8080").UnFormat(u"%s:%d", host, &port));
  EXPECT_EQ(std::u16string(host), u"host");
  EXPECT_EQ(port, 8080);
  EXPECT_TRUE(XSTRING(u"host").UnFormat(u"%s:%d", host, &port));
  EXPECT_EQ(std::u16string(host), u"host");
  EXPECT_EQ(port, 0);

  XCHAR porttext[256], stop[256], flow[256];
  int baud = 0, bits = 0;
  XCHAR parity = 0;
  EXPECT_TRUE(XSTRING(u"0,115200,8,N,1,NONE").UnFormat(u"%s,%d,%d,%c,%s,%s", porttext, &baud, &bits, &parity, stop, flow));
  EXPECT_EQ(std::u16string(porttext), u"0");
  EXPECT_EQ(baud, 115200);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(parity, u'N');
  EXPECT_EQ(std::u16string(stop), u"1");
  EXPECT_EQ(std::u16string(flow), u"NONE");

  XCHAR login[64], password[64];
  EXPECT_TRUE(XSTRING(u"me:secret@example.org:81").UnFormat(u"%s:%s@%s:%d", login, password, host, &port));
  EXPECT_EQ(std::u16string(login), u"me");
  EXPECT_EQ(std::u16string(password), u"secret");
  EXPECT_EQ(std::u16string(host), u"example.org");
  EXPECT_EQ(port, 81);

  int major = 0, minor = 0, status = 0;
  XCHAR reason[1024];
  EXPECT_TRUE(XSTRING(u"HTTP/1.1 404 Not Found").UnFormat(u"HTTP/%d.%d %d %s", &major, &minor, &status, reason));
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 1);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(std::u16string(reason), u"Not Found");
  XCHAR method[1024], resource[1024];
  EXPECT_TRUE(XSTRING(u"GET /a/b.html HTTP/1.0").UnFormat(u"%s %s HTTP/%d.%d", method, resource, &major, &minor));
  EXPECT_EQ(std::u16string(method), u"GET");
  EXPECT_EQ(std::u16string(resource), u"/a/b.html");
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
}

TEST(XStringUnFormat, NumberConversions) {
  int mask = 0;
  EXPECT_TRUE(XSTRING(u"1A2B").UnFormat(u"%04X", &mask));
  EXPECT_EQ(mask, 0x1A2B);
  EXPECT_TRUE(XSTRING(u"FFF").UnFormat(u"%02X", &mask));
  EXPECT_EQ(mask, 0xFF);
  double real = 0, general = 0;
  EXPECT_TRUE(XSTRING(u"0.1;2.5e3").UnFormat(u"%f;%g", &real, &general));
  EXPECT_EQ(real, static_cast<double>(0.1f));  // %f keeps single precision
  EXPECT_EQ(general, 2500.0);
  float single = 0;
  EXPECT_TRUE(XSTRING(u"-1.25").UnFormat(u"%f", &single));
  EXPECT_EQ(single, -1.25f);
  long long big = 0;
  unsigned int u = 0;
  EXPECT_TRUE(XSTRING(u"9000000000 4000000000").UnFormat(u"%lld %u", &big, &u));
  EXPECT_EQ(big, 9000000000LL);
  EXPECT_EQ(u, 4000000000u);
  int x = 5;
  EXPECT_TRUE(XSTRING(u"n/a").UnFormat(u"%d", &x));
  EXPECT_EQ(x, 0);  // a conversion that finds nothing stores 0
}

TEST(XStringUnFormat, TextWidthsSetsAndNullAddresses) {
  XCHAR out[16];
  EXPECT_TRUE(XSTRING(u"abcdef").UnFormat(u"%3s", out));
  EXPECT_EQ(std::u16string(out), u"abc");
  EXPECT_TRUE(XSTRING(u"abcdef").UnFormat(u"%-2s", out));
  EXPECT_EQ(std::u16string(out), u"ab");

  XCHAR word[16];
  int port = 0;
  EXPECT_TRUE(XSTRING(u"abc123").UnFormat(u"%[a-z]", word));
  EXPECT_EQ(std::u16string(word), u"abc");
  EXPECT_TRUE(XSTRING(u"host:80").UnFormat(u"%[^:]:%d", word, &port));
  EXPECT_EQ(std::u16string(word), u"host");
  EXPECT_EQ(port, 80);
  EXPECT_TRUE(XSTRING(u"12ab").UnFormat(u"%[0-9]s%s", word, out));
  EXPECT_EQ(std::u16string(word), u"12");
  EXPECT_EQ(std::u16string(out), u"ab");
  EXPECT_TRUE(XSTRING(u"a]b-c").UnFormat(u"%[]a-]", word));
  EXPECT_EQ(std::u16string(word), u"a]");
  EXPECT_TRUE(XSTRING(u"\u0141x").UnFormat(u"%[A-Z]", word));  // no match by the low byte
  EXPECT_EQ(std::u16string(word), u"");

  XCHAR untouched[4] = u"old";
  EXPECT_TRUE(XSTRING(u"abc").UnFormat(u"%[abc", untouched));  // a set without its ']'
  EXPECT_EQ(std::u16string(untouched), u"old");

  XSTRING grows;
  EXPECT_TRUE(XSTRING(u"key=value").UnFormat(u"%s=%s", nullptr, &grows));
  EXPECT_EQ(Text(grows), u"value");
  XSTRING key;
  EXPECT_TRUE(XSTRING(u"k=v").UnFormat(u"%s=%s", key, grows));
  EXPECT_EQ(Text(key), u"k");
  EXPECT_EQ(Text(grows), u"v");
  XCHAR c = u'?';
  int n = 0;
  EXPECT_TRUE(XSTRING(u"xy7").UnFormat(u"%c%c%d", nullptr, &c, &n));
  EXPECT_EQ(c, u'y');
  EXPECT_EQ(n, 7);
  EXPECT_TRUE(XSTRING(u"x").UnFormat(u"%c%c", &c, &c));
  EXPECT_EQ(c, 0);  // the second finds the end of the text
}

TEST(XStringUnFormat, TooLongFieldFailsAgainstItsBound) {
  XCHAR small[4] = u"old";
  int port = -1;
  EXPECT_FALSE(XSTRING(u"abcd:80").UnFormat(u"%s:%d", small, &port));
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(port, -1);  // the scan stopped
  EXPECT_TRUE(XSTRING(u"abc:80").UnFormat(u"%s:%d", small, &port));
  EXPECT_EQ(std::u16string(small), u"abc");
  EXPECT_EQ(port, 80);

  // A plain pointer names its room explicitly.
  std::vector<XCHAR> heap(3, u'#');
  EXPECT_FALSE(XSTRING(u"xyz").UnFormat(u"%s", XSTRING_UNFORMATTARGET(heap.data(), 3)));
  EXPECT_EQ(heap[0], 0);
  EXPECT_EQ(heap[1], u'#');
  EXPECT_TRUE(XSTRING(u"xy").UnFormat(u"%s", XSTRING_UNFORMATTARGET(heap.data(), 3)));
  EXPECT_EQ(std::u16string(heap.data()), u"xy");
  XCHAR set[3];
  EXPECT_FALSE(XSTRING(u"aaaa").UnFormat(u"%[a]", set));
  EXPECT_TRUE(XSTRING(u"aaaa").UnFormat(u"%2[a]", set));
  EXPECT_EQ(std::u16string(set), u"aa");
  XCHAR one = u'z';
  EXPECT_FALSE(XSTRING(u"ab").UnFormat(u"%s", &one));  // a character has no room for a text
  EXPECT_EQ(one, 0);
}

TEST(XStringUnFormat, RefusesEmptyTextOrMask) {
  int n = 5;
  EXPECT_FALSE(XSTRING().UnFormat(u"%d", &n));
  EXPECT_FALSE(XSTRING(4).UnFormat(u"%d", &n));
  EXPECT_EQ(n, 5);
  EXPECT_FALSE(XSTRING(u"1").UnFormat(nullptr, &n));
  EXPECT_FALSE(XSTRING(u"1").UnFormat(u"", &n));
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(XSTRING(u"1").UnFormat(u"%%%d", &n));
  EXPECT_EQ(n, 1);  // '%%' neither reads nor moves in the text
}

// A locale with a decimal comma, built into the test's own folder; the C library then prints
// "1,5" for 1.5 while the framework must keep writing and reading "1.5".
TEST(XStringLocale, NumbersIgnoreADecimalComma) {
  testsupport::TempDir dir;
  std::string command = "localedef -i de_DE -f UTF-8 " + dir.File("de_DE.UTF-8") + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
  testsupport::SetEnv("LOCPATH", dir.Path().c_str());
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "the de_DE locale does not load";
  char probe[16];
  std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");

  EXPECT_EQ(F(u"%.1f|%g|%G", 1.5, 0.25, 1e-10), u"1.5|0.25|1E-10");
  XSTRING s;
  s.ConvertFromFloat(2.5f);
  EXPECT_EQ(Text(s), u"2.500000");
  s.ConvertFromDouble(0.125);
  EXPECT_EQ(Text(s), u"0.125");
  EXPECT_EQ(XSTRING(u"3.75").ConvertToDouble(), 3.75);
  EXPECT_EQ(XSTRING(u"3.75").ConvertToFloat(), 3.75f);
  EXPECT_EQ(XSTRING(u"-2.5e1").ConvertToDouble(), -25.0);
  EXPECT_EQ(XSTRING(u"0x1.8p1").ConvertToDouble(0, nullptr, false), 3.0);
  // The locale's own decimal comma is no decimal point of the "C" locale.
  EXPECT_EQ(XSTRING(u"1,5").ConvertToDouble(0, nullptr, false), 1.0);
  double value = 0;
  EXPECT_TRUE(XSTRING(u"6.5").UnFormat(u"%g", &value));
  EXPECT_EQ(value, 6.5);
  std::setlocale(LC_ALL, "C");
}

// A locale whose decimal point has two bytes (U+066B in UTF-8): a scan width still counts the
// text's own characters, as the C library counts them in the "C" locale.
TEST(XStringLocale, WidthsCountAPointOfTwoBytesAsOneCharacter) {
  struct CASE {
    const char* text;
    const char* mask;  // for sscanf; UnFormat takes it with 'g' for "lf"
  };
  const CASE cases[] = {
      {"1.55", "%3f"}, {"1.55", "%2f"}, {"1.55", "%4f"}, {"-1.55", "%3lf"}, {"-1.55", "%4lf"},
      {"0.125e2", "%6lf"}, {"12.5.5", "%5lf"}, {"..5", "%3lf"}, {"1.5", "%lf"}, {"-0x1.8p1", "%5lf"},
      {"0x1.8p1", "%7lf"}, {"-0x10", "%3lf"}, {"1.5e-3", "%5f"},
  };
  // What the C library reads in the "C" locale is the reference.
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  std::vector<double> expected;
  for (const CASE& c : cases) {
    bool single = std::string(c.mask).find('l') == std::string::npos;
    float f = 0;  // the framework's variable starts at 0 too: no match leaves it so
    double d = 0;
    if (single) std::sscanf(c.text, c.mask, &f);
    else std::sscanf(c.text, c.mask, &d);
    expected.push_back(single ? static_cast<double>(f) : d);
  }

  testsupport::TempDir dir;
  std::string command = "localedef -i ps_AF -f UTF-8 " + dir.File("ps_AF.UTF-8") + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build ps_AF here";
  testsupport::SetEnv("LOCPATH", dir.Path().c_str());
  if (!std::setlocale(LC_ALL, "ps_AF.UTF-8")) GTEST_SKIP() << "the ps_AF locale does not load";
  ASSERT_STREQ(std::localeconv()->decimal_point, "\xD9\xAB");

  for (size_t i = 0; i < std::size(cases); i++) {
    const CASE& c = cases[i];
    SCOPED_TRACE(std::string(c.mask) + " of " + c.text);
    std::string mask = c.mask;
    if (mask.find("lf") != std::string::npos) mask.replace(mask.find("lf"), 2, "g");
    XSTRING text(c.text), unformatmask(mask.c_str());
    double value = -1;
    EXPECT_TRUE(text.UnFormat(unformatmask.Get(), &value));
    EXPECT_TRUE(SameReal(value, expected[i])) << value << " against " << expected[i];
    if (mask == c.mask) {
      XSTRING convertmask(c.mask);
      EXPECT_TRUE(SameReal(text.ConvertToFloat(0, convertmask.Get(), false), expected[i]));
    } else {
      XSTRING convertmask(c.mask);
      EXPECT_TRUE(SameReal(text.ConvertToDouble(0, convertmask.Get(), false), expected[i]));
    }
  }
  std::setlocale(LC_ALL, "C");
}

}  // namespace
