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
  if (WaitForSingleObject(mutexhandle, INFINITE) != WAIT_OBJECT_0) return false;
  locked = true;
  return true;
}

bool XWINDOWSMUTEX::UnLock() {
  if (!mutexhandle) return false;
  if (!ReleaseMutex(mutexhandle)) return false;
  locked = false;
  return true;
}
