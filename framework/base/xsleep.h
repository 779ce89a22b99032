// XSLEEP: the process-wide service that suspends the calling thread.
#pragma once

#include "xbase.h"
#include "xinstance.h"

/// Suspends the calling thread. The base does nothing; a platform kind installed at
/// start-up does the waiting. MilliSeconds is the one the rest of the system uses.
class XSLEEP : public XPROCESSINSTANCE<XSLEEP> {
 public:
  XSLEEP() { Clean(); }
  virtual ~XSLEEP() { Clean(); }


  virtual void Seconds(int seconds) { (void)seconds; }
  virtual void MilliSeconds(int milliseconds) { (void)milliseconds; }
  /// Spins on the processor (no yield) so that waits below the scheduler's slice work.
  virtual void MicroSeconds(XDWORD microseconds) { (void)microseconds; }
  virtual void NanoSeconds(XDWORD nanoseconds) { (void)nanoseconds; }

  XSLEEP(const XSLEEP&) = delete;
  XSLEEP& operator=(const XSLEEP&) = delete;

 private:
  void Clean() {}

};
