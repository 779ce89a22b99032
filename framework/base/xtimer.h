// XTIMER: elapsed-time counter in microseconds on the platform's monotonic clock.
#pragma once

#include "xbase.h"

/// Measures the time since its last Reset plus any time added since. The base has no clock
/// (GetMicroSecondsTickCounter gives 0), so it measures only the added time. A timer is used
/// by one thread at a time and takes no lock.
class XTIMER {
 public:
  XTIMER() { Clean(); }
  virtual ~XTIMER() { Clean(); }

  XTIMER(const XTIMER&) = delete;
  XTIMER& operator=(const XTIMER&) = delete;

  /// The platform clock in microseconds, from an arbitrary origin; 0 in the base.
  virtual XQWORD GetMicroSecondsTickCounter() { return 0; }

  /// Starts measuring from now and drops the added time.
  void Reset() {
    added = 0;
    start = GetMicroSecondsTickCounter();
  }

  void AddMilliSeconds(XQWORD milliseconds) { added += milliseconds * 1000; }
  void AddSeconds(XQWORD seconds) { AddMilliSeconds(seconds * 1000); }

  XQWORD GetMeasureMicroSeconds() { return GetMicroSecondsTickCounter() - start + added; }
  /// Wraps with its low 32 bits (after about 49.7 days of measured time).
  XDWORD GetMeasureMilliSeconds() { return static_cast<XDWORD>(GetMeasureMicroSeconds() / 1000); }
  XDWORD GetMeasureSeconds() { return GetMeasureMilliSeconds() / 1000; }

 private:
  void Clean() {
    start = 0;
    added = 0;
  }

  XQWORD start;
  XQWORD added;
};
