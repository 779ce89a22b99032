// XWINDOWSDATETIME: local time, clock setting, file times and time zone through the platform.
#include "xwindowsdatetime.h"

#include "xstring.h"
#include "xwindowsplatform.h"

namespace {

/// The last-write time of the entry `path` names, shifted to local time; false when there is
/// no such entry or the shift fails. The search handle is closed in every case.
bool XWINDOWSDATETIME_LocalWriteTime(const XSTRING& path, FILETIME* local) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(WinText(path.Get()), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  const bool ok = FileTimeToLocalFileTime(&data.ftLastWriteTime, local) != FALSE;
  FindClose(search);
  return ok;
}

}  // namespace

XWINDOWSDATETIME::XWINDOWSDATETIME() {
  Clean();
  Read();
}

XWINDOWSDATETIME::~XWINDOWSDATETIME() { Clean(); }

bool XWINDOWSDATETIME::Read() { return Read(this); }

bool XWINDOWSDATETIME::Write() { return Write(this); }

bool XWINDOWSDATETIME::Read(XDATETIME* datetime) {
  if (!datetime) return false;
  SYSTEMTIME st;
  GetLocalTime(&st);
  datetime->SetYear(st.wYear);
  datetime->SetMonth(st.wMonth);
  datetime->SetDay(st.wDay);
  datetime->SetHours(st.wHour);
  datetime->SetMinutes(st.wMinute);
  datetime->SetSeconds(st.wSecond);
  datetime->SetMilliSeconds(st.wMilliseconds);
  return true;
}

bool XWINDOWSDATETIME::Write(XDATETIME* datetime) {
  if (!datetime) return false;
  SYSTEMTIME st = {};  // the day of the week is left 0: the platform works it out
  st.wYear = static_cast<WORD>(datetime->GetYear());
  st.wMonth = static_cast<WORD>(datetime->GetMonth());
  st.wDay = static_cast<WORD>(datetime->GetDay());
  st.wHour = static_cast<WORD>(datetime->GetHours());
  st.wMinute = static_cast<WORD>(datetime->GetMinutes());
  st.wSecond = static_cast<WORD>(datetime->GetSeconds());
  st.wMilliseconds = static_cast<WORD>(datetime->GetMilliSeconds());
  return SetLocalTime(&st) != FALSE;
}

bool XWINDOWSDATETIME::GetFileDosDateTime(const XSTRING& path, XWORD& dostime, XWORD& dosdate) {
  FILETIME local;
  if (!XWINDOWSDATETIME_LocalWriteTime(path, &local)) return false;
  // A time the DOS format cannot hold (before 1980, after 2107) is a failure, not two
  // words of garbage.
  WORD date = 0, time = 0;
  if (!FileTimeToDosDateTime(&local, &date, &time)) return false;
  dostime = time;
  dosdate = date;
  return true;
}

bool XWINDOWSDATETIME::GetFileDateTime(const XSTRING& path) {
  FILETIME local;
  if (!XWINDOWSDATETIME_LocalWriteTime(path, &local)) return false;
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&local, &st)) return false;
  SetYear(st.wYear);
  SetMonth(st.wMonth);
  SetDay(st.wDay);
  SetHours(st.wHour);
  SetMinutes(st.wMinute);
  SetSeconds(st.wSecond);
  SetMilliSeconds(st.wMilliseconds);
  return true;
}

int XWINDOWSDATETIME::GetMeridianDifference() {
  TIME_ZONE_INFORMATION tz = {};
  // When the call fails it fills nothing: there is no bias to report.
  if (GetTimeZoneInformation(&tz) == TIME_ZONE_ID_INVALID) return 0;
  const float hours = static_cast<float>(-(static_cast<double>(tz.Bias) / 60.0));
  return static_cast<int>(hours);  // truncated towards zero: whole hours only
}

bool XWINDOWSDATETIME::GetDaylightBias(int* seconds) {
  TIME_ZONE_INFORMATION tz = {};
  switch (GetTimeZoneInformation(&tz)) {
    case TIME_ZONE_ID_DAYLIGHT:
      if (seconds) *seconds = tz.DaylightBias * 60;
      return true;
    case TIME_ZONE_ID_STANDARD:
      if (seconds) *seconds = tz.StandardBias * 60;
      return false;
    default:
      // TIME_ZONE_ID_INVALID fills no field, so there is nothing to hand out; unknown zones
      // have no daylight time.
      return false;
  }
}
