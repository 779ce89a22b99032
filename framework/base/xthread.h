// XTHREAD: worker thread that calls one function in rounds, with a wait between rounds.
#pragma once

#include <atomic>

#include "xbase.h"
#include "xstring.h"

/// The function a thread calls once per round, with the parameter given at its creation.
typedef void (*XTHREADFUNCTION)(void* param);

/// Status of a thread; a byte shared with the worker without a lock (atomic).
enum XTHREADSTATUS : XBYTE {
  XTHREADSTATUS_NONE = 0,  ///< constructed; no platform thread yet
  XTHREADSTATUS_EXIT = 1,  ///< End asks the routine to leave its loop
  XTHREADSTATUS_STOP = 2,  ///< the routine loops without calling the function
  XTHREADSTATUS_RUN = 3,   ///< the function is called every round
  XTHREADSTATUS_END = 4,   ///< the routine has left its loop, or was ended before it started
};

/// Priority the next Ini applies; other values are treated like the default.
enum XTHREADPRIORITY : XBYTE {
  XTHREADPRIORITY_DEFAULT = 0,
  XTHREADPRIORITY_LOWEST = 1,
  XTHREADPRIORITY_NORMAL = 2,
  XTHREADPRIORITY_HIGHEST = 3,
  XTHREADPRIORITY_TIMECRITICAL = 4,
};

/// A worker thread, made and deleted only through XFACTORY. The base has no platform
/// thread: Ini, Wait and End do nothing and report false. Callers: CreateThread, optionally
/// SetWaitYield and SetPriority, Ini (running or stopped), Run(true/false) as often as
/// needed, End, DeleteThread. Run(false) and End take effect at the worker's next round.
class XTHREAD {
 public:
  XTHREAD(XBYTE groupid, const XCHAR* name, XTHREADFUNCTION function, void* param);
  virtual ~XTHREAD();

  XTHREAD(const XTHREAD&) = delete;
  XTHREAD& operator=(const XTHREAD&) = delete;

  /// Creates and starts the platform thread, running or stopped.
  virtual bool Ini(bool run = true);
  /// Sleeps the calling thread.
  virtual bool Wait(XDWORD milliseconds = 10);
  /// Asks the routine to finish and waits up to 10 s (GetEndTimeOut) for it; false when
  /// already ended.
  virtual bool End();
  /// Waits, polling every 10 ms, until the status is ended; false when `seconds` passed first
  /// or no timer could be had. Ends at once a thread whose routine never started.
  virtual bool WaitToEnd(XDWORD seconds);

  /// Sleep after each round in milliseconds (10 by default); 0 means none while running.
  void SetWaitYield(XDWORD milliseconds) { waityield.store(milliseconds); }
  XDWORD GetWaitYield() const { return waityield.load(); }
  /// How long End waits for the routine, in milliseconds (10 s by default). Only tests
  /// change it, to see a timed-out End without waiting out the whole time.
  void SetEndTimeOut(XDWORD milliseconds) { endtimeout.store(milliseconds); }
  XDWORD GetEndTimeOut() const { return endtimeout.load(); }
  void SetPriority(XBYTE priority) { this->priority = priority; }
  XBYTE GetPriority() const { return priority; }
  XDWORD GetStackSize() const { return stacksize; }

  XTHREADFUNCTION GetFunction() const { return function; }
  void* GetParam() const { return param; }
  XBYTE GetGroupID() const { return groupid; }
  const XSTRING& GetName() const { return name; }

  /// Starts (true) or stops (false) the calls of the function; false when the thread is
  /// already in that state. Run(true) from the thread's own function after End has asked
  /// it to exit is false too: the exit request stands.
  bool Run(bool on);
  bool IsRunning() const { return status.load() == XTHREADSTATUS_RUN; }
  XBYTE GetStatus() const { return status.load(); }
  bool IsRoutineStarted() const { return routinestarted.load(); }
  /// True while the routine is inside the function (or just about to check whether to call
  /// it). After Run(false), once this reads false the function is not called again until
  /// Run(true): the routine raises the flag before it looks at the status.
  bool IsInFunction() const { return infunction.load(); }

 protected:
  /// Called by the routine on its platform thread before its first round: Run(true) from
  /// that thread then knows it comes from the worker's own function.
  void MarkRoutineThread() const;
  /// WaitToEnd, to the millisecond.
  bool WaitToEndMilliSeconds(XDWORD milliseconds);

  std::atomic<bool> routinestarted;
  std::atomic<bool> infunction;
  std::atomic<XBYTE> status;

 private:
  void Clean();

  XBYTE groupid;
  XSTRING name;
  XTHREADFUNCTION function;
  void* param;
  std::atomic<XDWORD> waityield;
  std::atomic<XDWORD> endtimeout;
  XBYTE priority;
  XDWORD stacksize;
};
