// XWINDOWSMUTEX: the Windows kind of XMUTEX, on an unnamed platform mutex.
#pragma once

#include "xmutex.h"
#include "xwindowsplatform.h"

/// Re-entrant lock on a platform mutex that belongs to the thread that locked it. When the
/// platform mutex cannot be created the object exists and every Lock and UnLock is false. A
/// Lock that finds the mutex abandoned by a thread that ended holding it takes it over and
/// succeeds.
class XWINDOWSMUTEX : public XMUTEX {
 public:
  XWINDOWSMUTEX();
  ~XWINDOWSMUTEX() override;

  bool Lock() override;
  bool UnLock() override;

 protected:
  /// The platform mutex, null when it could not be created.
  HANDLE mutexhandle;

 private:
  void Clean() { mutexhandle = nullptr; }
};
