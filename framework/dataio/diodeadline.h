// DIODEADLINE: a bound on an operation as a whole, counted from the moment it is made.
#pragma once

#include "xbase.h"

class XTIMER;

/// A number of milliseconds from construction on a timer from XFACTORY, for operations of
/// several steps (a resolution, a connect, a header, a body, a fallback) that together must
/// end within one time-out: each step gets what is left. Without a timer it counts as passed,
/// so that nothing waits without bound. Used by one thread at a time.
class DIODEADLINE {
 public:
  explicit DIODEADLINE(XQWORD milliseconds);
  ~DIODEADLINE();

  /// Milliseconds left; 0 once the deadline has passed.
  XQWORD GetRemainingMilliSeconds();
  bool HasPassed() { return !GetRemainingMilliSeconds(); }

  DIODEADLINE(const DIODEADLINE&) = delete;
  DIODEADLINE& operator=(const DIODEADLINE&) = delete;

 private:
  void Clean() {
    timer = nullptr;
    limit = 0;
  }

  XTIMER* timer;
  XQWORD limit;
};
