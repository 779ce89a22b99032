// XSLEEP: the process-wide service that suspends the calling thread.
#pragma once

#include "xbase.h"

/// Suspends the calling thread. The base does nothing; a platform kind installed at
/// start-up does the waiting. MilliSeconds is the one the rest of the system uses.
class XSLEEP {
 public:
  XSLEEP() { Clean(); }
  virtual ~XSLEEP() { Clean(); }

  /// True when an instance is installed.
  static bool GetIsInstanced();
  /// The installed instance; when none is installed, installs and returns a base object
  /// (null only when that allocation fails).
  static XSLEEP* GetInstance();
  /// Installs `instance` (null is refused). A previous instance is not deleted.
  static bool SetInstance(XSLEEP* instance);
  /// Deletes the installed instance and clears it; false when none is installed.
  static bool DelInstance();

  virtual void Seconds(int seconds) { (void)seconds; }
  virtual void MilliSeconds(int milliseconds) { (void)milliseconds; }
  /// Spins on the processor (no yield) so that waits below the scheduler's slice work.
  virtual void MicroSeconds(XDWORD microseconds) { (void)microseconds; }
  virtual void NanoSeconds(XDWORD nanoseconds) { (void)nanoseconds; }

  XSLEEP(const XSLEEP&) = delete;
  XSLEEP& operator=(const XSLEEP&) = delete;

 private:
  void Clean() {}

  static XSLEEP* instance;
};
