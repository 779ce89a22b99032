// XTHREAD through the factory: rounds, Run, End, restarting, deletion while the routine is
// young or busy, the in-function flag, a mutex shared with a worker, and events applied by one.
#include "xthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testsupport.h"
#include "xfactory.h"
#include "xfsmachine.h"
#include "xmutex.h"

namespace {

/// What a thread function shares with the test.
struct PROBE {
  std::atomic<int> calls{0};
  std::atomic<int> inside{0};      ///< calls in progress right now
  std::atomic<int> mostinside{0};  ///< the most calls ever in progress at once
  std::atomic<bool> hold{false};   ///< while true, a call waits inside the function
  std::atomic<bool> returned{false};
};

void Count(void* param) {
  PROBE* probe = static_cast<PROBE*>(param);
  int now = ++probe->inside;
  int most = probe->mostinside.load();
  while (now > most && !probe->mostinside.compare_exchange_weak(most, now)) {
  }
  probe->calls++;
  while (probe->hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  probe->inside--;
  probe->returned = true;
}

XTHREAD* NewThread(PROBE* probe, XTHREADFUNCTION function = Count) {
  return XFACTORY::GetInstance()->CreateThread(5, u"XThreadTest", function, probe);
}

bool Delete(XTHREAD* thread) { return XFACTORY::GetInstance()->DeleteThread(5, thread); }

}  // namespace

TEST(XThread, CreatedWithDefaultsAndNoPlatformThread) {
  PROBE probe;
  XTHREAD* thread = NewThread(&probe);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->GetStatus(), XTHREADSTATUS_NONE);
  EXPECT_EQ(thread->GetWaitYield(), 10u);
  EXPECT_EQ(thread->GetPriority(), XTHREADPRIORITY_DEFAULT);
  EXPECT_EQ(thread->GetFunction(), &Count);
  EXPECT_EQ(thread->GetParam(), &probe);
  EXPECT_EQ(thread->GetGroupID(), 5);
  EXPECT_EQ(thread->GetName().Compare(u"XThreadTest"), 0);
  EXPECT_TRUE(Delete(thread));
  EXPECT_EQ(probe.calls.load(), 0);
  EXPECT_TRUE(Delete(nullptr));
  EXPECT_TRUE(XFACTORY::GetInstance()->DeleteThread(99, nullptr));
}

TEST(XThread, RunsInRoundsStopsAndResumes) {
  PROBE probe;
  XTHREAD* thread = NewThread(&probe);
  ASSERT_NE(thread, nullptr);
  thread->SetWaitYield(1);
  ASSERT_TRUE(thread->Ini(true));
  EXPECT_TRUE(thread->IsRunning());
  EXPECT_FALSE(thread->Run(true));  // already running
  EXPECT_TRUE(testsupport::WaitFor([&] { return probe.calls.load() >= 5; }));

  EXPECT_TRUE(thread->Run(false));
  EXPECT_FALSE(thread->Run(false));  // already stopped
  EXPECT_EQ(thread->GetStatus(), XTHREADSTATUS_STOP);
  // Once the flag is down after Run(false), no call is under way or about to start.
  EXPECT_TRUE(testsupport::WaitFor([&] { return !thread->IsInFunction(); }));
  int stoppedat = probe.calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(probe.calls.load(), stoppedat);

  EXPECT_TRUE(thread->Run(true));
  EXPECT_TRUE(testsupport::WaitFor([&] { return probe.calls.load() >= stoppedat + 3; }));
  EXPECT_TRUE(thread->End());
  EXPECT_EQ(thread->GetStatus(), XTHREADSTATUS_END);
  int endedat = probe.calls.load();
  EXPECT_FALSE(thread->End());  // already ended
  // Run(true) after the end changes the status but calls nothing any more.
  EXPECT_TRUE(thread->Run(true));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(probe.calls.load(), endedat);
  EXPECT_TRUE(thread->End());  // the routine is gone: nothing to wait for
  EXPECT_EQ(thread->GetStatus(), XTHREADSTATUS_END);
  EXPECT_TRUE(Delete(thread));
  EXPECT_EQ(probe.mostinside.load(), 1);
}

