// Contract of the stand-in's local time, time zones, file-time conversions and file search.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "testsupport.h"
#include "w32testplatform.h"

#if defined(NORVANE_W32_STANDIN)
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#endif

namespace {

using testsupport::Wide;

/// A file time of 100 ns ticks since 1601, as the platform keeps it.
FILETIME Ticks(ULONGLONG ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

#if defined(NORVANE_W32_STANDIN)  // the host's zones, times and folders

std::u16string NameOf(const WIN32_FIND_DATAW& data) { return std::u16string(data.cFileName); }

// Switches the process's zone for one test; the zones are POSIX rule texts, so no zone
// database is needed.
class ZONE {
 public:
  explicit ZONE(const char* rules) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", rules, 1);
    tzset();
  }
  ~ZONE() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};


void SetWriteTime(const std::string& path, time_t seconds, long nanoseconds) {
  struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
#endif

}  // namespace

#if defined(NORVANE_W32_STANDIN)  // the host's zone rules (TZ)
TEST(W32Time, GetLocalTimeIsTheHostsLocalTime) {
  ZONE zone("IST-5:30");
  time_t before = time(nullptr);
  SYSTEMTIME st;
  GetLocalTime(&st);
  time_t after = time(nullptr);
  bool matched = false;
  for (time_t t = before; t <= after && !matched; t++) {
    struct tm local;
    localtime_r(&t, &local);
    matched = st.wYear == local.tm_year + 1900 && st.wMonth == local.tm_mon + 1 && st.wDay == local.tm_mday &&
              st.wHour == local.tm_hour && st.wMinute == local.tm_min && st.wSecond == local.tm_sec &&
              st.wDayOfWeek == local.tm_wday;
  }
  EXPECT_TRUE(matched);
  EXPECT_LT(st.wMilliseconds, 1000);
}
#endif

#if defined(NORVANE_W32_STANDIN)  // on the platform a valid date would set the clock
// The host clock is never set: only refusals are exercised.
TEST(W32Time, SetLocalTimeRefusesImpossibleDates) {
  const SYSTEMTIME bad[] = {
      {2024, 13, 0, 1, 0, 0, 0, 0},    // month 13
      {2024, 0, 0, 1, 0, 0, 0, 0},     // month 0
      {2023, 2, 0, 29, 0, 0, 0, 0},    // 29 February of a common year
      {2024, 4, 0, 31, 0, 0, 0, 0},    // 31 April
      {2024, 5, 0, 0, 0, 0, 0, 0},     // day 0
      {2024, 5, 0, 17, 24, 0, 0, 0},   // hour 24
      {2024, 5, 0, 17, 0, 60, 0, 0},   // minute 60
      {2024, 5, 0, 17, 0, 0, 60, 0},   // second 60
      {2024, 5, 0, 17, 0, 0, 0, 1000}, // 1000 ms
      {1600, 12, 0, 31, 0, 0, 0, 0},   // before 1601
  };
  for (const SYSTEMTIME& st : bad) {
    SetLastError(0);
    EXPECT_FALSE(SetLocalTime(&st)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  SetLastError(0);
  EXPECT_FALSE(SetLocalTime(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  const SYSTEMTIME valid = {2024, 5, 5, 17, 13, 45, 30, 250};
  w32::FailNext("SetLocalTime", ERROR_PRIVILEGE_NOT_HELD);
  EXPECT_FALSE(SetLocalTime(&valid));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
}
#endif

#if defined(NORVANE_W32_STANDIN)  // the host's zone rules (TZ) and the fault seam
struct ZONECASE {
  const char* rules;
  LONG bias;
  LONG daylight_bias;
  SYSTEMTIME daylight_date;  // change to daylight time, in standard time
  SYSTEMTIME standard_date;  // change back, in daylight time
  const char16_t* standard_name;
  const char16_t* daylight_name;
};

// Minutes west of UTC in force now.
LONG BiasNow() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return static_cast<LONG>(-local.tm_gmtoff / 60);
}

TEST(W32Time, TimeZoneFromTheHostsRules) {
  const ZONECASE cases[] = {
      // Central Europe: last Sunday of March 02:00, last Sunday of October 03:00.
      {"CET-1CEST,M3.5.0,M10.5.0/3", -60, -60, {0, 3, 0, 5, 2, 0, 0, 0}, {0, 10, 0, 5, 3, 0, 0, 0}, u"CET", u"CEST"},
      // Newfoundland, half an hour off the hour: second Sunday of March, first of November.
      {"NST3:30NDT,M3.2.0,M11.1.0", 210, -60, {0, 3, 0, 2, 2, 0, 0, 0}, {0, 11, 0, 1, 2, 0, 0, 0}, u"NST", u"NDT"},
      // Eastern Australia: daylight time spans the turn of the year.
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600, -60, {0, 10, 0, 1, 2, 0, 0, 0}, {0, 4, 0, 1, 3, 0, 0, 0}, u"AEST", u"AEDT"},
      // Ireland's rules: summer time is "standard" and winter time is flagged as daylight
      // time one hour behind it. The larger offset east is daylight time all the same.
      {"IST-1GMT0,M10.5.0,M3.5.0/1", 0, -60, {0, 3, 0, 5, 1, 0, 0, 0}, {0, 10, 0, 5, 2, 0, 0, 0}, u"GMT", u"IST"},
  };
  for (const ZONECASE& c : cases) {
    ZONE zone(c.rules);
    TIME_ZONE_INFORMATION tz;
    const DWORD id = GetTimeZoneInformation(&tz);
    EXPECT_EQ(id, BiasNow() == c.bias + c.daylight_bias ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD) << c.rules;
    EXPECT_EQ(std::u16string(tz.StandardName), c.standard_name) << c.rules;
    EXPECT_EQ(std::u16string(tz.DaylightName), c.daylight_name) << c.rules;
    EXPECT_EQ(tz.Bias, c.bias) << c.rules;
    EXPECT_EQ(tz.StandardBias, 0) << c.rules;
    EXPECT_EQ(tz.DaylightBias, c.daylight_bias) << c.rules;
    for (auto [got, want] : {std::pair{tz.DaylightDate, c.daylight_date}, std::pair{tz.StandardDate, c.standard_date}}) {
      EXPECT_EQ(got.wYear, 0) << c.rules;
      EXPECT_EQ(got.wMonth, want.wMonth) << c.rules;
      EXPECT_EQ(got.wDayOfWeek, want.wDayOfWeek) << c.rules;
      EXPECT_EQ(got.wDay, want.wDay) << c.rules;
      EXPECT_EQ(got.wHour, want.wHour) << c.rules;
      EXPECT_EQ(got.wMinute, want.wMinute) << c.rules;
    }
  }
}

TEST(W32Time, ZoneWithoutDaylightTimeIsUnknown) {
  for (auto [rules, bias] : {std::pair{"IST-5:30", -330}, std::pair{"UTC0", 0}, std::pair{"<-03>3", 180}}) {
    ZONE zone(rules);
    TIME_ZONE_INFORMATION tz;
    EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_UNKNOWN) << rules;
    EXPECT_EQ(tz.Bias, bias) << rules;
    EXPECT_EQ(tz.StandardBias, 0);
    EXPECT_EQ(tz.DaylightBias, 0);
    EXPECT_EQ(tz.DaylightDate.wMonth, 0);
  }
}

TEST(W32Time, InvalidTimeZoneLeavesTheRecordAlone) {
  TIME_ZONE_INFORMATION tz;
  std::memset(&tz, 0x5A, sizeof tz);
  TIME_ZONE_INFORMATION untouched = tz;
  w32::FailNext("GetTimeZoneInformation", ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_INVALID);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(std::memcmp(&tz, &untouched, sizeof tz), 0);
}
#endif

struct SYSTEMTIMECASE {
  ULONGLONG ticks;
  SYSTEMTIME want;
};

TEST(W32Time, FileTimeToSystemTimeCountsFrom1601) {
  const SYSTEMTIMECASE cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},                                 // a Monday
      {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},             // Thursday
      {133604271302500000ull, {2024, 5, 5, 17, 13, 45, 30, 250}},       // Friday
      {133604271302509999ull, {2024, 5, 5, 17, 13, 45, 30, 250}},       // below 1 ms is dropped
      {0x7FFFFFFFFFFFFFFFull, {30828, 9, 4, 14, 2, 48, 5, 477}},        // the last valid file time
  };
  for (const SYSTEMTIMECASE& c : cases) {
    FILETIME ft = Ticks(c.ticks);
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st)) << c.ticks;
    EXPECT_EQ(std::memcmp(&st, &c.want, sizeof st), 0)
        << c.ticks << ": " << st.wYear << "-" << st.wMonth << "-" << st.wDay << " (" << st.wDayOfWeek << ") "
        << st.wHour << ":" << st.wMinute << ":" << st.wSecond << "." << st.wMilliseconds;
  }
  FILETIME too_big = Ticks(0x8000000000000000ull);
  SYSTEMTIME st;
  SetLastError(0);
  EXPECT_FALSE(FileTimeToSystemTime(&too_big, &st));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(W32Time, FileTimeToDosDateTimePacksTheFields) {
  struct {
    ULONGLONG ticks;
    WORD date;
    WORD time;
  } cases[] = {
      {119600064000000000ull, 0x0021, 0x0000},  // 1980-01-01 00:00:00
      {133604271302500000ull, 0x58B1, 0x6DAF},  // 2024-05-17 13:45:30
      {133604271312500000ull, 0x58B1, 0x6DAF},  // 13:45:31: two-second steps round down
      {159992927990000000ull, 0xFF9F, 0xBF7D},  // 2107-12-31 23:59:58, the last DOS time
  };
  for (const auto& c : cases) {
    FILETIME ft = Ticks(c.ticks);
    WORD date = 0, time = 0;
    ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &time)) << c.ticks;
    EXPECT_EQ(date, c.date) << c.ticks;
    EXPECT_EQ(time, c.time) << c.ticks;
  }
  // Microsoft documents that the conversion fails outside 1980-2107.
  if (testsupport::RunningUnderWine()) GTEST_SKIP() << "Wine converts file times outside the DOS range";
  for (ULONGLONG outside : {119600064000000000ull - 1, 159992927990000000ull + 10000000ull}) {
    FILETIME ft = Ticks(outside);
    WORD date = 7, time = 7;
    SetLastError(0);
    EXPECT_FALSE(FileTimeToDosDateTime(&ft, &date, &time));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(date, 7);
    EXPECT_EQ(time, 7);
  }
}

