// XWINDOWSTHREAD: the Windows kind of XTHREAD, on a platform thread.
#pragma once

#include "xthread.h"
#include "xwindowsplatform.h"

/// An XTHREAD whose rounds run on a platform thread created by Ini. The object never goes,
/// and never starts a second routine, while a previous routine can still touch it: the
/// destructor and Ini wait for the platform thread to finish first.
class XWINDOWSTHREAD : public XTHREAD {
 public:
  XWINDOWSTHREAD(XBYTE groupid, const XCHAR* name, XTHREADFUNCTION function, void* param);
  ~XWINDOWSTHREAD() override;

  bool Ini(bool run = true) override;
  /// Sleep(milliseconds), or Sleep(1) for 0.
  bool Wait(XDWORD milliseconds = 10) override;
  /// Asks the routine to finish and waits up to 10 s (GetEndTimeOut); true also when the
  /// wait timed out. When the function is still running then, the platform thread is kept
  /// to be waited for by the destructor or the next Ini.
  bool End() override;

 private:
  static DWORD WINAPI ThreadRoutine(LPVOID parameter);
  /// Waits up to `milliseconds` for the platform thread to finish; true (and the handle
  /// closed) when it has, or when there is none.
  bool JoinPlatformThread(DWORD milliseconds);

  void Clean() { threadhandle = nullptr; }

  HANDLE threadhandle;
};
