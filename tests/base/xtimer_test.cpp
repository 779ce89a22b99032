// XTIMER and XWINDOWSTIMER: added time, reset, the 32-bit millisecond wrap and the counter.
#include "xtimer.h"

#include <gtest/gtest.h>

#include "w32testplatform.h"
#include "xfactory.h"
#include "xwindowstimer.h"

// The base timer has no clock of its own: its tick counter reads 0, so its measures come only from
// added time. 3 s plus 250 ms gives 3,250,000 µs, and Reset drops all of it.
TEST(XTimer, BaseMeasuresOnlyAddedTime) {
  XTIMER timer;
  EXPECT_EQ(timer.GetMicroSecondsTickCounter(), 0u);
  timer.AddSeconds(3);
  EXPECT_EQ(timer.GetMeasureSeconds(), 3u);
  EXPECT_EQ(timer.GetMeasureMilliSeconds(), 3000u);
  timer.AddMilliSeconds(250);
  EXPECT_EQ(timer.GetMeasureMicroSeconds(), 3250000u);
  timer.Reset();
  EXPECT_EQ(timer.GetMeasureMicroSeconds(), 0u);
}

// The microsecond total is 64 bits wide but the millisecond reading is 32. Adding 1 to 0xFFFFFFFF
// ms gives 2^32 ms, or 4,294,967,296,000 µs, while the millisecond reading wraps to 0. Seconds
// follow the wrapped milliseconds, so they read 0 too, where before they read 4,294,967.
TEST(XTimer, MilliSecondsWrapAtThirtyTwoBits) {
  XTIMER timer;
  timer.AddMilliSeconds(0xFFFFFFFFull);
  EXPECT_EQ(timer.GetMeasureMilliSeconds(), 0xFFFFFFFFu);
  EXPECT_EQ(timer.GetMeasureSeconds(), 0xFFFFFFFFu / 1000);
  timer.AddMilliSeconds(1);
  EXPECT_EQ(timer.GetMeasureMilliSeconds(), 0u);
  EXPECT_EQ(timer.GetMeasureSeconds(), 0u);
  EXPECT_EQ(timer.GetMeasureMicroSeconds(), 0x100000000ull * 1000);
}

// A created timer reads the platform counter and measures from its own creation. A 20 ms sleep
// adds at least 20,000 µs. Reset restarts from now and drops the 5 added seconds.
TEST(XWindowsTimer, MeasuresFromItsCreationOnTheCounter) {
  XTIMER* timer = XFACTORY::GetInstance()->CreateTimer();
  ASSERT_NE(timer, nullptr);
  XQWORD a = timer->GetMicroSecondsTickCounter();
  Sleep(20);
  XQWORD b = timer->GetMicroSecondsTickCounter();
  EXPECT_GE(b - a, 20000u);
  EXPECT_GE(timer->GetMeasureMilliSeconds(), 20u);
  EXPECT_LT(timer->GetMeasureSeconds(), 60u);  // it started at creation, not at the clock's origin
  timer->AddSeconds(5);
  EXPECT_GE(timer->GetMeasureSeconds(), 5u);
  timer->Reset();
  EXPECT_LT(timer->GetMeasureSeconds(), 5u);
  EXPECT_TRUE(XFACTORY::GetInstance()->DeleteTimer(timer));
  EXPECT_FALSE(XFACTORY::GetInstance()->DeleteTimer(nullptr));
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
// The frequency query is forced to fail once, during construction. The counter then reads 0 at
// every call, so the sleep adds nothing and only the added 7 ms is measured.
TEST(XWindowsTimer, WithoutAFrequencyTheClockReadsZero) {
  w32::FailNext("QueryPerformanceFrequency", ERROR_NOT_SUPPORTED);
  XWINDOWSTIMER timer;
  EXPECT_EQ(timer.GetMicroSecondsTickCounter(), 0u);
  Sleep(2);
  EXPECT_EQ(timer.GetMeasureMicroSeconds(), 0u);
  timer.AddMilliSeconds(7);
  EXPECT_EQ(timer.GetMeasureMilliSeconds(), 7u);
}
#endif
