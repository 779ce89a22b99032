// Only the Win32 file search (FindFirstFileW, FindNextFileW, FindClose), declared for POSIX.
#pragma once

#include "w32kernel.h"
#include "w32time.h"
#include "w32types.h"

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

namespace w32 {

/// One search started by FindFirstFileW, kept behind its handle. Next gives the entries one at
/// a time, so FindNextFileW is `HandleAs<FINDSEARCH>(handle)->Next(data)` with its last error.
class FINDSEARCH : public KOBJECT {
 public:
  virtual ~FINDSEARCH() = default;
  /// Fills `data` with the next matching entry; false (last error ERROR_NO_MORE_FILES) at the end.
  virtual bool Next(LPWIN32_FIND_DATAW data) = 0;
};

}  // namespace w32
