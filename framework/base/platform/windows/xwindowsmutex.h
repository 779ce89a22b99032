// XWINDOWSMUTEX: the Windows kind of XMUTEX, on an unnamed platform mutex.
#pragma once

#include "xmutex.h"
#include "xwindowsplatform.h"

/// Re-entrant lock on a platform mutex that belongs to the thread that locked it. When the
/// platform mutex cannot be created the object exists and every Lock and UnLock is false.
class XWINDOWSMUTEX : public XMUTEX {
 public:
  XWINDOWSMUTEX();
  ~XWINDOWSMUTEX() override;

  bool Lock() override;
  bool UnLock() override;

 private:
  void Clean() { mutexhandle = nullptr; }

  HANDLE mutexhandle;
};
