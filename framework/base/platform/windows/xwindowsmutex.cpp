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
  if (result == WAIT_ABANDONED) {
    // The last holder ended without unlocking and this thread now owns the mutex. Lock
    // reports failure, so nobody would unlock it and every other thread would wait for
    // ever: give it back.
    ReleaseMutex(mutexhandle);
    return false;
  }
  if (result != WAIT_OBJECT_0) return false;
  locked = true;
  return true;
}

bool XWINDOWSMUTEX::UnLock() {
  if (!mutexhandle) return false;
  if (!ReleaseMutex(mutexhandle)) return false;
  locked = false;
  return true;
}
