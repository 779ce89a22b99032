// XWINDOWSSLEEP: no endless or wrapped sleeps, and the microsecond spin on the counter.
#include <gtest/gtest.h>

#include <climits>

#include "w32testplatform.h"
#include "xsleep.h"
#include "xwindowssleep.h"

namespace {

LONGLONG Counter() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return c.QuadPart;
}

#if defined(NORVANE_W32_STANDIN)
/// How many of `armed` pending Sleep faults are left, clearing them.
int PendingSleepFaults(int armed) {
  int left = 0;
  DWORD e = 0;
  for (int i = 0; i < armed; i++) left += w32::ShouldFail("Sleep", &e) ? 1 : 0;
  return left;
}
#endif

}  // namespace

TEST(XWindowsSleep, IsTheInstalledSleep) {
  ASSERT_TRUE(XSLEEP::GetIsInstanced());
  EXPECT_NE(dynamic_cast<XWINDOWSSLEEP*>(XSLEEP::GetInstance()), nullptr);
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam counts the calls of Sleep
TEST(XWindowsSleep, NegativeOrZeroCountsDoNotSleep) {
  XWINDOWSSLEEP sleep;
  w32::FailNext("Sleep", 0);  // would be used up by any call of Sleep
  sleep.MilliSeconds(-1);     // -1 must not become INFINITE
  sleep.MilliSeconds(INT_MIN);
  sleep.Seconds(-1);
  sleep.Seconds(INT_MIN);
  sleep.Seconds(0);
  EXPECT_EQ(PendingSleepFaults(1), 1);
}
#endif

TEST(XWindowsSleep, MilliSecondsSleepsTheCount) {
  XWINDOWSSLEEP sleep;
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  LONGLONG start = Counter();
  sleep.MilliSeconds(3);
  EXPECT_GE(Counter() - start, f.QuadPart * 3 / 1000);
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam counts the calls of Sleep
TEST(XWindowsSleep, LongSecondsAreNotCutByA32BitProduct) {
  XWINDOWSSLEEP sleep;
  // Every Sleep returns at once; INT_MAX seconds is about 2^41 ms, which needs at least
  // 2^41 / 2^32 = 500 calls of Sleep, while a 32-bit product would make one short call.
  const int armed = 2000;
  for (int i = 0; i < armed; i++) w32::FailNext("Sleep", 0);
  sleep.Seconds(INT_MAX);
  EXPECT_GE(armed - PendingSleepFaults(armed), 500);

  for (int i = 0; i < armed; i++) w32::FailNext("Sleep", 0);
  sleep.Seconds(5000000);  // 5e9 ms: more than a DWORD holds
  EXPECT_GE(armed - PendingSleepFaults(armed), 2);
}
#endif

TEST(XWindowsSleep, MicroSecondsSpinsAtLeastTheCount) {
  XWINDOWSSLEEP sleep;
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  sleep.MicroSeconds(0);  // returns after the first comparison
  for (XDWORD us : {1u, 50u, 2000u}) {
    LONGLONG start = Counter();
    sleep.MicroSeconds(us);
    EXPECT_GE(Counter() - start, static_cast<LONGLONG>(f.QuadPart * 0.000001 * us)) << us;
  }
  sleep.NanoSeconds(1000000);  // does nothing
}
