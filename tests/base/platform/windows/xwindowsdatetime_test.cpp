// XWINDOWSDATETIME: local time, clock setting refused, file times and the time zone, through the stand-in.
#include "xwindowsdatetime.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "norvane_win32.h"
#include "w32testseams.h"
#include "testsupport.h"
#include "xfactory.h"
#include "xstring.h"

namespace {

// Switches the process's zone for one test; POSIX rule texts need no zone database.
class ZONE {
 public:
  explicit ZONE(const std::string& rules) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", rules.c_str(), 1);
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

int DayOfYearNow() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return local.tm_yday;
}

// Daylight time (one hour ahead) in force now, or not in force now.
std::string ZoneWithDaylightNow() { return "XST-2XDT,J1/0,J365/23"; }
std::string ZoneWithStandardNow() {
  return DayOfYearNow() < 180 ? "XST-2XDT,J250,J300" : "XST-2XDT,J30,J80";
}
// The same with rules that flag the time one hour further west as daylight time (as
// Ireland's do for its winter): the host's flag is set now, or not set now.
std::string ZoneFlaggedWestNow() { return "XST-2XDT-1,J1/0,J365/23"; }
std::string ZoneNotFlaggedNow() {
  return DayOfYearNow() < 180 ? "XST-2XDT-1,J250,J300" : "XST-2XDT-1,J30,J80";
}

XSTRING PathText(const std::string& path) { return XSTRING(path.c_str()); }

void MakeFile(const std::string& path, time_t write_time) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct timespec times[2] = {{write_time, 0}, {write_time, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void SetFields(XDATETIME& d, int y, int mo, int da, int h, int mi, int s, int ms) {
  d.SetYear(y);
  d.SetMonth(mo);
  d.SetDay(da);
  d.SetHours(h);
  d.SetMinutes(mi);
  d.SetSeconds(s);
  d.SetMilliSeconds(ms);
}

bool SameFields(XDATETIME& d, int y, int mo, int da, int h, int mi, int s, int ms) {
  return d.GetYear() == y && d.GetMonth() == mo && d.GetDay() == da && d.GetHours() == h && d.GetMinutes() == mi &&
         d.GetSeconds() == s && d.GetMilliSeconds() == ms;
}

}  // namespace

TEST(XWindowsDateTime, NewObjectHoldsTheLocalTime) {
  ZONE zone("IST-5:30");
  // The bounds come from the clock the reading takes, not from time(): that one may run a
  // few milliseconds behind it and still show the old second when the reading shows the new.
  auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec;
  };
  const time_t before = now();
  XDATETIME* d = XFACTORY::GetInstance()->CreateDateTime();
  ASSERT_NE(d, nullptr);
  XDATETIME other;
  ASSERT_TRUE(static_cast<XWINDOWSDATETIME*>(d)->Read(&other));
  const time_t after = now();
  for (XDATETIME* x : {d, &other}) {
    bool matched = false;
    for (time_t t = before; t <= after && !matched; t++) {
      struct tm l;
      localtime_r(&t, &l);
      matched = x->GetYear() == l.tm_year + 1900 && x->GetMonth() == l.tm_mon + 1 && x->GetDay() == l.tm_mday &&
                x->GetHours() == l.tm_hour && x->GetMinutes() == l.tm_min && x->GetSeconds() == l.tm_sec;
    }
    EXPECT_TRUE(matched);
    EXPECT_GE(x->GetMilliSeconds(), 0);
    EXPECT_LT(x->GetMilliSeconds(), 1000);
  }
  EXPECT_FALSE(static_cast<XWINDOWSDATETIME*>(d)->Read(nullptr));
  EXPECT_TRUE(XFACTORY::GetInstance()->DeleteDateTime(d));
  EXPECT_FALSE(XFACTORY::GetInstance()->DeleteDateTime(nullptr));
}

// The host clock is never changed here: only refused writes are tried.
TEST(XWindowsDateTime, RefusedClockChangeIsFalse) {
  XWINDOWSDATETIME d;
  SetFields(d, 2024, 13, 1, 0, 0, 0, 0);  // no month 13
  EXPECT_FALSE(d.Write());
  SetFields(d, 2024, 5, 17, 13, 45, 30, 250);
  w32::FailNext("SetLocalTime", ERROR_PRIVILEGE_NOT_HELD);
  EXPECT_FALSE(d.Write());
  EXPECT_TRUE(SameFields(d, 2024, 5, 17, 13, 45, 30, 250));
  EXPECT_FALSE(d.Write(nullptr));
}

TEST(XWindowsDateTime, FileTimesInLocalTime) {
  ZONE zone("IST-5:30");
  testsupport::TempDir dir;
  MakeFile(dir.File("page.rtf"), 1715953531);  // 2024-05-17 13:45:31 UTC = 19:15:31 in the zone
  XWINDOWSDATETIME d;
  ASSERT_TRUE(d.GetFileDateTime(PathText(dir.File("page.rtf"))));
  EXPECT_TRUE(SameFields(d, 2024, 5, 17, 19, 15, 31, 0));

  XWORD dostime = 0, dosdate = 0;
  ASSERT_TRUE(d.GetFileDosDateTime(PathText(dir.File("page.rtf")), dostime, dosdate));
  EXPECT_EQ(dostime, (19 << 11) | (15 << 5) | 15);  // seconds in two-second steps
  EXPECT_EQ(dosdate, (44 << 9) | (5 << 5) | 17);
}

TEST(XWindowsDateTime, MissingOrUnrepresentableFileLeavesEverythingAlone) {
  testsupport::TempDir dir;
  XWINDOWSDATETIME d;
  SetFields(d, 1999, 12, 31, 23, 59, 59, 999);
  XWORD dostime = 7, dosdate = 8;
  EXPECT_FALSE(d.GetFileDateTime(PathText(dir.File("none.rtf"))));
  EXPECT_FALSE(d.GetFileDosDateTime(PathText(dir.File("none.rtf")), dostime, dosdate));
  EXPECT_TRUE(SameFields(d, 1999, 12, 31, 23, 59, 59, 999));

  // 1975 has no MS-DOS form: failure, not two words of garbage.
  ZONE zone("UTC0");
  MakeFile(dir.File("old.txt"), 157766400);
  EXPECT_FALSE(d.GetFileDosDateTime(PathText(dir.File("old.txt")), dostime, dosdate));
  EXPECT_EQ(dostime, 7);
  EXPECT_EQ(dosdate, 8);
  ASSERT_TRUE(d.GetFileDateTime(PathText(dir.File("old.txt"))));
  EXPECT_TRUE(SameFields(d, 1975, 1, 1, 0, 0, 0, 0));
}

TEST(XWindowsDateTime, MeridianDifferenceInWholeHours) {
  const struct { std::string rules; int hours; } cases[] = {
      {"UTC0", 0},
      {"IST-5:30", 5},                      // UTC+5:30
      {"<-0330>3:30", -3},                  // UTC-3:30
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1},    // daylight time does not count
      {"NST3:30NDT,M3.2.0,M11.1.0", -3},
      {"<+1245>-12:45", 12},
      {"IST-1GMT0,M10.5.0,M3.5.0/1", 0},    // Ireland: winter time is flagged as daylight
      {ZoneFlaggedWestNow(), 1},            // flagged now, one hour behind: standard time
      {ZoneNotFlaggedNow(), 1},
  };
  XWINDOWSDATETIME d;
  for (const auto& c : cases) {
    ZONE zone(c.rules);
    EXPECT_EQ(d.GetMeridianDifference(), c.hours) << c.rules;
  }
  ZONE zone("IST-5:30");
  w32::FailNext("GetTimeZoneInformation", ERROR_ACCESS_DENIED);
  EXPECT_EQ(d.GetMeridianDifference(), 0);  // nothing was filled: no bias to report
}

