// Only the stand-in's side of its fault seam: how its operations ask whether a test made them fail.
#pragma once

#include "w32types.h"

namespace w32 {

/// Called by stand-in operations on entry: true when this call must fail; the error
/// code to report is written to `error`.
bool ShouldFail(const char* operation, DWORD* error);
/// The same for an operation that reports through the last error: true when this call must
/// fail, the last error then being the injected code.
bool InjectedFault(const char* operation);
/// The same for a C library call of Windows, which reports through errno: true when this
/// call must fail, errno then being the one the library leaves for the injected code.
bool CrtFault(const char* operation);

}  // namespace w32
