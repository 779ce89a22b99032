// XWINDOWSSLEEP: the Windows kind of XSLEEP.
#pragma once

#include "xsleep.h"

/// Seconds and MilliSeconds give the processor up; MicroSeconds spins on the performance
/// counter; NanoSeconds does nothing.
class XWINDOWSSLEEP : public XSLEEP {
 public:
  XWINDOWSSLEEP() { Clean(); }
  ~XWINDOWSSLEEP() override { Clean(); }

  void Seconds(int seconds) override;
  void MilliSeconds(int milliseconds) override;
  void MicroSeconds(XDWORD microseconds) override;

 private:
  void Clean() {}
};
