// XFSMACHINE: declaring a table, applying events, the pending event, and events set from another thread.
#include "xfsmachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

TEST(XFSMachine, AddStateDeclaresPairsAndRefusesBadLists) {
  XFSMACHINE m(0);
  EXPECT_EQ(m.GetState(1), nullptr);
  EXPECT_TRUE(m.AddState(1, 2, 2, 3, 3, -1));
  XFSMACHINESTATE* s = m.GetState(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetCapacity(), 2);
  EXPECT_EQ(s->GetNextState(2), 2);
  EXPECT_EQ(s->GetNextState(3), 3);
  EXPECT_EQ(s->GetNextState(4), 1);

  EXPECT_FALSE(m.AddState(5, 2, 2, 3, -1));  // odd list
  EXPECT_EQ(m.GetState(5), nullptr);
  EXPECT_FALSE(m.AddState(1, 7, 7, -1));  // already declared: the first stays
  EXPECT_EQ(m.GetState(1), s);
  EXPECT_EQ(m.GetState(1)->GetNextState(7), 1);
  EXPECT_TRUE(m.AddState(6, 1, 1));  // a single pair, no list
  EXPECT_EQ(m.GetState(6)->GetCapacity(), 1);
}

TEST(XFSMachine, StatePairSlots) {
  XFSMACHINESTATE s(4, 0);  // 0 pairs counts as 1
  EXPECT_EQ(s.GetCapacity(), 1);
  EXPECT_TRUE(s.Add(9, 0));  // next state 0: the slot stays free
  EXPECT_EQ(s.GetNextState(9), 4);
  EXPECT_TRUE(s.Add(1, 2));
  EXPECT_FALSE(s.Add(3, 5));  // full

  XFSMACHINESTATE two(7, 2);
  two.Add(1, 8);
  two.Add(1, 9);  // same event twice: the first added wins
  EXPECT_EQ(two.GetNextState(1), 8);
}

// A table like a stream's: 0 idle -> 1 connecting -> 2 connected; 3 is only a target.
class XFSMachineTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m.AddState(0, 1, 1, -1));
    ASSERT_TRUE(m.AddState(1, 2, 2, 5, 3, -1));
    ASSERT_TRUE(m.AddState(2, 5, 3, -1));
  }
  XFSMACHINE m{0};
};

TEST_F(XFSMachineTable, ApplyEventFollowsTheTable) {
  EXPECT_EQ(m.ApplyEvent(4), 0);  // not listed: stays
  EXPECT_EQ(m.ApplyEvent(1), 1);
  EXPECT_EQ(m.ApplyEvent(2), 2);
  EXPECT_EQ(m.ApplyEvent(5), 3);
  EXPECT_EQ(m.ApplyEvent(4), 0);  // state 3 is undeclared: falls back to 0
  EXPECT_EQ(m.GetCurrentState(), 0);
}

TEST_F(XFSMachineTable, CheckTransitionTakesThePendingEvent) {
  m.SetEvent(1);
  m.SetEvent(7);  // replaced before anyone looked: only the second applies
  EXPECT_FALSE(m.CheckTransition());
  EXPECT_EQ(m.GetCurrentState(), 0);

  m.SetEvent(1);
  EXPECT_EQ(m.GetEvent(), 1);
  EXPECT_TRUE(m.CheckTransition());
  EXPECT_EQ(m.GetCurrentState(), 1);
  EXPECT_EQ(m.GetEvent(), 0);
  EXPECT_FALSE(m.CheckTransition());  // event 0 is listed nowhere

  m.SetCurrentState(3);  // jumps without a check
  EXPECT_TRUE(m.CheckTransition());  // undeclared state -> 0
  EXPECT_EQ(m.GetCurrentState(), 0);
  m.SetCurrentState(9);
  m.SetEvent(0);
  EXPECT_TRUE(m.CheckTransition());
  EXPECT_FALSE(m.CheckTransition());  // already 0
}

TEST(XFSMachine, DeleteAllStates) {
  XFSMACHINE m(0);
  EXPECT_FALSE(m.DeleteAllStates());
  m.AddState(0, 1, 1, -1);
  m.AddState(1, 2, 0, -1);
  EXPECT_TRUE(m.DeleteAllStates());
  EXPECT_EQ(m.GetState(0), nullptr);
  EXPECT_FALSE(m.DeleteAllStates());
  EXPECT_TRUE(m.AddState(0, 1, 1, -1));  // the map takes new states afterwards
}

// One thread sets events while the worker applies them, as a stream's controller and worker
// do. Every event the setter leaves in place after the worker has taken the previous one must
// be applied: nothing set is cleared unseen.
TEST(XFSMachine, EventsSetWhileTheWorkerAppliesThem) {
  XFSMACHINE m(1);
  ASSERT_TRUE(m.AddState(1, 10, 2, -1));
  ASSERT_TRUE(m.AddState(2, 20, 1, -1));
  // Each hand-off waits for the other thread; on a core shared with busy programs that can be a
  // time slice each, so the count stays modest.
  constexpr int rounds = 2000;
  // The hand-off is told through a condition variable: the atomic wait of some C++ runtimes
  // (mingw-w64's libstdc++ 12) can miss a notify and sleep for good.
  std::mutex lock;
  std::condition_variable changed;
  int applied = 0;
  std::atomic<bool> stop{false};

  // The worker polls the pending event while the other thread sets it, as a stream's worker
  // does, and gives up its core between polls.
  std::thread worker([&] {
    while (!stop.load() || m.GetEvent() != 0) {
      if (m.GetEvent() != 0 && m.CheckTransition()) {
        {
          std::lock_guard<std::mutex> guard(lock);
          applied++;
        }
        changed.notify_one();
      } else {
        std::this_thread::yield();
      }
    }
  });
  for (int c = 0; c < rounds; c++) {
    // Ask for the move out of the state the machine is in, then sleep until it happened.
    int event = m.GetCurrentState() == 1 ? 10 : 20;
    std::unique_lock<std::mutex> guard(lock);
    const int before = applied;
    m.SetEvent(event);
    changed.wait(guard, [&] { return applied != before; });
    EXPECT_EQ(applied, before + 1);
  }
  stop = true;
  worker.join();
  EXPECT_EQ(applied, rounds);
  EXPECT_EQ(m.GetCurrentState(), 1);
}
