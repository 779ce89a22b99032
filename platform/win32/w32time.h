// Only the Win32 local-time, time-zone and file-time operations, declared for POSIX.
#pragma once

#include <memory>
#include <string>
#include <time.h>

#include "w32kernel.h"
#include "w32types.h"

#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

/// 100-nanosecond intervals since 1 January 1601 (UTC, or local time after
/// FileTimeToLocalFileTime), split into two 32-bit halves.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

/// Bias fields are minutes, with UTC = local time + Bias (+ StandardBias or DaylightBias).
/// StandardDate and DaylightDate give the change-over in the "day in month" form:
/// wYear 0, wMonth, wDayOfWeek, wDay = occurrence 1-4 of that weekday or 5 for the last,
/// wHour/wMinute in the local time in force just before the change.
typedef struct _TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
} TIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

/// The host's local time; the fault seam has no hold on it (it cannot fail on Windows either).
void GetLocalTime(LPSYSTEMTIME time);
/// Sets the host clock. Refused with ERROR_INVALID_PARAMETER for an impossible date and with
/// ERROR_PRIVILEGE_NOT_HELD when the process may not set the clock.
BOOL SetLocalTime(const SYSTEMTIME* time);
/// Fills the record from the host's zone rules for the current year and returns
/// TIME_ZONE_ID_STANDARD or TIME_ZONE_ID_DAYLIGHT by what is in force now; a zone without
/// daylight time gives TIME_ZONE_ID_UNKNOWN. TIME_ZONE_ID_INVALID leaves the record untouched.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION information);

/// Shifts a UTC file time by the zone's current bias, daylight time included (as Windows does:
/// not by the bias in force at that date).
BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time);
/// Calendar fields of a file time; ERROR_INVALID_PARAMETER from 0x8000000000000000 on.
BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time);
/// The MS-DOS date (day, month, years since 1980) and time (two-second steps) of a file time;
/// ERROR_INVALID_PARAMETER outside 1980 to 2107.
BOOL FileTimeToDosDateTime(const FILETIME* file_time, WORD* fat_date, WORD* fat_time);

namespace w32 {

/// A file time as one 64-bit count, and back.
ULONGLONG FileTimeToTicks(const FILETIME& time);
FILETIME TicksToFileTime(ULONGLONG ticks);
/// The file time of a host time stamp; the earliest file time for one before 1601.
ULONGLONG TicksFromTimespec(const struct timespec& ts);

/// A host name or path as UTF-16 text; a byte that is no UTF-8 travels as U+DC80 to U+DCFF
/// (see w32::FromHostPath).
std::u16string FromHostName(const std::string& name);

}  // namespace w32
