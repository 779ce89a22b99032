// XWINDOWSMUTEX: Lock waits on the platform mutex without a time-out; UnLock releases it.
#include "xwindowsmutex.h"

XWINDOWSMUTEX::XWINDOWSMUTEX() {
  Clean();
  mutexhandle = CreateMutexW(nullptr, FALSE, nullptr);
}

XWINDOWSMUTEX::~XWINDOWSMUTEX() {
  if (mutexhandle) CloseHandle(mutexhandle);
  Clean();
}

bool XWINDOWSMUTEX::Lock() {
  if (!mutexhandle) return false;
  DWORD result = WaitForSingleObject(mutexhandle, INFINITE);
  // WAIT_ABANDONED: the last holder ended without unlocking, and this thread now owns the
  // mutex all the same. It keeps it and the lock succeeds: the caller's critical section
  // stays exclusive, and the caller's UnLock gives the mutex back as after any other Lock.
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return false;
  locked = true;
  return true;
}

bool XWINDOWSMUTEX::UnLock() {
  if (!mutexhandle) return false;
  if (!ReleaseMutex(mutexhandle)) return false;
  locked = false;
  return true;
}
