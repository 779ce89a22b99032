// XWINDOWSFACTORY: the Windows kind of the platform factory.
#pragma once

#include "xfactory.h"

/// Creates the Windows kind of every platform object. Every Delete gives false for null and
/// otherwise deletes through the virtual destructor; DeleteThread ignores its group id and
/// gives true also for null.
class XWINDOWSFACTORY : public XFACTORY {
 public:
  XWINDOWSFACTORY() { Clean(); }
  ~XWINDOWSFACTORY() override { Clean(); }

  XTIMER* CreateTimer() override;
  bool DeleteTimer(XTIMER* timer) override;
  XDATETIME* CreateDateTime() override;
  bool DeleteDateTime(XDATETIME* datetime) override;
  XRAND* CreateRand() override;
  bool DeleteRand(XRAND* rand) override;
  XFILE* CreateFile() override;
  bool DeleteFile(XFILE* file) override;
  XDIR* CreateDir() override;
  bool DeleteDir(XDIR* dir) override;
  XCONSOLE* CreateConsole() override;
  bool DeleteConsole(XCONSOLE* console) override;
  XMUTEX* CreateMutex() override;
  bool DeleteMutex(XMUTEX* mutex) override;
  XTHREAD* CreateThread(XBYTE groupid, const XCHAR* name, XTHREADFUNCTION function, void* param) override;
  bool DeleteThread(XBYTE groupid, XTHREAD* thread) override;
  XSHAREDMEMORY* CreateSharedMemory() override;
  bool DeleteSharedMemory(XSHAREDMEMORY* sharedmemory) override;

 private:
  void Clean() {}
};
