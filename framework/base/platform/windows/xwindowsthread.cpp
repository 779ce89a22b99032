// XWINDOWSTHREAD: the thread routine's rounds, Ini, End and the wait for the platform thread.
#include "xwindowsthread.h"

XWINDOWSTHREAD::XWINDOWSTHREAD(XBYTE groupid, const XCHAR* name, XTHREADFUNCTION function, void* param)
    : XTHREAD(groupid, name, function, param) {
  Clean();
}

XWINDOWSTHREAD::~XWINDOWSTHREAD() {
  End();
  // End gives up after its time-out (10 s) while the function may still run; the routine
  // uses this object until it returns, so the object waits for it before it goes.
  JoinPlatformThread(INFINITE);
  Clean();
}

bool XWINDOWSTHREAD::Ini(bool run) {
  if (threadhandle) {
    // A routine from an earlier Ini may still run (End timed out, or it has not reached its
    // first status test yet): it must be gone before a new one shares this object.
    if (status.load() != XTHREADSTATUS_END) status.store(XTHREADSTATUS_EXIT);
    JoinPlatformThread(INFINITE);
  }

  routinestarted.store(false);
  infunction.store(false);
  status.store(XTHREADSTATUS_STOP);

  threadhandle = ::CreateThread(nullptr, GetStackSize(), ThreadRoutine, this, 0, nullptr);
  if (!threadhandle) return false;

  if (run && !Run(true)) {
    status.store(XTHREADSTATUS_EXIT);
    JoinPlatformThread(INFINITE);
    return false;
  }

  switch (GetPriority()) {
    case XTHREADPRIORITY_LOWEST: SetThreadPriority(threadhandle, THREAD_PRIORITY_LOWEST); break;
    case XTHREADPRIORITY_HIGHEST: SetThreadPriority(threadhandle, THREAD_PRIORITY_HIGHEST); break;
    case XTHREADPRIORITY_TIMECRITICAL: SetThreadPriority(threadhandle, THREAD_PRIORITY_TIME_CRITICAL); break;
    default: break;  // the default, normal and unknown values leave the platform's priority
  }
  return true;
}

bool XWINDOWSTHREAD::Wait(XDWORD milliseconds) {
  Sleep(milliseconds ? milliseconds : 1);
  return true;
}

bool XWINDOWSTHREAD::End() {
  if (status.load() == XTHREADSTATUS_END) {
    JoinPlatformThread(0);
    return false;
  }
  // Without a live platform thread (none made yet, one already waited for, or a routine that
  // returned at once for a null function) nobody would ever report the end: there is
  // nothing to wait for. This is also the case of Run(true) after the end.
  if (!threadhandle || WaitForSingleObject(threadhandle, 0) == WAIT_OBJECT_0) {
    status.store(XTHREADSTATUS_END);
    JoinPlatformThread(0);
    return true;
  }
  status.store(XTHREADSTATUS_EXIT);
  bool ended = WaitToEndMilliSeconds(GetEndTimeOut());
  // Once the status is ended the routine does no more than return, so waiting for the
  // platform thread then is short; after a time-out it is left for later.
  JoinPlatformThread(ended ? INFINITE : 0);
  return true;
}

bool XWINDOWSTHREAD::JoinPlatformThread(DWORD milliseconds) {
  if (!threadhandle) return true;
  while (true) {
    DWORD result = WaitForSingleObject(threadhandle, milliseconds);
    if (result == WAIT_OBJECT_0) break;
    if (result == WAIT_TIMEOUT) return false;
    // The wait itself failed: decide by the exit code, polling while it is still running.
    DWORD code = 0;
    if (!GetExitCodeThread(threadhandle, &code) || code != STILL_ACTIVE) break;
    if (milliseconds != INFINITE) return false;
    Sleep(1);
  }
  CloseHandle(threadhandle);
  threadhandle = nullptr;
  return true;
}

DWORD WINAPI XWINDOWSTHREAD::ThreadRoutine(LPVOID parameter) {
  XWINDOWSTHREAD* thread = static_cast<XWINDOWSTHREAD*>(parameter);
  XTHREADFUNCTION function = thread->GetFunction();
  void* param = thread->GetParam();
  if (!function) return 0;

  thread->MarkRoutineThread();
  thread->routinestarted.store(true);
  while (true) {
    XBYTE current = thread->status.load();
    if (current == XTHREADSTATUS_EXIT || current == XTHREADSTATUS_END) break;

    // The flag goes up before the status is read again, so a controller that stops the
    // thread and then sees the flag down knows no call is under way or about to start.
    bool called = false;
    thread->infunction.store(true);
    if (thread->status.load() == XTHREADSTATUS_RUN) {
      function(param);
      called = true;
    }
    thread->infunction.store(false);

    // A stopped worker sleeps at least 1 ms per round, so one with no wait does not spin.
    XDWORD wait = thread->GetWaitYield();
    if (wait) {
      Sleep(wait);
    } else if (!called) {
      Sleep(1);
    }
  }
  thread->status.store(XTHREADSTATUS_END);
  return 0;
}
