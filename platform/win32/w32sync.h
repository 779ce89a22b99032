// Only the stand-in's synchronisation objects: unnamed mutexes (waited for with WaitForSingleObject).
#pragma once

#include "w32types.h"

/// An unnamed mutex that belongs to the thread that waited for it; re-entrant for that
/// thread. A name is not supported (ERROR_NOT_SUPPORTED).
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialowner, LPCWSTR name);
/// Gives up one level of ownership; FALSE with ERROR_NOT_OWNER for a thread that does not own it.
BOOL ReleaseMutex(HANDLE mutex);
