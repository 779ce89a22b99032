// XFACTORY: the process-wide platform factory that creates and deletes every platform object.
#pragma once

#include "xbase.h"
#include "xinstance.h"

class XTIMER;
class XDATETIME;
class XRAND;
class XFILE;
class XDIR;
class XCONSOLE;
class XMUTEX;
class XTHREAD;
class XSHAREDMEMORY;

/// The function a thread calls once per round, with the parameter given at its creation.
typedef void (*XTHREADFUNCTION)(void* param);

/// The platform factory. The base does nothing: every Create gives null, every Delete false
/// (and deletes nothing). A platform kind installed at start-up overrides the slots; what a
/// factory creates is deleted through the same factory's matching Delete.
class XFACTORY : public XPROCESSINSTANCE<XFACTORY> {
 public:
  XFACTORY();
  virtual ~XFACTORY();


  virtual XTIMER* CreateTimer();
  virtual bool DeleteTimer(XTIMER* timer);
  virtual XDATETIME* CreateDateTime();
  virtual bool DeleteDateTime(XDATETIME* datetime);
  virtual XRAND* CreateRand();
  virtual bool DeleteRand(XRAND* rand);
  virtual XFILE* CreateFile();
  virtual bool DeleteFile(XFILE* file);
  virtual XDIR* CreateDir();
  virtual bool DeleteDir(XDIR* dir);
  virtual XCONSOLE* CreateConsole();
  virtual bool DeleteConsole(XCONSOLE* console);
  virtual XMUTEX* CreateMutex();
  virtual bool DeleteMutex(XMUTEX* mutex);
  /// A new thread object in status none; the name is copied.
  virtual XTHREAD* CreateThread(XBYTE groupid, const XCHAR* name, XTHREADFUNCTION function, void* param);
  virtual bool DeleteThread(XBYTE groupid, XTHREAD* thread);
  virtual XSHAREDMEMORY* CreateSharedMemory();
  virtual bool DeleteSharedMemory(XSHAREDMEMORY* sharedmemory);

  /// Reserved slots: null in the base; no kind overrides or calls them.
  virtual void* Reserved1();
  virtual void* Reserved2();

  XFACTORY(const XFACTORY&) = delete;
  XFACTORY& operator=(const XFACTORY&) = delete;

 private:
  void Clean() {}

};
