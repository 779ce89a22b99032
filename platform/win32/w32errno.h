// Only the stand-in's tables between a host errno and the Win32 error a call reports.
#pragma once

#include <string>

#include "w32types.h"

namespace w32 {

/// The Win32 error of a failed host call, as the Win32 calls commonly report it. A call whose
/// documented result differs for one value says so where it maps it.
DWORD ErrorFromErrno(int error);
/// The same for a call on `path`: a missing entry is ERROR_FILE_NOT_FOUND when its folder
/// exists, else ERROR_PATH_NOT_FOUND, as Windows tells them apart.
DWORD ErrorFromErrno(int error, const std::string& path);
/// The other way: the errno a C library call of Windows leaves for a Win32 error (an
/// injected fault's), EIO for an error it has no errno of its own for.
int ErrnoFromError(DWORD error);

}  // namespace w32
