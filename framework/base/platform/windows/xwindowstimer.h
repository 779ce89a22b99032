// XWINDOWSTIMER: the Windows kind of XTIMER, on the performance counter.
#pragma once

#include "xtimer.h"

/// An XTIMER whose clock is the performance counter. Created already reset. Without a
/// high-resolution counter (frequency 0) the clock reads 0.
class XWINDOWSTIMER : public XTIMER {
 public:
  XWINDOWSTIMER();
  ~XWINDOWSTIMER() override;

  XQWORD GetMicroSecondsTickCounter() override;

 private:
  void Clean() {
    frequency = 0;
    ticksmillisecond = 0;
    ticksmicrosecond = 0;
  }

  long long frequency;
  double ticksmillisecond;
  double ticksmicrosecond;
};
