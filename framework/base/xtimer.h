// XTIMER: elapsed-time counter in microseconds on the platform's monotonic clock.
#pragma once

#include <atomic>

#include "xbase.h"

/// Measures the time since its last Reset plus any time added since. The base has no clock
/// (GetMicroSecondsTickCounter gives 0), so it measures only the added time. A timer takes no
/// lock; its two fields are each read and written whole, so threads that share one (the
/// waits of a stream restart its connection timer) may restart and read it at once, a
/// reading then measuring from one of the restarts.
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
    added.store(0, std::memory_order_relaxed);
    start.store(GetMicroSecondsTickCounter(), std::memory_order_relaxed);
  }

  void AddMilliSeconds(XQWORD milliseconds) { added.fetch_add(milliseconds * 1000, std::memory_order_relaxed); }
  void AddSeconds(XQWORD seconds) { AddMilliSeconds(seconds * 1000); }

  XQWORD GetMeasureMicroSeconds() {
    return GetMicroSecondsTickCounter() - start.load(std::memory_order_relaxed) + added.load(std::memory_order_relaxed);
  }
  /// Wraps with its low 32 bits (after about 49.7 days of measured time).
  XDWORD GetMeasureMilliSeconds() { return static_cast<XDWORD>(GetMeasureMicroSeconds() / 1000); }
  XDWORD GetMeasureSeconds() { return GetMeasureMilliSeconds() / 1000; }

 private:
  void Clean() {
    start.store(0, std::memory_order_relaxed);
    added.store(0, std::memory_order_relaxed);
  }

  std::atomic<XQWORD> start;
  std::atomic<XQWORD> added;
};
