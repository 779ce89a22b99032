// XDATETIME as text: every flag word the monitor and the variants use, long dates, weekday
// names and the fallback names when no language is chosen.
#include <gtest/gtest.h>

#include <string>

#include "xdatetime.h"
#include "xstring.h"
#include "xtranslation.h"
#include "xtranslation_kaz.h"

namespace {

// Both translation singletons are deleted before and after each test, so a language chosen in one
// test never carries into the next, and every test starts from the same date.
class XDateTimeTextTest : public testing::Test {
 protected:
  void SetUp() override {
    XTRANSLATION::DelInstance();
    XTRANSLATION_KAZ::DelInstance();
    // 5 March 2024, 14:07:09 and 7 milliseconds: a Tuesday.
    datetime.SetYear(2024);
    datetime.SetMonth(3);
    datetime.SetDay(5);
    datetime.SetHours(14);
    datetime.SetMinutes(7);
    datetime.SetSeconds(9);
    datetime.SetMilliSeconds(7);
  }
  void TearDown() override {
    XTRANSLATION::DelInstance();
    XTRANSLATION_KAZ::DelInstance();
  }
  // The output starts as "left over", so each expectation also checks that the call replaces the
  // old text rather than appending to it; with flags 0x0 the result is "" and not "left over".
  std::u16string Text(XWORD flags) {
    XSTRING out(u"left over");
    EXPECT_TRUE(datetime.GetDateTimeToString(flags, out));
    return out.Get();
  }

  XDATETIME datetime;
};

}  // namespace

TEST_F(XDateTimeTextTest, FlagWords) {
  XTRANSLATION::GetInstance()->SetLanguage(40);
  struct CASE {
    XWORD flags;
    const char16_t* text;
  };
  // As the cases show, 0x1 gives the time to minutes, 0x200 adds seconds and 0x400 adds
  // milliseconds padded to three places. 0x2 gives the date, with 0x10, 0x20 or 0x40 choosing the
  // day-month-year, month-day-year or year-month-day order, and 0x800 uses dashes. 0x1000 spells
  // the month, 0x4 adds the weekday and 0x100 puts it first. 0x80 puts the time before the date
  // and prints nothing on its own.
  const CASE cases[] = {
      {0x613, u"05/03/2024 14:07:09.  7"},  // the monitor's time mark
      {0x213, u"05/03/2024 14:07:09"},
      {0x201, u"14:07:09"},
      {0x42, u"2024/03/05"},
      {0x822, u"03-05-2024"},
      {0x83, u"14:07 05/03/2024"},
      {0x1012, u"05 of March of 2024"},
      {0x1002, u"05 of March of 2024"},  // no order bit: day first
      {0x1022, u"March, of 05 of 2024"},
      {0x1042, u"2024 of March of 05"},
      {0x104, u"Tuesday"},
      {0x106, u"Tuesday 05/03/2024"},
      {0x6, u"05/03/2024 Tuesday"},
      {0x0, u""},
      {0x2, u"05/03/2024"},
      {0x12, u"05/03/2024"},
      {0x32, u"05/03/2024"},  // the first order bit that is set decides
      {0x62, u"03/05/2024"},
      {0x842, u"2024-03-05"},
      {0x1, u"14:07"},
      {0x401, u"14:07.  7"},
      {0x81, u"14:07"},
      {0x80, u""},
      {0x187, u"Tuesday 14:07 05/03/2024"},
  };
  // The flags are printed in hex on failure, so the failing case can be identified.
  for (const CASE& c : cases) {
    EXPECT_EQ(Text(c.flags), c.text) << std::hex << c.flags;
  }
}

// Fields are printed as stored: 1234 milliseconds overflow the three places, a year of 12345
// prints five digits, and a year of 7 is zero-padded to "0007" in year-first order.
TEST_F(XDateTimeTextTest, FieldsArePrintedUnchecked) {
  datetime.SetMilliSeconds(999);
  EXPECT_EQ(Text(0x601), u"14:07:09.999");
  datetime.SetMilliSeconds(1234);
  EXPECT_EQ(Text(0x401), u"14:07.1234");
  datetime.SetYear(12345);
  datetime.SetMonth(13);
  datetime.SetDay(40);
  EXPECT_EQ(Text(0x12), u"40/13/12345");
  datetime.SetYear(7);
  EXPECT_EQ(Text(0x42), u"0007/13/40");
}

// With no language set, every name falls back to "--". In the long date this includes the " of "
// connectors, so "05 -- -- -- 2024" has three placeholders between the day and the year.
TEST_F(XDateTimeTextTest, NamesFallBackWithoutALanguage) {
  EXPECT_EQ(Text(0x1012), u"05 -- -- -- 2024");
  EXPECT_EQ(Text(0x104), u"--");
  // After a language is chosen, the same flags give translated names with translated connectors.
  XTRANSLATION::GetInstance()->SetLanguage(149);
  EXPECT_EQ(Text(0x1012), u"05 de Marzo de 2024");
  EXPECT_EQ(Text(0x106), u"Martes 05/03/2024");
}

TEST_F(XDateTimeTextTest, MonthAndWeekdayNames) {
  XTRANSLATION::GetInstance()->SetLanguage(40);
  XSTRING out(u"kept");
  datetime.SetMonth(13);
  // A month outside 1 to 12 returns false and leaves the output string untouched, as the "kept"
  // check shows.
  EXPECT_FALSE(datetime.GetMonthString(out));
  EXPECT_EQ(std::u16string(out.Get()), u"kept");
  datetime.SetMonth(0);
  EXPECT_FALSE(datetime.GetMonthString(out));
  datetime.SetMonth(12);
  EXPECT_TRUE(datetime.GetMonthString(out));
  EXPECT_EQ(std::u16string(out.Get()), u"December");

  // 1 January 2000 was a Saturday, 25 December 2024 a Wednesday.
  datetime.SetYear(2000);
  datetime.SetMonth(1);
  datetime.SetDay(1);
  // The weekday name follows from the stored date fields through the day-of-week calculation.
  EXPECT_TRUE(datetime.GetDayOfWeekString(out));
  EXPECT_EQ(std::u16string(out.Get()), u"Saturday");
  datetime.SetYear(2024);
  datetime.SetMonth(12);
  datetime.SetDay(25);
  EXPECT_TRUE(datetime.GetDayOfWeekString(out));
  EXPECT_EQ(std::u16string(out.Get()), u"Wednesday");
}