TEST(XWindowsDateTime, DaylightBiasByZoneState) {
  XWINDOWSDATETIME d;
  int seconds = 77;
  {
    ZONE zone(ZoneWithDaylightNow());
    EXPECT_TRUE(d.GetDaylightBias(&seconds));
    EXPECT_EQ(seconds, -3600);
    EXPECT_TRUE(d.GetDaylightBias(nullptr));
  }
  {
    ZONE zone(ZoneWithStandardNow());
    seconds = 77;
    EXPECT_FALSE(d.GetDaylightBias(&seconds));
    EXPECT_EQ(seconds, 0);  // the standard bias
  }
  {
    // Flagged as daylight time by the host, but the smaller offset east: standard time.
    ZONE zone(ZoneFlaggedWestNow());
    seconds = 77;
    EXPECT_FALSE(d.GetDaylightBias(&seconds));
    EXPECT_EQ(seconds, 0);
  }
  {
    ZONE zone(ZoneNotFlaggedNow());  // the larger offset east is in force: daylight time
    seconds = 77;
    EXPECT_TRUE(d.GetDaylightBias(&seconds));
    EXPECT_EQ(seconds, -3600);
  }
  {
    ZONE zone("IST-5:30");  // no daylight time at all
    seconds = 77;
    EXPECT_FALSE(d.GetDaylightBias(&seconds));
    EXPECT_EQ(seconds, 77);
  }
  {
    ZONE zone(ZoneWithDaylightNow());
    w32::FailNext("GetTimeZoneInformation", ERROR_ACCESS_DENIED);
    seconds = 77;
    EXPECT_FALSE(d.GetDaylightBias(&seconds));
    EXPECT_EQ(seconds, 77);  // a failed call filled no field to hand out
  }
}
