// XWINDOWSTHREAD on the stand-in: priorities as nice values, a stopped worker that does not
// spin, and End timing out on a busy function without the object going under its routine.
#include "xwindowsthread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "testsupport.h"
#include "xfactory.h"

namespace {

struct PROBE {
  std::atomic<int> calls{0};
  std::atomic<int> nice{-100};  ///< nice value of the worker, sampled by the last call
  std::atomic<bool> hold{false};
  std::atomic<bool> returned{false};
  std::atomic<int> inside{0};
  std::atomic<int> mostinside{0};
  pthread_t self{};
  std::atomic<bool> haveself{false};
};

void Sample(void* param) {
  PROBE* p = static_cast<PROBE*>(param);
  errno = 0;
  p->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  if (!p->haveself.load()) {
    p->self = pthread_self();
    p->haveself = true;
  }
  int now = ++p->inside;
  if (now > p->mostinside.load()) p->mostinside = now;
  p->calls++;
  while (p->hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  p->inside--;
  p->returned = true;
}

int NiceAfterIni(XBYTE priority) {
  PROBE probe;
  XWINDOWSTHREAD thread(5, u"nice", Sample, &probe);
  thread.SetWaitYield(1);
  thread.SetPriority(priority);
  EXPECT_TRUE(thread.Ini(true));
  // Ini has applied the priority when it returns: take a sample from a later call.
  int after = probe.calls.load() + 2;
  EXPECT_TRUE(testsupport::WaitFor([&] { return probe.calls.load() >= after; }));
  return probe.nice.load();
}

double ThreadCpuMs(pthread_t thread) {
  clockid_t clock;
  if (pthread_getcpuclockid(thread, &clock) != 0) return -1;
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

}  // namespace

/// Whether a thread of this process may take a nice value below the process's (root, or
/// CAP_SYS_NICE, or a nice limit that allows it), tried on a thread of its own.
bool MayRaisePriority() {
  bool may = false;
  std::thread probe([&] {
    const id_t self = static_cast<id_t>(syscall(SYS_gettid));
    const int process = getpriority(PRIO_PROCESS, 0);
    may = process > -20 && setpriority(PRIO_PROCESS, self, process - 1) == 0;
  });
  probe.join();
  return may;
}

int Clamped(int nice) { return nice < -20 ? -20 : nice > 19 ? 19 : nice; }

TEST(XWindowsThread, PrioritiesMapToNiceValues) {
  const int process = getpriority(PRIO_PROCESS, 0);
  struct CASE {
    XBYTE priority;
    int offset;  // nice value relative to the process's
  } cases[] = {{XTHREADPRIORITY_DEFAULT, 0}, {XTHREADPRIORITY_NORMAL, 0}, {7, 0}, {XTHREADPRIORITY_LOWEST, 5}};
  for (const CASE& c : cases) EXPECT_EQ(NiceAfterIni(c.priority), Clamped(process + c.offset)) << int(c.priority);
}

TEST(XWindowsThread, RaisedPrioritiesMapToNiceValuesWhereTheProcessMayRaiseThem) {
  const int process = getpriority(PRIO_PROCESS, 0);
  if (!MayRaisePriority()) {
    // Without the right the thread keeps the process's value, which is all that can be seen.
    EXPECT_EQ(NiceAfterIni(XTHREADPRIORITY_HIGHEST), process);
    GTEST_SKIP() << "this process may not raise a thread's priority (no CAP_SYS_NICE): "
                    "highest and time-critical keep the process's nice value "
                 << process;
  }
  EXPECT_EQ(NiceAfterIni(XTHREADPRIORITY_HIGHEST), Clamped(process - 5));
  EXPECT_EQ(NiceAfterIni(XTHREADPRIORITY_TIMECRITICAL), Clamped(process - 10));
}

TEST(XWindowsThread, WaitZeroSleepsAMilliSecond) {
  XWINDOWSTHREAD thread(5, u"wait", nullptr, nullptr);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(thread.Wait(0));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
}

// A worker with no wait between rounds, as the UDP stream runs it, must not take a whole
// core while it is stopped.
TEST(XWindowsThread, StoppedWorkerWithoutWaitDoesNotSpin) {
  PROBE probe;
  XWINDOWSTHREAD thread(7, u"nowait", Sample, &probe);
  thread.SetWaitYield(0);
  ASSERT_TRUE(thread.Ini(true));
  ASSERT_TRUE(testsupport::WaitFor([&] { return probe.haveself.load(); }));
  ASSERT_TRUE(thread.Run(false));
  double before = ThreadCpuMs(probe.self);
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  double used = ThreadCpuMs(probe.self) - before;
  EXPECT_LT(used, 200.0) << "a stopped worker used " << used << " ms of CPU in 400 ms";
  EXPECT_TRUE(thread.End());
}

// End gives up after its time-out while the function still runs; deleting the thread then waits for
// the routine instead of freeing the object under it.
TEST(XWindowsThread, DeleteAfterTimedOutEndWaitsForTheRoutine) {
  PROBE probe;
  probe.hold = true;
  XTHREAD* thread = XFACTORY::GetInstance()->CreateThread(8, u"busy", Sample, &probe);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->GetEndTimeOut(), 10000u);  // what End waits unless a test shortens it
  thread->SetEndTimeOut(100);
  ASSERT_TRUE(thread->Ini(true));
  ASSERT_TRUE(testsupport::WaitFor([&] { return probe.calls.load() == 1; }));
  EXPECT_TRUE(thread->End());  // true although it timed out
  EXPECT_EQ(thread->GetStatus(), XTHREADSTATUS_EXIT);
  EXPECT_TRUE(thread->IsInFunction());
  // Let go once this thread waits for the routine.
  const long self = testsupport::ThisThreadId();
  std::atomic<bool> waited{false};
  std::thread release([&] {
    waited = testsupport::WaitFor([&] { return testsupport::ThreadWaitsForLock(self); });
    probe.hold = false;
  });
  EXPECT_TRUE(XFACTORY::GetInstance()->DeleteThread(8, thread));
  EXPECT_TRUE(probe.returned.load());
  release.join();
  EXPECT_TRUE(waited.load());
}

// Ini after such an End lets the old routine finish before a new one starts on the object.
TEST(XWindowsThread, IniAfterTimedOutEndWaitsForTheOldRoutine) {
  PROBE probe;
  probe.hold = true;
  XWINDOWSTHREAD thread(8, u"busy", Sample, &probe);
  thread.SetEndTimeOut(100);
  ASSERT_TRUE(thread.Ini(true));
  ASSERT_TRUE(testsupport::WaitFor([&] { return probe.calls.load() == 1; }));
  EXPECT_TRUE(thread.End());
  // Let go once this thread waits for the routine.
  const long self = testsupport::ThisThreadId();
  std::atomic<bool> waited{false};
  std::thread release([&] {
    waited = testsupport::WaitFor([&] { return testsupport::ThreadWaitsForLock(self); });
    probe.hold = false;
  });
  ASSERT_TRUE(thread.Ini(true));
  EXPECT_TRUE(probe.returned.load());
  EXPECT_TRUE(testsupport::WaitFor([&] { return probe.calls.load() >= 3; }));
  EXPECT_EQ(probe.mostinside.load(), 1);
  EXPECT_TRUE(thread.End());
  EXPECT_EQ(thread.GetStatus(), XTHREADSTATUS_END);
  release.join();
  EXPECT_TRUE(waited.load());
}
