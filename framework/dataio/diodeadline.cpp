// DIODEADLINE: the milliseconds left of a bound counted from its making.
#include "diodeadline.h"

#include "xfactory.h"
#include "xtimer.h"

DIODEADLINE::DIODEADLINE(XQWORD milliseconds) {
  Clean();
  limit = milliseconds;
  XFACTORY* factory = XFACTORY::GetInstance();
  timer = factory ? factory->CreateTimer() : nullptr;
  // The count starts here, at construction, not at the first question.
  if (timer) timer->Reset();
}

DIODEADLINE::~DIODEADLINE() {
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory && timer) factory->DeleteTimer(timer);
  Clean();
}

XQWORD DIODEADLINE::GetRemainingMilliSeconds() {
  if (!timer) return 0;
  const XQWORD elapsed = timer->GetMeasureMicroSeconds() / 1000;
  // Microseconds are truncated to whole milliseconds: with limit 500 and 499.9 ms elapsed, 1 is
  // left; the comparison avoids unsigned underflow once elapsed reaches the limit.
  return elapsed < limit ? limit - elapsed : 0;
}