TEST(XThread, IniStoppedCallsNothingUntilRun) {
  PROBE probe;
  XTHREAD* thread = NewThread(&probe);
  ASSERT_NE(thread, nullptr);
  thread->SetWaitYield(0);
  ASSERT_TRUE(thread->Ini(false));
  EXPECT_EQ(thread->GetStatus(), XTHREADSTATUS_STOP);
  EXPECT_TRUE(testsupport::WaitFor([&] { return thread->IsRoutineStarted(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(probe.calls.load(), 0);
  EXPECT_TRUE(thread->Run(true));
  EXPECT_TRUE(testsupport::WaitFor([&] { return probe.calls.load() > 100; }));  // wait 0: back to back
  EXPECT_TRUE(Delete(thread));  // the destructor ends it
}

TEST(XThread, NullFunctionStartsAndEndsAtOnce) {
  XTHREAD* thread = XFACTORY::GetInstance()->CreateThread(5, u"null", nullptr, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(thread->Ini(true));
  EXPECT_TRUE(thread->End());
  EXPECT_EQ(thread->GetStatus(), XTHREADSTATUS_END);
  EXPECT_FALSE(thread->IsRoutineStarted());
  EXPECT_TRUE(Delete(thread));
}

TEST(XThread, EndBeforeIniAndWaitToEndOfANewThread) {
  PROBE probe;
  XTHREAD* thread = NewThread(&probe);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(thread->End());  // no routine ever started
  EXPECT_EQ(thread->GetStatus(), XTHREADSTATUS_END);
  EXPECT_FALSE(thread->End());
  EXPECT_TRUE(thread->WaitToEnd(1));
  EXPECT_TRUE(Delete(thread));
}

TEST(XThread, EndWaitsForALongCallToReturn) {
  PROBE probe;
  probe.hold = true;
  XTHREAD* thread = NewThread(&probe);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(thread->Ini(true));
  ASSERT_TRUE(testsupport::WaitFor([&] { return probe.calls.load() == 1; }));
  EXPECT_TRUE(thread->IsInFunction());
  // Let go once End has asked the routine to exit: End is then waiting for the call.
  std::atomic<bool> waited{false};
  std::thread release([&] {
    waited = testsupport::WaitFor([&] { return thread->GetStatus() == XTHREADSTATUS_EXIT; });
    probe.hold = false;
  });
  EXPECT_TRUE(thread->End());
  EXPECT_TRUE(probe.returned.load());  // End came back only after the call did
  EXPECT_EQ(thread->GetStatus(), XTHREADSTATUS_END);
  EXPECT_FALSE(thread->IsInFunction());
  release.join();
  EXPECT_TRUE(waited.load());
  EXPECT_TRUE(Delete(thread));
}

// Deleting right after Ini, End, or both, must never leave a routine on a freed object
// (the sanitizer build catches a use after free here).
TEST(XThread, DeleteRightAfterIniOrEndIsSafe) {
  for (int c = 0; c < 200; c++) {
    PROBE probe;
    XTHREAD* thread = NewThread(&probe);
    ASSERT_NE(thread, nullptr);
    thread->SetWaitYield(c % 3);
    ASSERT_TRUE(thread->Ini(c % 2 == 0));
    if (c % 4 < 2) thread->End();
    ASSERT_TRUE(Delete(thread));
  }
}

// Ini after End starts a fresh routine; never do two routines share the object.
TEST(XThread, RestartAfterEndNeverRunsTwoRoutines) {
  PROBE probe;
  XTHREAD* thread = NewThread(&probe);
  ASSERT_NE(thread, nullptr);
  thread->SetWaitYield(0);
  for (int c = 0; c < 100; c++) {
    int before = probe.calls.load();
    ASSERT_TRUE(thread->Ini(true));
    if (c % 2) {
      ASSERT_TRUE(testsupport::WaitFor([&] { return probe.calls.load() > before; }));
    }
    ASSERT_TRUE(thread->End());
  }
  EXPECT_TRUE(Delete(thread));
  EXPECT_LE(probe.mostinside.load(), 1);
}

namespace {

/// A worker whose function starts its own thread again once End has asked it to exit.
struct RESTARTER {
  XTHREAD* thread = nullptr;
  std::atomic<bool> restart{true};
  std::atomic<bool> refused{false};
};

void RunAgainOnExit(void* param) {
  RESTARTER* r = static_cast<RESTARTER*>(param);
  while (r->restart.load() && r->thread->GetStatus() != XTHREADSTATUS_EXIT) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (r->restart.load() && !r->thread->Run(true)) r->refused = true;
}

}  // namespace

// An exit request is not undone by the thread's own function: End ends the routine, and the
// delete that follows does not wait for ever.
TEST(XThread, ExitRequestWinsOverRunFromTheWorkersOwnFunction) {
  RESTARTER r;
  XTHREAD* thread = XFACTORY::GetInstance()->CreateThread(5, u"restarter", RunAgainOnExit, &r);
  ASSERT_NE(thread, nullptr);
  r.thread = thread;
  ASSERT_TRUE(thread->Ini(true));
  ASSERT_TRUE(testsupport::WaitFor([&] { return thread->IsInFunction(); }));
  EXPECT_TRUE(thread->End());
  EXPECT_EQ(thread->GetStatus(), XTHREADSTATUS_END);
  EXPECT_TRUE(r.refused.load());
  r.restart = false;  // lets a routine that outlived End go, so that the delete comes back
  EXPECT_TRUE(Delete(thread));
}

namespace {

struct LOCKER {
  XMUTEX* mutex;
  std::atomic<bool> tried{false};
  std::atomic<bool> locked{false};
  std::atomic<bool> unlockrefused{false};
};

void LockOnce(void* param) {
  LOCKER* l = static_cast<LOCKER*>(param);
  if (l->tried.exchange(true)) return;
  l->unlockrefused = !l->mutex->UnLock();  // not the holder
  l->locked = l->mutex->Lock();
  l->mutex->UnLock();
}

}  // namespace

TEST(XThread, WorkerWaitsForAMutexHeldTwiceByAnotherThread) {
  LOCKER l;
  l.mutex = XFACTORY::GetInstance()->CreateMutex();
  ASSERT_NE(l.mutex, nullptr);
  ASSERT_TRUE(l.mutex->Lock());
  ASSERT_TRUE(l.mutex->Lock());  // re-entrant for its holder
  XTHREAD* thread = XFACTORY::GetInstance()->CreateThread(5, u"locker", LockOnce, &l);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(thread->Ini(true));
  ASSERT_TRUE(testsupport::WaitFor([&] { return l.tried.load(); }));
  EXPECT_TRUE(testsupport::WaitFor([&] { return l.unlockrefused.load(); }));
  EXPECT_TRUE(l.mutex->UnLock());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(l.locked.load());  // still held once
  EXPECT_TRUE(l.mutex->UnLock());
  EXPECT_TRUE(testsupport::WaitFor([&] { return l.locked.load(); }));
  EXPECT_FALSE(l.mutex->UnLock());  // nobody holds it now
  EXPECT_TRUE(Delete(thread));
  EXPECT_TRUE(XFACTORY::GetInstance()->DeleteMutex(l.mutex));
}

namespace {

struct STREAMLIKE {
  XFSMACHINE machine{1};
  std::atomic<int> transitions{0};
};

// A worker round as a stream's: apply the pending event, if any.
void ApplyRound(void* param) {
  STREAMLIKE* s = static_cast<STREAMLIKE*>(param);
  if (s->machine.GetEvent() != 0 && s->machine.CheckTransition()) s->transitions++;
}

}  // namespace

// As the UDP stream runs it: time-critical, no wait between rounds. The controlling thread
// sets each event once the previous one was applied; none may be lost.
TEST(XThread, EventsSetWhileAWorkerAppliesThem) {
  STREAMLIKE s;
  ASSERT_TRUE(s.machine.AddState(1, 10, 2, -1));
  ASSERT_TRUE(s.machine.AddState(2, 20, 1, -1));
  XTHREAD* thread = XFACTORY::GetInstance()->CreateThread(7, u"apply", ApplyRound, &s);
  ASSERT_NE(thread, nullptr);
  thread->SetWaitYield(0);
  thread->SetPriority(XTHREADPRIORITY_TIMECRITICAL);
  ASSERT_TRUE(thread->Ini(true));
  constexpr int rounds = 5000;
  for (int c = 0; c < rounds; c++) {
    int expected = s.transitions.load() + 1;
    s.machine.SetEvent(s.machine.GetCurrentState() == 1 ? 10 : 20);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (s.transitions.load() < expected && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_GE(s.transitions.load(), expected) << "round " << c;
  }
  EXPECT_TRUE(thread->End());
  EXPECT_EQ(s.transitions.load(), rounds);
  EXPECT_EQ(s.machine.GetCurrentState(), 1);
  EXPECT_TRUE(Delete(thread));
}
