// Only POSIX code that stands in for Win32 local time, time zones and file times.
#include "w32time.h"

#include <errno.h>
#include <time.h>

#include <string>

#include "w32fault.h"
#include "w32text.h"

namespace {

// A file time counts these 100 ns ticks since 1601, so one second is 10^7 ticks and one
// millisecond is 10000, which SystemTimeFromTicks divides by.
constexpr LONGLONG kTicksPerSecond = 10000000;                   // 100 ns steps
constexpr LONGLONG kTicksPerDay = kTicksPerSecond * 86400;
constexpr LONGLONG kSecondsFrom1601To1970 = 11644473600LL;
// Must equal kSecondsFrom1601To1970 / 86400 (134774 × 86400 = 11644473600): SystemTimeFromTicks
// uses the day count and TicksFromTimespec the seconds, so the two have to stay in step.
constexpr LONGLONG kDaysFrom1601To1970 = 134774;

// Sets the last error and returns false, which converts to FALSE, so a BOOL function can fail in
// one statement with `return Refuse(code);`.
bool Refuse(DWORD error) {
  SetLastError(error);
  return false;
}

// Howard Hinnant's civil-from-days conversion (proleptic Gregorian, days since 1970-01-01).
void CivilFromDays(LONGLONG z, LONGLONG* y, unsigned* m, unsigned* d) {
  // Years are counted from March here (see the month mapping below), so February and its leap day
  // end each year and need no special case.
  z += 719468;
  // Floor division: a negative count lands in the previous 400-year era instead of truncating
  // toward era 0, which keeps doe in range.
  const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index from March (0) to February (11): doy 305 gives 9 (December), doy 306 gives 10,
  // mapped below to month 1 with day (306 - 306) + 1 = 1.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<LONGLONG>(yoe) + era * 400 + (*m <= 2);
}

// Gregorian leap rule (1900 has 28 days in February, 2000 has 29). `month` must be 1 to 12;
// SetLocalTime checks it before calling, and ChangeOverDate passes a month from CivilFromDays.
unsigned DaysInMonth(unsigned year, unsigned month) {
  static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return days[month - 1];
}

// Splits ticks into whole days since 1601 and the ticks left in that day, then rebases the day
// count on 1970 for CivilFromDays. Callers keep ticks below 2^63, so the casts to LONGLONG stay
// non-negative; ticks 0 gives day 0 and wDayOfWeek 1.
void SystemTimeFromTicks(ULONGLONG ticks, SYSTEMTIME* st) {
  const LONGLONG days = static_cast<LONGLONG>(ticks / kTicksPerDay);
  const LONGLONG rest = static_cast<LONGLONG>(ticks % kTicksPerDay);
  LONGLONG y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days - kDaysFrom1601To1970, &y, &m, &d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1 January 1601 was a Monday
  st->wHour = static_cast<WORD>(rest / (3600 * kTicksPerSecond));
  st->wMinute = static_cast<WORD>(rest / (60 * kTicksPerSecond) % 60);
  st->wSecond = static_cast<WORD>(rest / kTicksPerSecond % 60);
  st->wMilliseconds = static_cast<WORD>(rest / 10000 % 1000);
}

// Host UTF-8 texts to the callers' UTF-16 text; names of folder entries and paths keep the
// bytes that are no UTF-8.
std::u16string Utf16(const std::string& text) { return w32::FromHostText(text.data(), text.size()); }
std::u16string PathUtf16(const std::string& text) { return w32::FromHostPath(text.data(), text.size()); }

// Copies at most room - 1 units and zeroes the rest, so dest always ends in a terminator and keeps
// no stale units; longer names are cut off. `room` must be at least 1.
void CopyName(const std::u16string& name, WCHAR* dest, size_t room) {
  size_t n = name.size() < room - 1 ? name.size() : room - 1;
  for (size_t i = 0; i < n; i++) dest[i] = name[i];
  for (size_t i = n; i < room; i++) dest[i] = 0;
}

// The two values whose change GetTimeZoneInformation treats as a change-over of the zone.
struct ZONESAMPLE {
  long offset;  // seconds east of UTC
  bool daylight;
};

// A failed localtime_r reads as UTC without daylight time and leaves *out untouched.
ZONESAMPLE SampleZone(time_t t, struct tm* out = nullptr) {
  struct tm local;
  if (!::localtime_r(&t, &local)) return {0, false};
  if (out) *out = local;
  return {local.tm_gmtoff, local.tm_isdst > 0};
}

// The first second at which the zone differs from its state at `before` (before < after).
time_t FindChange(time_t before, time_t after) {
  // Bisection: `before` always keeps the starting state and `after` a differing one, so the loop
  // ends with after == before + 1, the first differing second. A 12-hour span (43200 s) takes at
  // most 16 samples.
  const ZONESAMPLE start = SampleZone(before);
  while (after - before > 1) {
    const time_t middle = before + (after - before) / 2;
    const ZONESAMPLE s = SampleZone(middle);
    if (s.offset == start.offset && s.daylight == start.daylight) before = middle;
    else after = middle;
  }
  return after;
}

// A change-over in the "day in month" form, from the local time just before it.
SYSTEMTIME ChangeOverDate(time_t change, long offset_before) {
  SYSTEMTIME out = {};
  // The UTC instant shifted into the wall-clock time in force before the change, as the record's
  // wHour and wMinute require: a change at 01:00 UTC with offset_before 0 reads as 01:00.
  const LONGLONG local = static_cast<LONGLONG>(change) + offset_before;
  LONGLONG days = local / 86400;
  LONGLONG seconds = local % 86400;
  // Division truncates toward zero, so a local time before 1970 leaves a negative remainder; this
  // moves it into the previous day.
  if (seconds < 0) { seconds += 86400; days--; }
  LONGLONG y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, &y, &m, &d);
  out.wMonth = static_cast<WORD>(m);
  // days % 7 lies in -6..6, so adding 11 keeps the operand positive: day 0 gives 4 (Thursday), day
  // -1 gives 3.
  out.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1 January 1970 was a Thursday
  const unsigned week = (d - 1) / 7 + 1;
  // A weekday with fewer than 7 days left in the month is its last occurrence and becomes 5: day
  // 25 of a 31-day month gives 5, day 24 gives week 4. wYear stays 0, the annual form.
  out.wDay = static_cast<WORD>(d + 7 > DaysInMonth(static_cast<unsigned>(y), m) ? 5 : week);
  out.wHour = static_cast<WORD>(seconds / 3600);
  out.wMinute = static_cast<WORD>(seconds / 60 % 60);
  out.wSecond = static_cast<WORD>(seconds % 60);
  return out;
}

