// TTimer without a toolkit: when the timer runs, and the handler's call.
#include "vcltimer.h"

void TTimer::SetEnabled(bool value) {
  enabled = value;
  Update();
}

void TTimer::SetInterval(unsigned int value) {
  if (value == interval) return;
  interval = value;
  // As on the platform, a new interval restarts the period.
  if (timer) NativeStop();
  Update();
}

void TTimer::Update() {
  if (!timer) return;
  bool run = enabled && interval > 0;
  if (!run) {
    NativeStop();
    return;
  }
  NativeStart();
}

void TTimer::Tick() {
  if (!enabled || !OnTimer) return;
  // The handler may delete the timer (with its owner): it runs on a copy of itself.
  TNotifyEvent handler = OnTimer;
  handler(this);
}

void TTimer::Clean() {
  timer = nullptr;
  enabled = true;
  interval = 1000;
}
