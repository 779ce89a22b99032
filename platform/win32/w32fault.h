// Only the stand-in's fault seam: tests make a chosen operation fail with a chosen error.
#pragma once

#include "w32types.h"

namespace w32 {

/// Makes the named operation (its Win32 name, for example "recvfrom" or "ReadFile") fail
/// once with the given error code, after `skip` calls of it have succeeded.
void FailNext(const char* operation, DWORD error, int skip = 0);
/// Removes every pending fault.
void ClearFaults();
/// Called by stand-in operations on entry: true when this call must fail; the error
/// code to report is written to `error`.
bool ShouldFail(const char* operation, DWORD* error);

}  // namespace w32
