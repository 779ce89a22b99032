// Only the Win32 local-time, time-zone, file-time and file-search operations, declared for POSIX.
#pragma once

#include <memory>
#include <string>

#include "w32kernel.h"
#include "w32types.h"

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

#ifndef ERROR_PRIVILEGE_NOT_HELD
#define ERROR_PRIVILEGE_NOT_HELD 1314u
#endif

#ifndef FILE_ATTRIBUTE_READONLY
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#endif
#ifndef FILE_ATTRIBUTE_DIRECTORY
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#endif
#ifndef FILE_ATTRIBUTE_NORMAL
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#endif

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

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

/// The host's local time; the fault seam has no hold on it (it cannot fail on Windows either).
void GetLocalTime(LPSYSTEMTIME time);
/// Sets the host clock. Refused with ERROR_INVALID_PARAMETER for an impossible date and with
/// ERROR_PRIVILEGE_NOT_HELD when the process may not set the clock.
BOOL SetLocalTime(const SYSTEMTIME* time);
/// Fills the record from the host's zone rules for the current year and returns
/// TIME_ZONE_ID_STANDARD or TIME_ZONE_ID_DAYLIGHT by what is in force now; a zone without
/// daylight time gives TIME_ZONE_ID_UNKNOWN. TIME_ZONE_ID_INVALID leaves the record untouched.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION information);

/// Starts a search for the entries that match `name`: a path whose last component may hold the
/// wildcards '*' and '?'. Both '\' and '/' separate components. Returns a search handle and the
/// first entry, or INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (nothing matches) or
/// ERROR_PATH_NOT_FOUND (the directory does not exist).
HANDLE FindFirstFileW(LPCWSTR name, LPWIN32_FIND_DATAW data);
/// The next entry of a search started by FindFirstFileW; FALSE with ERROR_NO_MORE_FILES after
/// the last one (the search stays open until FindClose), ERROR_INVALID_HANDLE for any other handle.
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data);
/// Ends a search started by FindFirstFileW; ERROR_INVALID_HANDLE for any other handle.
BOOL FindClose(HANDLE search);

/// Shifts a UTC file time by the zone's current bias, daylight time included (as Windows does:
/// not by the bias in force at that date).
BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time);
/// Calendar fields of a file time; ERROR_INVALID_PARAMETER from 0x8000000000000000 on.
BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time);
/// The MS-DOS date (day, month, years since 1980) and time (two-second steps) of a file time;
/// ERROR_INVALID_PARAMETER outside 1980 to 2107.
BOOL FileTimeToDosDateTime(const FILETIME* file_time, WORD* fat_date, WORD* fat_time);

namespace w32 {

/// One search started by FindFirstFileW, kept behind its handle. Next gives the entries one at
/// a time, so FindNextFileW is `HandleAs<FINDSEARCH>(handle)->Next(data)` with its last error.
class FINDSEARCH : public KOBJECT {
 public:
  virtual ~FINDSEARCH() = default;
  /// Fills `data` with the next matching entry; false (last error ERROR_NO_MORE_FILES) at the end.
  virtual bool Next(LPWIN32_FIND_DATAW data) = 0;
};

/// A file time as one 64-bit count, and back.
ULONGLONG FileTimeToTicks(const FILETIME& time);
FILETIME TicksToFileTime(ULONGLONG ticks);

/// A host name or path as UTF-16 text; a byte that is no UTF-8 travels as U+DC80 to U+DCFF
/// (see w32::FromHostPath).
std::u16string FromHostName(const std::string& name);

}  // namespace w32
