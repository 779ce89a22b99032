// XWINDOWSTIMER: microseconds from the performance counter and its frequency.
#include "xwindowstimer.h"

#include "xwindowsplatform.h"

// When QueryPerformanceFrequency fails the frequency stays 0, so both tick ratios are 0 and
// GetMicroSecondsTickCounter answers 0.
XWINDOWSTIMER::XWINDOWSTIMER() {
  Clean();
  LARGE_INTEGER value;
  value.QuadPart = 0;
  if (!QueryPerformanceFrequency(&value)) value.QuadPart = 0;
  frequency = value.QuadPart;
  ticksmillisecond = static_cast<double>(frequency) * 0.001;
  ticksmicrosecond = static_cast<double>(frequency) * 0.000001;
  Reset();
}

XWINDOWSTIMER::~XWINDOWSTIMER() { Clean(); }

XQWORD XWINDOWSTIMER::GetMicroSecondsTickCounter() {
  if (ticksmillisecond == 0) return 0;
  LARGE_INTEGER counter;
  counter.QuadPart = 0;
  if (!QueryPerformanceCounter(&counter)) return 0;
  if (frequency == 0) return 0;
  // Ticks divided by ticks per microsecond: at a frequency of 10,000,000, ticksmicrosecond is 10,
  // so a counter of 25,000,000 gives 2,500,000.
  return static_cast<XQWORD>(static_cast<double>(counter.QuadPart) / ticksmicrosecond);
}