#if defined(NORVANE_W32_STANDIN)  // the host's zone rules (TZ)
// Windows shifts by the bias in force now, not the one of the file's date; so does the stand-in.
TEST(W32Time, FileTimeToLocalFileTimeUsesTheCurrentBias) {
  for (const char* rules : {"IST-5:30", "NST3:30NDT,M3.2.0,M11.1.0", "AEST-10AEDT,M10.1.0,M4.1.0/3"}) {
    ZONE zone(rules);
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    const LONGLONG shift = static_cast<LONGLONG>(local.tm_gmtoff) * 10000000;
    for (ULONGLONG ticks : {133604271302500000ull, 133504271302500000ull}) {  // May and January
      FILETIME utc = Ticks(ticks), out;
      ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &out)) << rules;
      EXPECT_EQ(static_cast<LONGLONG>(w32::FileTimeToTicks(out)), static_cast<LONGLONG>(ticks) + shift) << rules;
    }
  }
  FILETIME near_start = Ticks(1), out;
  {
    ZONE east("IST-5:30");
    EXPECT_TRUE(FileTimeToLocalFileTime(&near_start, &out));
  }
  ZONE west("NST3:30");
  SetLastError(0);
  EXPECT_FALSE(FileTimeToLocalFileTime(&near_start, &out));  // refused rather than wrapped round
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  w32::FailNext("FileTimeToLocalFileTime", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(FileTimeToLocalFileTime(&near_start, &out));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}
#endif

