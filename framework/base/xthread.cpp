// XTHREAD: the portable part of a worker thread: statuses, Run and the wait for its end.
#include "xthread.h"

#include "xfactory.h"
#include "xtimer.h"

XTHREAD::XTHREAD(XBYTE groupid, const XCHAR* name, XTHREADFUNCTION function, void* param) {
  Clean();
  this->groupid = groupid;
  if (name) this->name.Set(name);
  this->function = function;
  this->param = param;
}

XTHREAD::~XTHREAD() { Clean(); }

bool XTHREAD::Ini(bool run) {
  (void)run;
  return false;
}

bool XTHREAD::Wait(XDWORD milliseconds) {
  (void)milliseconds;
  return false;
}

bool XTHREAD::End() { return false; }

bool XTHREAD::WaitToEnd(XDWORD seconds) {
  const XDWORD most = 0xFFFFFFFFu / 1000;
  return WaitToEndMilliSeconds(seconds > most ? 0xFFFFFFFFu : seconds * 1000);
}

bool XTHREAD::WaitToEndMilliSeconds(XDWORD milliseconds) {
  if (!routinestarted.load()) {
    status.store(XTHREADSTATUS_END);
    return true;
  }
  XFACTORY* factory = XFACTORY::GetInstance();
  XTIMER* timer = factory ? factory->CreateTimer() : nullptr;
  if (!timer) return false;
  bool ended = false;
  while (true) {
    if (status.load() == XTHREADSTATUS_END) {
      ended = true;
      break;
    }
    Wait(10);
    if (timer->GetMeasureMilliSeconds() >= milliseconds) break;
  }
  factory->DeleteTimer(timer);
  return ended;
}

namespace {

// The thread object whose routine runs on the calling thread, if any.
thread_local const XTHREAD* routineofthisthread = nullptr;

}  // namespace

void XTHREAD::MarkRoutineThread() const { routineofthisthread = this; }

bool XTHREAD::Run(bool on) {
  // Compare-and-swap, so that the status tested is the status replaced. Run(false) changes
  // only a running thread, so it never overwrites an exit request. Run(true) from any other
  // thread may turn one back into running; from the worker's own function it must not: End
  // (or the destructor, or a new Ini) is waiting for that routine to leave its loop.
  if (on) {
    const bool fromroutine = routineofthisthread == this;
    XBYTE current = status.load();
    do {
      if (current == XTHREADSTATUS_RUN) return false;
      if (current == XTHREADSTATUS_EXIT && fromroutine) return false;
    } while (!status.compare_exchange_weak(current, XTHREADSTATUS_RUN));
    return true;
  }
  XBYTE expected = XTHREADSTATUS_RUN;
  return status.compare_exchange_strong(expected, XTHREADSTATUS_STOP);
}

void XTHREAD::Clean() {
  routinestarted.store(false);
  infunction.store(false);
  status.store(XTHREADSTATUS_NONE);
  groupid = 0;
  function = nullptr;
  param = nullptr;
  waityield.store(10);
  endtimeout.store(10000);
  priority = XTHREADPRIORITY_DEFAULT;
  stacksize = 0;
}
