// TTimer: a component that calls its OnTimer handler on the GUI thread every Interval milliseconds.
#pragma once

#include "vclcomponent.h"

/// What runs the timer: each implementation of the controls defines it for itself.
class TNativeTimer;

/// A timer of the message loop: OnTimer runs on the GUI thread while the timer is enabled, at
/// most once per Interval. A handler that is still running is not entered again (unless it
/// runs the message loop itself); ticks that a busy loop could not deliver in time are not
/// made up later, as with the platform's timers. The timer starts enabled with an interval of
/// 1000 ms; it ticks while it is enabled and its interval is above 0.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool GetEnabled() const { return enabled; }
  void SetEnabled(bool value);
  unsigned int GetInterval() const { return interval; }
  /// Changing the interval of a running timer starts its period anew.
  void SetInterval(unsigned int value);

  TNotifyEvent OnTimer;

 private:
  /// What an implementation delivers the ticks through.
  friend class TTimerTicks;
  void Clean();
  void Update();
  void Tick();
  /// Runs the native timer at the interval, unless it runs at it already; stops it (each
  /// implementation's own; the native timer exists).
  void NativeStart();
  void NativeStop();

  TNativeTimer* timer;
  bool enabled;
  unsigned int interval;
};
