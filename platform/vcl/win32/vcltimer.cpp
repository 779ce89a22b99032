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
  if (timer && timer->id) {
    KillTimer(nullptr, timer->id);
    Timers().erase(timer->id);
  }
  delete timer;
  Clean();
}

void TTimer::SetEnabled(bool value) {
  enabled = value;
  Update();
}

void TTimer::SetInterval(unsigned int value) {
  if (value == interval) return;
  interval = value;
  // As the platform does, a new interval restarts the period.
  if (timer && timer->id) {
    KillTimer(nullptr, timer->id);
    Timers().erase(timer->id);
    timer->id = 0;
  }
  Update();
}

void TTimer::Update() {
  if (!timer) return;
  bool run = enabled && interval > 0;
  if (!run) {
    if (timer->id) {
      KillTimer(nullptr, timer->id);
      Timers().erase(timer->id);
      timer->id = 0;
    }
    return;
  }
  if (timer->id) return;
  timer->id = SetTimer(nullptr, 0, interval, TimerProc);
  if (timer->id) Timers()[timer->id] = this;
}

void TTimer::Tick() {
  if (!enabled || !OnTimer) return;
  TNotifyEvent handler = OnTimer;
  handler(this);
}

void TTimer::Clean() {
  timer = nullptr;
  enabled = true;
  interval = 1000;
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