// Zone names take the plain conversion, not the path one, so a byte that is no UTF-8 becomes
// U+FFFD; 32 is the size of both name arrays in TIME_ZONE_INFORMATION.
void CopyZoneName(const char* name, WCHAR* dest) {
  std::u16string text = Utf16(name ? name : "");
  CopyName(text, dest, 32);
}

}  // namespace

namespace w32 {

// dwHighDateTime supplies the upper 32 bits; TicksToFileTime below splits the count the same way,
// so the pair round-trips every value.
ULONGLONG FileTimeToTicks(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME TicksToFileTime(ULONGLONG ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

std::u16string FromHostName(const std::string& name) { return PathUtf16(name); }

// tv_sec 0 gives 11644473600 × 10^7 ticks; nanoseconds are truncated to whole 100 ns ticks.
ULONGLONG TicksFromTimespec(const struct timespec& ts) {
  const LONGLONG seconds = static_cast<LONGLONG>(ts.tv_sec) + kSecondsFrom1601To1970;
  if (seconds < 0) return 0;  // before 1601: the earliest file time
  return static_cast<ULONGLONG>(seconds) * kTicksPerSecond + static_cast<ULONGLONG>(ts.tv_nsec / 100);
}

}  // namespace w32

// A null pointer is ignored. The milliseconds come from the same clock reading as the other
// fields, so they describe one instant.
void GetLocalTime(LPSYSTEMTIME time) {
  if (!time) return;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm local = {};
  ::localtime_r(&now.tv_sec, &local);
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  time->wSecond = static_cast<WORD>(local.tm_sec);
  time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

BOOL SetLocalTime(const SYSTEMTIME* time) {
  if (w32::InjectedFault("SetLocalTime")) return FALSE;
  if (!time) return Refuse(ERROR_INVALID_PARAMETER);
  // Windows accepts 1601 to 30827 and refuses any impossible field.
  if (time->wYear < 1601 || time->wYear > 30827 || time->wMonth < 1 || time->wMonth > 12 ||
      time->wDay < 1 || time->wDay > DaysInMonth(time->wYear, time->wMonth) || time->wHour > 23 ||
      time->wMinute > 59 || time->wSecond > 59 || time->wMilliseconds > 999) {
    return Refuse(ERROR_INVALID_PARAMETER);
  }
  // mktime reads these fields as local time and normalizes them; the range checks above already
  // refused any field it would roll over.
  struct tm local = {};
  local.tm_year = time->wYear - 1900;
  local.tm_mon = time->wMonth - 1;
  local.tm_mday = time->wDay;
  local.tm_hour = time->wHour;
  local.tm_min = time->wMinute;
  local.tm_sec = time->wSecond;
  local.tm_isdst = -1;  // the zone rules decide
  // -1 is also a valid result (one second before 1970), so only a set errno marks failure.
  errno = 0;
  const time_t seconds = ::mktime(&local);
  if (seconds == static_cast<time_t>(-1) && errno != 0) return Refuse(ERROR_INVALID_PARAMETER);
  // Milliseconds to nanoseconds: 999 becomes 999000000.
  struct timespec ts = {seconds, static_cast<long>(time->wMilliseconds) * 1000000};
  if (::clock_settime(CLOCK_REALTIME, &ts) != 0) {
    return Refuse(errno == EPERM ? ERROR_PRIVILEGE_NOT_HELD : ERROR_INVALID_PARAMETER);
  }
  return TRUE;
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION information) {
  if (w32::InjectedFault("GetTimeZoneInformation")) return TIME_ZONE_ID_INVALID;
  if (!information) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  ::tzset();
  const time_t now = ::time(nullptr);
  struct tm local;
  if (!::localtime_r(&now, &local)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  const bool daylight_now = local.tm_isdst > 0;

  // Walk this local year in half days; every change of offset or daylight flag is a change-over.
  struct tm start = {};
  // The zero-initialized month, hour, minute and second make this 00:00 on 1 January of the
  // current local year.
  start.tm_year = local.tm_year;
  start.tm_mday = 1;
  start.tm_isdst = -1;
  const time_t year_begin = ::mktime(&start);
  // mktime rewrote `start` when normalizing it (tm_isdst included), so every field the next call
  // reads is set again.
  start.tm_year = local.tm_year + 1;
  start.tm_mday = 1;
  start.tm_mon = 0;
  start.tm_hour = start.tm_min = start.tm_sec = 0;
  start.tm_isdst = -1;
  const time_t year_end = ::mktime(&start);

  bool have_standard = false, have_daylight = false, have_to_daylight = false, have_to_standard = false;
  long standard_offset = local.tm_gmtoff, daylight_offset = local.tm_gmtoff;
  std::string standard_name, daylight_name;
  time_t to_daylight = 0, to_standard = 0;
  long before_daylight = 0, before_standard = 0;
  ZONESAMPLE previous = SampleZone(year_begin);
  time_t previous_time = year_begin;
  // Steps of 12 hours give about 731 samples a year; a change-over is seen within 12 hours and
  // FindChange then narrows it to the second.
  for (time_t t = year_begin; t <= year_end; t += 12 * 3600) {
    struct tm sample_tm = {};
    const ZONESAMPLE s = SampleZone(t, &sample_tm);
    if (s.daylight && !have_daylight) {
      have_daylight = true;
      daylight_offset = s.offset;
      daylight_name = sample_tm.tm_zone ? sample_tm.tm_zone : "";
    }
    // The first standard sample is kept unless standard time is in force now, in which case a
    // sample with the current offset replaces it, so the record reports today's standard offset.
    if (!s.daylight && (!have_standard || (!daylight_now && s.offset == local.tm_gmtoff))) {
      have_standard = true;
      standard_offset = s.offset;
      standard_name = sample_tm.tm_zone ? sample_tm.tm_zone : "";
    }
    // Only a flip of the daylight flag is recorded; only the first change-over in each direction
    // is kept.
    if (s.daylight != previous.daylight) {
      const time_t change = FindChange(previous_time, t);
      if (s.daylight && !have_to_daylight) {
        have_to_daylight = true;
        to_daylight = change;
        before_daylight = previous.offset;
      } else if (!s.daylight && !have_to_standard) {
        have_to_standard = true;
        to_standard = change;
        before_standard = previous.offset;
      }
    }
    previous = s;
    previous_time = t;
  }

  *information = TIME_ZONE_INFORMATION{};
  // With one side missing, Bias is the current offset alone: +5:30 (tm_gmtoff 19800) gives -330,
  // and both names are the current one.
  if (!have_daylight || !have_standard) {
    // No daylight time this year: one bias, no change-over dates.
    information->Bias = static_cast<LONG>(-local.tm_gmtoff / 60);
    CopyZoneName(local.tm_zone, information->StandardName);
    CopyZoneName(local.tm_zone, information->DaylightName);
    return TIME_ZONE_ID_UNKNOWN;
  }
  // Some rules flag the time further west as daylight time (Europe/Dublin: winter time,
  // one hour behind its summer "standard" time). Windows calls the larger offset east
  // daylight time whatever the host's flag says: the two sides swap.
  bool daylight_side_now = daylight_now;
  // Example: a summer offset of 3600 flagged standard and a winter offset of 0 flagged daylight
  // swap, so standard becomes 0, daylight 3600, and the returned side flips.
  if (daylight_offset < standard_offset) {
    std::swap(standard_offset, daylight_offset);
    std::swap(standard_name, daylight_name);
    std::swap(have_to_daylight, have_to_standard);
    std::swap(to_daylight, to_standard);
    std::swap(before_daylight, before_standard);
    daylight_side_now = !daylight_now;
  }
  // With standard 3600 and daylight 7200, Bias is -60 and DaylightBias -60, so UTC = local + Bias
  // + DaylightBias in summer.
  information->Bias = static_cast<LONG>(-standard_offset / 60);
  information->StandardBias = 0;
  information->DaylightBias = static_cast<LONG>(-(daylight_offset - standard_offset) / 60);
  CopyZoneName(standard_name.c_str(), information->StandardName);
  CopyZoneName(daylight_name.c_str(), information->DaylightName);
  // The record was zeroed above, so a change-over not seen this year leaves its date with wMonth
  // 0.
  if (have_to_standard) information->StandardDate = ChangeOverDate(to_standard, before_standard);
  if (have_to_daylight) information->DaylightDate = ChangeOverDate(to_daylight, before_daylight);
  return daylight_side_now ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time) {
  if (w32::InjectedFault("FileTimeToLocalFileTime")) return FALSE;
  if (!file_time || !local_file_time) return Refuse(ERROR_INVALID_PARAMETER);
  const time_t now = ::time(nullptr);
  struct tm local;
  if (!::localtime_r(&now, &local)) return Refuse(ERROR_INVALID_PARAMETER);
  const LONGLONG ticks = static_cast<LONGLONG>(w32::FileTimeToTicks(*file_time));
  // The offset in force now, not the one at the file time's date.
  const LONGLONG shift = static_cast<LONGLONG>(local.tm_gmtoff) * kTicksPerSecond;
  // A negative `ticks` means the high bit was set; the other two tests refuse a result before 1601
  // (a west offset such as -18000 seconds needs at least 18000 × 10^7 ticks) or past the signed
  // range.
  if (ticks < 0 || ticks + shift < 0 || (shift > 0 && ticks > INT64_MAX - shift)) {
    return Refuse(ERROR_INVALID_PARAMETER);
  }
  *local_file_time = w32::TicksToFileTime(static_cast<ULONGLONG>(ticks + shift));
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time) {
  if (w32::InjectedFault("FileTimeToSystemTime")) return FALSE;
  if (!file_time || !system_time) return Refuse(ERROR_INVALID_PARAMETER);
  const ULONGLONG ticks = w32::FileTimeToTicks(*file_time);
  // From 2^63 on the cast to a signed day count in SystemTimeFromTicks would turn negative.
  if (ticks >= 0x8000000000000000ull) return Refuse(ERROR_INVALID_PARAMETER);
  SystemTimeFromTicks(ticks, system_time);
  return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* file_time, WORD* fat_date, WORD* fat_time) {
  if (w32::InjectedFault("FileTimeToDosDateTime")) return FALSE;
  if (!file_time || !fat_date || !fat_time) return Refuse(ERROR_INVALID_PARAMETER);
  const ULONGLONG ticks = w32::FileTimeToTicks(*file_time);
  if (ticks >= 0x8000000000000000ull) return Refuse(ERROR_INVALID_PARAMETER);
  SYSTEMTIME st;
  SystemTimeFromTicks(ticks, &st);
  // The date packs years since 1980 into bits 9-15 (7 bits, so 1980 to 2107), month into 5-8 and
  // day into 0-4. The time packs hour into 11-15, minute into 5-10 and seconds / 2 into 0-4, so 58
  // and 59 seconds both store 29.
  if (st.wYear < 1980 || st.wYear > 2107) return Refuse(ERROR_INVALID_PARAMETER);
  *fat_date = static_cast<WORD>(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
  *fat_time = static_cast<WORD>((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
  return TRUE;
}
