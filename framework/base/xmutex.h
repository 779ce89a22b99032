// XMUTEX: the system's lock, re-entrant for the thread that holds it.
#pragma once

#include <atomic>

#include "xbase.h"

/// The abstract mutex that XFACTORY::CreateMutex makes. The base locks nothing and reports
/// failure. Every kind is re-entrant: the holder may lock again and then unlocks as many
/// times; UnLock by a thread that does not hold it fails. Lock waits without a time-out.
class XMUTEX {
 public:
  XMUTEX() { Clean(); }
  virtual ~XMUTEX() { Clean(); }

  virtual bool Lock() { return false; }
  virtual bool UnLock() { return false; }

  XMUTEX(const XMUTEX&) = delete;
  XMUTEX& operator=(const XMUTEX&) = delete;

 protected:
  /// Set by a successful Lock, cleared by a successful UnLock. Atomic because the next
  /// holder may set it while the thread that just released the mutex clears it.
  std::atomic<bool> locked;

 private:
  void Clean() { locked = false; }
};

/// Holds a mutex for one scope. A null mutex (or one whose Lock fails) is not held, so code
/// that runs before its mutex exists, or after it is gone, goes on unlocked.
class XMUTEXLOCK {
 public:
  explicit XMUTEXLOCK(XMUTEX* mutex) : mutex(mutex && mutex->Lock() ? mutex : nullptr) {}
  ~XMUTEXLOCK() {
    if (mutex) mutex->UnLock();
  }
  XMUTEXLOCK(const XMUTEXLOCK&) = delete;
  XMUTEXLOCK& operator=(const XMUTEXLOCK&) = delete;

 private:
  XMUTEX* mutex;
};
