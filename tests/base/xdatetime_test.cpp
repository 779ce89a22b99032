// XDATETIME: fields, leap years, day of the week, day numbers and seconds from a date.
#include "xdatetime.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

XDATETIME Date(int year, int month, int day, int hours = 0, int minutes = 0, int seconds = 0, int ms = 0) {
  XDATETIME d;
  d.SetYear(year);
  d.SetMonth(month);
  d.SetDay(day);
  d.SetHours(hours);
  d.SetMinutes(minutes);
  d.SetSeconds(seconds);
  d.SetMilliSeconds(ms);
  return d;
}

void ExpectFields(const XDATETIME& d, int y, int mo, int da, int h, int mi, int s, int ms) {
  EXPECT_EQ(d.GetYear(), y);
  EXPECT_EQ(d.GetMonth(), mo);
  EXPECT_EQ(d.GetDay(), da);
  EXPECT_EQ(d.GetHours(), h);
  EXPECT_EQ(d.GetMinutes(), mi);
  EXPECT_EQ(d.GetSeconds(), s);
  EXPECT_EQ(d.GetMilliSeconds(), ms);
}

int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 400 == 0) || (year % 4 == 0 && year % 100 != 0);
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

TEST(XDateTime, FieldsStartAtZeroAndStoreAnything) {
  XDATETIME d;
  ExpectFields(d, 0, 0, 0, 0, 0, 0, 0);
  d = Date(2024, 13, -4, 99, 61, 75, 5000);  // no range checks
  ExpectFields(d, 2024, 13, -4, 99, 61, 75, 5000);

  XDATETIME copy;
  EXPECT_FALSE(copy.CopyFrom(nullptr));
  ExpectFields(copy, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(copy.CopyFrom(&d));
  ExpectFields(copy, 2024, 13, -4, 99, 61, 75, 5000);
  EXPECT_TRUE(copy.SetToZero());
  ExpectFields(copy, 0, 0, 0, 0, 0, 0, 0);
}

TEST(XDateTime, BaseHasNoPlatform) {
  XDATETIME d = Date(2024, 5, 17);
  int bias = 77;
  EXPECT_FALSE(d.Read());
  EXPECT_FALSE(d.Write());
  EXPECT_FALSE(d.GetDaylightBias(&bias));
  EXPECT_EQ(bias, 77);
  EXPECT_EQ(d.GetMeridianDifference(), 0);
  ExpectFields(d, 2024, 5, 17, 0, 0, 0, 0);
}

TEST(XDateTime, LeapYears) {
  const struct { int year; bool leap; } cases[] = {
      {0, true}, {1900, false}, {2000, true}, {2023, false}, {2024, true}, {2100, false}, {-4, true}, {-100, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Date(c.year, 1, 1).IsLeapYear(), c.leap) << c.year;
}

TEST(XDateTime, DayOfWeekOfKnownDates) {
  const struct { int year, month, day, weekday; } cases[] = {
      {2000, 1, 1, 6},    // Saturday
      {2024, 12, 25, 3},  // Wednesday
      {2100, 5, 1, 6},    // the sum is negative: the remainder is taken non-negative
      {2200, 5, 1, 4},
      {2024, 2, 29, 4},   // leap-year January/February correction
      {1600, 1, 1, 6},
      {2299, 12, 31, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Date(c.year, c.month, c.day).GetDayOfWeek(), c.weekday) << c.year << "-" << c.month << "-" << c.day;
  }
}

// Every day of the method's range against the day numbers: consecutive Gregorian day numbers,
// and the weekday that follows from them (Julian Day Number 0 was a Monday).
TEST(XDateTime, DayOfWeekAndDayNumbersAgreeOverTheWholeRange) {
  int previous = Date(1599, 12, 31).GetGregorianDayNumber();
  int mismatches = 0;
  for (int year = 1600; year <= 2299; year++) {
    for (int month = 1; month <= 12; month++) {
      for (int day = 1; day <= DaysInMonth(year, month); day++) {
        XDATETIME d = Date(year, month, day);
        const int number = d.GetGregorianDayNumber();
        if (number != previous + 1 || d.GetDayOfWeek() != (number + 1) % 7) {
          if (++mismatches < 5) ADD_FAILURE() << year << "-" << month << "-" << day;
        }
        previous = number;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(XDateTime, DayOfWeekOutsideTheTableStaysInRange) {
  for (int month : {0, 13, -1, 100, INT_MIN, INT_MAX}) {
    for (int year : {2024, 1500, 2400, -7, INT_MIN, INT_MAX}) {
      const int w = Date(year, month, 15).GetDayOfWeek();
      EXPECT_GE(w, 0);
      EXPECT_LE(w, 6);
    }
  }
  EXPECT_EQ(Date(2024, 13, 1).GetDayOfWeek(), 3);  // month code 0: (24 + 6 + 1) mod 7
}

TEST(XDateTime, DayNumbers) {
  EXPECT_EQ(Date(2000, 1, 1).GetJulianCalendarDayNumber(), 2451558);
  EXPECT_EQ(Date(2000, 1, 1).GetGregorianDayNumber(), 2451545);
  EXPECT_EQ(Date(1970, 1, 1).GetGregorianDayNumber(), 2440588);
  // The calendar reform: Thursday 4 October 1582 (Julian) was followed by Friday 15 October (Gregorian).
  EXPECT_EQ(Date(1582, 10, 4).GetJulianCalendarDayNumber(), 2299160);
  EXPECT_EQ(Date(1582, 10, 15).GetGregorianDayNumber(), 2299161);
  // Out-of-range fields are computed, not refused.
  EXPECT_EQ(Date(2000, 1, 32).GetGregorianDayNumber(), Date(2000, 2, 1).GetGregorianDayNumber());
  (void)Date(INT_MAX, INT_MAX, INT_MAX).GetGregorianDayNumber();  // no overflow trap
  (void)Date(INT_MIN, INT_MIN, INT_MIN).GetJulianCalendarDayNumber();
}

TEST(XDateTime, SecondsFromDate) {
  EXPECT_EQ(Date(1970, 1, 1).GetSecondsFromDate(false), 2440588LL * 86400);
  EXPECT_EQ(Date(1970, 1, 1, 0, 0, 1, 999).GetSecondsFromDate(false), 2440588LL * 86400 + 1);
  EXPECT_EQ(Date(2000, 1, 1, 13, 45, 30).GetSecondsFromDate(true), 2451558LL * 86400 + 13 * 3600 + 45 * 60 + 30);
  // Elapsed seconds as the connectivity check takes them, across midnight and a month end.
  EXPECT_EQ(Date(2024, 3, 1, 0, 0, 5).GetSecondsFromDate(true) - Date(2024, 2, 29, 23, 59, 55).GetSecondsFromDate(true), 10);
}
