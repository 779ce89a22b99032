// XDATETIME: field handling, calendar arithmetic and the base's empty platform operations.
#include "xdatetime.h"

#include <cstdint>

XDATETIME::XDATETIME() { Clean(); }

XDATETIME::~XDATETIME() { Clean(); }

bool XDATETIME::Read() { return false; }

bool XDATETIME::Write() { return false; }

bool XDATETIME::GetFileDosDateTime(const XSTRING& path, XWORD& dostime, XWORD& dosdate) {
  (void)path, (void)dostime, (void)dosdate;
  return false;
}

bool XDATETIME::GetFileDateTime(const XSTRING& path) {
  (void)path;
  return false;
}

int XDATETIME::GetMeridianDifference() { return 0; }

bool XDATETIME::GetDaylightBias(int* seconds) {
  (void)seconds;
  return false;
}

bool XDATETIME::CopyFrom(const XDATETIME* datetime) {
  if (!datetime) return false;
  year = datetime->year;
  month = datetime->month;
  day = datetime->day;
  hours = datetime->hours;
  minutes = datetime->minutes;
  seconds = datetime->seconds;
  milliseconds = datetime->milliseconds;
  return true;
}

bool XDATETIME::SetToZero() {
  Clean();
  return true;
}

bool XDATETIME::IsLeapYear() const {
  return (year % 400 == 0) || (year % 4 == 0 && year % 100 != 0);
}

int XDATETIME::GetDayOfWeek() const {
  // Month codes for January to December; a month outside them has no code and counts as 0
  // rather than reading past the table.
  static const int monthcodes[12] = {6, 2, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  const int monthcode = (month >= 1 && month <= 12) ? monthcodes[month - 1] : 0;
  // 64-bit sums: out-of-range fields must not overflow.
  int64_t s = year % 100;
  s += s / 4 + day + monthcode;
  switch (year / 100) {
    case 17: s += 5; break;
    case 18: s += 3; break;
    case 19: s += 1; break;
    case 21: s -= 2; break;
    case 22: s -= 4; break;
    default: break;  // 20 corrects by 0; other centuries are outside the method
  }
  if (IsLeapYear() && (month == 1 || month == 2)) s -= 1;
  int64_t r = s % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r);
}

int XDATETIME::GetJulianCalendarDayNumber() const {
  // 64-bit arithmetic so that out-of-range fields give a wrapped number instead of overflowing.
  const int64_t a = (month == 1 || month == 2) ? 1 : 0;
  const int64_t y = static_cast<int64_t>(year) - a + 4800;
  const int64_t m = static_cast<int64_t>(month) + 12 * a - 3;
  return static_cast<int>(day + (3 * m + 2) / 5 + 30 * m + 365 * y + y / 4 - 32083);
}

int XDATETIME::GetGregorianDayNumber() const {
  const int64_t a = (month == 1 || month == 2) ? 1 : 0;
  const int64_t y = static_cast<int64_t>(year) - a + 8000;
  const int64_t m = static_cast<int64_t>(month) + 12 * a;
  return static_cast<int>(365 * y + y / 4 - y / 100 + y / 400 + (153 * m + 3) / 5 + day - 1200913);
}

long long XDATETIME::GetSecondsFromDate(bool julian) const {
  const long long daynumber = julian ? GetJulianCalendarDayNumber() : GetGregorianDayNumber();
  return daynumber * 86400 + static_cast<long long>(hours) * 3600 + static_cast<long long>(minutes) * 60 + seconds;
}

void XDATETIME::Clean() {
  year = 0;
  month = 0;
  day = 0;
  hours = 0;
  minutes = 0;
  seconds = 0;
  milliseconds = 0;
}
