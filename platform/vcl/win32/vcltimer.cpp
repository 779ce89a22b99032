// TTimer on a timer of the Win32 message loop (SetTimer).
#include "vcltimer.h"

#include <map>

#include "vclwin32.h"

/// The interface's opaque timer: the id SetTimer gave, found again when the timer ticks.
class TNativeTimer {
 public:
  UINT_PTR id = 0;
};

namespace {
std::map<UINT_PTR, TTimer*>& Timers() {
  static std::map<UINT_PTR, TTimer*> timers;
  return timers;
}
}  // namespace

static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD);

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  Clean();
  vclwin::EnsureApplication();
  timer = new TNativeTimer();
  Update();
}

TTimer::~TTimer() {
  OnTimer = nullptr;
  if (timer) NativeStop();
  delete timer;
  Clean();
}

void TTimer::NativeStart() {
  if (timer->id) return;
  timer->id = SetTimer(nullptr, 0, interval, TimerProc);
  if (timer->id) Timers()[timer->id] = this;
}

void TTimer::NativeStop() {
  if (!timer->id) return;
  KillTimer(nullptr, timer->id);
  Timers().erase(timer->id);
  timer->id = 0;
}

/// Delivers one tick to its timer (a timer deleted meanwhile is no longer in the map).
class TTimerTicks {
 public:
  static void Deliver(UINT_PTR id) {
    auto found = Timers().find(id);
    if (found != Timers().end()) found->second->Tick();
  }
};

static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD) { TTimerTicks::Deliver(id); }