#if defined(NORVANE_W32_STANDIN)  // host folders, modes and times, the search object
class W32FindFile : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::Spit(dir.File("a.txt"), "hello"));
    ASSERT_TRUE(testsupport::Spit(dir.File("b.txt"), ""));
    ASSERT_TRUE(testsupport::Spit(dir.File("c.log"), "xy"));
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
    SetWriteTime(dir.File("a.txt"), 1715953530, 250000000);  // 2024-05-17 13:45:30.25 UTC
  }
  std::u16string W(const std::string& name) { return Wide(dir.File(name)); }

  testsupport::TempDir dir;
};

TEST_F(W32FindFile, FindsOneFileWithItsTimesAndSize) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(W("a.txt").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(NameOf(data), u"a.txt");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(w32::FileTimeToTicks(data.ftLastWriteTime), 133604271302500000ull);
  EXPECT_TRUE(FindClose(h));
  SetLastError(0);
  EXPECT_FALSE(FindClose(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // Backslashes separate as slashes do; a folder carries its attribute.
  std::u16string backslashed = W("sub");
  for (char16_t& c : backslashed) if (c == u'/') c = u'\\';
  h = FindFirstFileW(backslashed.c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(NameOf(data), u"sub");
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(FindClose(h));

  ASSERT_EQ(chmod(dir.File("b.txt").c_str(), 0444), 0);
  h = FindFirstFileW(W("b.txt").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(FindClose(h));
}

TEST_F(W32FindFile, MissingEntriesAndFaults) {
  struct {
    std::string name;
    DWORD error;
  } cases[] = {
      {"missing.txt", ERROR_FILE_NOT_FOUND},
      {"nodir/a.txt", ERROR_PATH_NOT_FOUND},
      {"a.txt/x", ERROR_PATH_NOT_FOUND},  // a file used as a folder
      {"*.none", ERROR_FILE_NOT_FOUND},
      {"nodir/*", ERROR_PATH_NOT_FOUND},
      {"sub/", ERROR_FILE_NOT_FOUND},     // a trailing separator names no entry
  };
  for (const auto& c : cases) {
    WIN32_FIND_DATAW data;
    SetLastError(0);
    EXPECT_EQ(FindFirstFileW(W(c.name).c_str(), &data), INVALID_HANDLE_VALUE) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  WIN32_FIND_DATAW data;
  w32::FailNext("FindFirstFileW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(FindFirstFileW(W("a.txt").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SetLastError(0);
  EXPECT_EQ(FindFirstFileW(nullptr, &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A wildcard search lists a folder: the first entry comes from FindFirstFileW, the rest from
// the search object behind the handle, which is what a FindNextFileW hands out.
TEST_F(W32FindFile, WildcardsListTheMatchingEntries) {
  struct {
    std::string pattern;
    std::set<std::u16string> want;
  } cases[] = {
      {"*.txt", {u"a.txt", u"b.txt"}},
      {"?.log", {u"c.log"}},
      {"*.*", {u".", u"..", u"a.txt", u"b.txt", u"c.log", u"sub"}},
      {"*", {u".", u"..", u"a.txt", u"b.txt", u"c.log", u"sub"}},
      {"s*b", {u"sub"}},
      {"A.TXT", {}},  // the host's names are case-sensitive, unlike Windows'
  };
  for (const auto& c : cases) {
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(W(c.pattern).c_str(), &data);
    std::set<std::u16string> got;
    if (h != INVALID_HANDLE_VALUE) {
      got.insert(NameOf(data));
      auto search = w32::HandleAs<w32::FINDSEARCH>(h);
      ASSERT_NE(search, nullptr);
      while (search->Next(&data)) {
        EXPECT_TRUE(got.insert(NameOf(data)).second) << "twice: " << c.pattern;
      }
      EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
      EXPECT_TRUE(FindClose(h));
    }
    EXPECT_EQ(got, c.want) << c.pattern;
  }
}
#endif
