// Only the stand-in's threads: creation, priorities, exit codes; a thread handle is signalled when its routine returns.
#pragma once

#include "w32types.h"

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define STILL_ACTIVE 259u

/// Starts `routine(parameter)` on a new thread and returns its handle. Security attributes
/// are ignored; a stack size of 0 is the host's default, others are rounded up to the
/// host's minimum. Creation flags are not supported (ERROR_NOT_SUPPORTED for any but 0).
/// Closing the handle does not stop the thread; WaitForSingleObject on it returns
/// WAIT_OBJECT_0 once the routine has returned.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stacksize, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD creationflags, LPDWORD threadid);
/// Sets one of the THREAD_PRIORITY_* levels. The host gets a nice value relative to the
/// process (never a real-time policy); raising it above the process's needs the right to,
/// and without it the host's priority stays while the level is still recorded.
BOOL SetThreadPriority(HANDLE thread, int priority);
/// The level last set (THREAD_PRIORITY_NORMAL at creation); THREAD_PRIORITY_ERROR_RETURN
/// for a handle that is not a thread.
int GetThreadPriority(HANDLE thread);
/// STILL_ACTIVE while the routine runs, then what it returned.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitcode);
