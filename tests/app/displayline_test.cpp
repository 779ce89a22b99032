// DISPLAYLINE: the parts of a shown line in their order, the time mark's reuse, the cut, the level table and the text
// filter.
#include "displayline.h"

#include <gtest/gtest.h>

#include <string>

#include "dbgmessage.h"
#include "testtext.h"
#include "xdatetime.h"

namespace {

using testsupport::Text;

/// A text for a failure message (ASCII cases).
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

constexpr XDWORD kPublic = (203u << 24) | (0u << 16) | (113u << 8) | 7u;
constexpr XDWORD kLocal = (192u << 24) | (168u << 16) | (1u << 8) | 20u;

void SetTime(XDATETIME& time, int year, int month, int day, int hours, int minutes, int seconds, int milliseconds) {
  time.SetYear(year);
  time.SetMonth(month);
  time.SetDay(day);
  time.SetHours(hours);
  time.SetMinutes(minutes);
  time.SetSeconds(seconds);
  time.SetMilliSeconds(milliseconds);
}

TEST(DisplayLineTest, PrefixesTimeMarkAndTextComeInTheirOrder) {
  XDATETIME mark;
  SetTime(mark, 2024, 5, 17, 13, 45, 30, 250);
  const struct {
    DISPLAYLINE_PREFIX prefix;
    bool timemark;
    const char16_t* text;
    const char16_t* line;
  } cases[] = {
      {DISPLAYLINE_PREFIX::NONE, false, u"hello", u"hello"},
      {DISPLAYLINE_PREFIX::BOTH, false, u"hello", u"[203.000.113.007][192.168.001.020]hello"},
      {DISPLAYLINE_PREFIX::LOCAL, false, u"hello", u"[192.168.001.020]hello"},
      {DISPLAYLINE_PREFIX::NONE, true, u"hello", u"[17/05/2024 13:45:30.250] hello"},
      {DISPLAYLINE_PREFIX::BOTH, true, u"hello", u"[203.000.113.007][192.168.001.020][17/05/2024 13:45:30.250] hello"},
      {DISPLAYLINE_PREFIX::LOCAL, true, u"", u"[192.168.001.020][17/05/2024 13:45:30.250] "},
      {DISPLAYLINE_PREFIX::NONE, false, u"", u""},
      // Control characters but TAB are shown as their pictures: no text breaks the line.
      {DISPLAYLINE_PREFIX::NONE, false, u"a\r\nb\tc\x1b[0m", u"a\u240d\u240ab\tc\u241b[0m"},
      {DISPLAYLINE_PREFIX::NONE, false, u"\x01\x1f\x20\x7f", u"\u2401\u241f \x7f"},
      {DISPLAYLINE_PREFIX::LOCAL, false, u"\n", u"[192.168.001.020]\u240a"},
  };
  DISPLAYLINE builder;
  for (const auto& c : cases) {
    DBGMESSAGE message;
    message.publicip = kPublic;
    message.localip = kLocal;
    message.text.Set(c.text);
    EXPECT_EQ(builder.Build(message, c.prefix, c.timemark ? &mark : nullptr), c.line) << Narrow(c.line);
    EXPECT_EQ(builder.Get(), c.line);
  }
  // A NUL inside the text is a character of the line, shown as its picture.
  DBGMESSAGE message;
  const XCHAR withnul[] = {u'a', 0, u'b', 0};
  message.text.Set(withnul, 3);
  EXPECT_EQ(builder.Build(message, DISPLAYLINE_PREFIX::NONE, nullptr), u"a\u2400b");
}

TEST(DisplayLineTest, TheTimeMarkFollowsEveryFieldOfTheTimeItIsGiven) {
  // Lines in the same millisecond share the last mark's text; a change in any one field gives
  // a new one, also back to an earlier time.
  const struct {
    int year, month, day, hours, minutes, seconds, milliseconds;
    const char16_t* mark;
  } cases[] = {
      {2024, 5, 17, 13, 45, 30, 250, u"17/05/2024 13:45:30.250"},
      {2024, 5, 17, 13, 45, 30, 250, u"17/05/2024 13:45:30.250"},
      {2024, 5, 17, 13, 45, 30, 7, u"17/05/2024 13:45:30.  7"},
      {2024, 5, 17, 13, 45, 31, 7, u"17/05/2024 13:45:31.  7"},
      {2024, 5, 17, 13, 46, 31, 7, u"17/05/2024 13:46:31.  7"},
      {2024, 5, 17, 9, 46, 31, 7, u"17/05/2024 09:46:31.  7"},
      {2024, 5, 18, 9, 46, 31, 7, u"18/05/2024 09:46:31.  7"},
      {2024, 6, 18, 9, 46, 31, 7, u"18/06/2024 09:46:31.  7"},
      {2025, 6, 18, 9, 46, 31, 7, u"18/06/2025 09:46:31.  7"},
      {2024, 5, 17, 13, 45, 30, 250, u"17/05/2024 13:45:30.250"},
  };
  DISPLAYLINE builder;
  XDATETIME time;
  for (const auto& c : cases) {
    SetTime(time, c.year, c.month, c.day, c.hours, c.minutes, c.seconds, c.milliseconds);
    EXPECT_EQ(builder.GetTimeMarkText(time), c.mark);
    DBGMESSAGE message;
    message.text.Set(u"x");
    EXPECT_EQ(builder.Build(message, DISPLAYLINE_PREFIX::NONE, &time), u"[" + std::u16string(c.mark) + u"] x");
  }
}

TEST(DisplayLineTest, OnlyALineLongerThanAnEmptyPageTakesIsCutWithAnEllipsis) {
  const struct {
    long long maxlength;
    size_t length;
    bool cut;
    size_t shown;
  } cases[] = {
      {18060, 18058, false, 18058},  // the maximum less the line break fits
      {18060, 18059, true, 18058},
      {18060, 400000, true, 18058},
      {18060, 0, false, 0},
      {0, 400000, false, 400000},  // no maximum
      {-1, 10, false, 10},
      {4, 2, false, 2},
      {4, 3, true, 2},
      {3, 2, true, 1},  // nothing of the line is left but the ellipsis
      {2, 1, true, 1},
      {1, 1, true, 1},
  };
  DISPLAYLINE builder;
  for (const auto& c : cases) {
    DBGMESSAGE message;
    message.text.Set(std::u16string(c.length, u'b').c_str());
    builder.Build(message, DISPLAYLINE_PREFIX::NONE, nullptr);
    size_t length = 12345;
    EXPECT_EQ(builder.CutTo(c.maxlength, length), c.cut) << c.maxlength << " " << c.length;
    EXPECT_EQ(builder.Get().size(), c.shown) << c.maxlength << " " << c.length;
    EXPECT_EQ(length, c.cut ? c.length : 12345u) << c.maxlength << " " << c.length;
    if (c.cut) {
      EXPECT_EQ(builder.Get().back(), u'\u2026');
      EXPECT_EQ(builder.Get().substr(0, c.shown - 1), std::u16string(c.shown - 1, u'b'));
    }
  }
}

TEST(DisplayLineTest, TheCutSplitsNoCharacterOfTwoHalves) {
  // The cut would leave the first half of a pair as the last character before the ellipsis.
  DISPLAYLINE builder;
  DBGMESSAGE message;
  message.text.Set(u"ab\U0001F600cdef");  // a b D83D DE00 c d e f
  builder.Build(message, DISPLAYLINE_PREFIX::NONE, nullptr);
  size_t length = 0;
  ASSERT_TRUE(builder.CutTo(6, length));  // keeps 3: a b D83D -> a b
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(builder.Get(), u"ab\u2026");
  builder.Build(message, DISPLAYLINE_PREFIX::NONE, nullptr);
  ASSERT_TRUE(builder.CutTo(7, length));  // keeps 4: the whole pair
  EXPECT_EQ(builder.Get(), u"ab\U0001F600\u2026");
}

TEST(DisplayLineTest, LevelsHaveTheirBitsAndColoursAndALevelByteOfZeroIsAlwaysShown) {
  const struct {
    XBYTE level;
    XBYTE bit;
    TColor color;
  } levels[] = {
      {0, 0x01, ColorFromRGB(0, 0, 0)},
      {1, 0x08, ColorFromRGB(0, 0, 255)},
      {2, 0x04, ColorFromRGB(0, 128, 0)},
      {3, 0x02, ColorFromRGB(128, 0, 128)},
      {4, 0x10, ColorFromRGB(255, 0, 0)},
      {5, 0x20, ColorFromRGB(128, 128, 128)},
      {6, 0x00, clBlack},
      {15, 0x00, clBlack},
  };
  for (const auto& l : levels) {
    EXPECT_EQ(DISPLAYLINE::GetLevelBit(l.level), l.bit) << int(l.level);
    EXPECT_EQ(DISPLAYLINE::GetLevelColor(l.level), l.color) << int(l.level);
    // Bit 7 colours the line; without it the line is black.
    EXPECT_EQ(DISPLAYLINE::GetColor(static_cast<XBYTE>(l.level | 0x80)), l.color) << int(l.level);
    EXPECT_EQ(DISPLAYLINE::GetColor(l.level), clBlack) << int(l.level);
    EXPECT_EQ(DISPLAYLINE::IsLevelActive(l.level, 0xFF), l.bit != 0) << int(l.level);
    EXPECT_FALSE(DISPLAYLINE::IsLevelActive(l.level, 0xFF & ~l.bit)) << int(l.level);
  }

  const struct {
    XBYTE levelbyte;
    int levelfilter;
    bool shown;
  } cases[] = {
      {0x00, 0, true},  // whatever the filter says
      {0x80, 0, false},
      {0x80, 0x01, true},
      {0x84, 0x10, true},
      {0x84, 0xEF, false},
      {0x03, 0x02, true},
      {0x03, 0xFD, false},
      {0x06, 0xFF, false},
      {0x8F, 0xFF, false},
      // Bits 4 to 6 of the level byte are not the level's.
      {0x71, 0x08, true},
      {0x70, 0x01, true},
      {0x70, 0xFE, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DISPLAYLINE::IsShown(c.levelbyte, c.levelfilter), c.shown)
        << std::hex << int(c.levelbyte) << " " << c.levelfilter;
}

TEST(DisplayLineTest, TheTextFilterLooksForItsTextAnywhereInTheLine) {
  const struct {
    const char16_t* line;
    const char16_t* filter;
    bool passes;
  } cases[] = {
      {u"anything", u"", true},
      {u"anything", nullptr, true},
      {u"", u"", true},
      {u"", u"a", false},
      {u"error: disk", u"error", true},
      {u"error: disk", u"disk", true},
      {u"error: disk", u"r: d", true},
      {u"error: disk", u"Error", false},  // case counts
      {u"error: disk", u"disks", false},
      // The prefixes and the time mark are part of the line.
      {u"[203.000.113.007][192.168.001.020]x", u"113.007", true},
      {u"[17/05/2024 13:45:30.250] x", u"13:45", true},
      {u"a\u240ab", u"\u240a", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DISPLAYLINE::PassesFilter(XSTRING(c.line), c.filter), c.passes)
        << Narrow(c.line) << " / " << (c.filter ? Narrow(c.filter) : std::string("(null)"));
}

TEST(DisplayLineTest, ABuilderKeepsItsStorageFromLineToLine) {
  // A burst of lines reuses the storage of the longest: nothing is allocated per line.
  DISPLAYLINE builder;
  DBGMESSAGE message;
  message.text.Set(std::u16string(4000, u'a').c_str());
  const XCHAR* storage = builder.Build(message, DISPLAYLINE_PREFIX::BOTH, nullptr).data();
  for (int n = 0; n < 100; n++) {
    message.text.Set(std::u16string(static_cast<size_t>(n * 30), u'b').c_str());
    EXPECT_EQ(builder.Build(message, DISPLAYLINE_PREFIX::BOTH, nullptr).data(), storage) << n;
  }
}

}  // namespace
