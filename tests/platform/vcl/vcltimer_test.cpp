// TTimer: ticks on the GUI thread while enabled, stops when disabled, survives its own deletion.
#include "vcltimer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "vclapplication.h"

namespace {

class TimerTest : public testing::Test {
 protected:
  void SetUp() override { Application->Initialize(); }
  /// Runs the message loop for about `milliseconds`.
  static void Pump(int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) Application->ProcessMessages();
  }
};

TEST_F(TimerTest, TicksOnlyWhileEnabledWithAnInterval) {
  TTimer timer(nullptr);
  int ticks = 0;
  TObject* sender = nullptr;
  timer.SetEnabled(false);
  timer.SetInterval(1);
  timer.OnTimer = [&](TObject* s) {
    ticks++;
    sender = s;
  };
  Pump(30);
  EXPECT_EQ(ticks, 0);

  timer.SetEnabled(true);
  // A 1 ms timer ticks again and again, but never more often than its period allows. The loop
  // is pumped until it has ticked a few times (a loaded machine may take far longer than 6 ms).
  const auto start = std::chrono::steady_clock::now();
  while (ticks <= 5 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) Pump(10);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GT(ticks, 5);
  EXPECT_LE(ticks, elapsed.count() + 1);
  EXPECT_EQ(sender, &timer);

  timer.SetEnabled(false);
  int stopped = ticks;
  Pump(30);
  EXPECT_EQ(ticks, stopped);

  // An interval of 0 stops an enabled timer too.
  timer.SetEnabled(true);
  timer.SetInterval(0);
  stopped = ticks;
  Pump(30);
  EXPECT_EQ(ticks, stopped);
}

TEST_F(TimerTest, DefaultsAndLongIntervalsDoNotTickEarly) {
  TTimer timer(nullptr);
  EXPECT_TRUE(timer.GetEnabled());
  EXPECT_EQ(timer.GetInterval(), 1000u);
  int ticks = 0;
  timer.SetInterval(5000);
  timer.OnTimer = [&](TObject*) { ticks++; };
  Pump(50);
  EXPECT_EQ(ticks, 0);
}

TEST_F(TimerTest, HandlerMayDeleteItsTimer) {
  auto* timer = new TTimer(nullptr);
  timer->SetInterval(1);
  int ticks = 0;
  timer->OnTimer = [&](TObject* sender) {
    ticks++;
    delete static_cast<TTimer*>(sender);
  };
  Pump(30);
  EXPECT_EQ(ticks, 1);
}

TEST_F(TimerTest, OwnerDeletesItsTimers) {
  auto* owner = new TComponent(nullptr);
  auto* timer = new TTimer(owner);
  timer->SetInterval(1);
  int ticks = 0;
  timer->OnTimer = [&](TObject*) { ticks++; };
  delete owner;
  Pump(20);
  EXPECT_EQ(ticks, 0);
}

}  // namespace
