// Contract of the stand-in's threads: the routine runs once with its parameter, the handle is
// signalled when it returns and outlives nothing it should not, priorities map to nice values.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "w32testplatform.h"

#if defined(NORVANE_W32_STANDIN)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

struct GATE {
  std::atomic<bool> open{false};
  std::atomic<int> calls{0};
#if defined(NORVANE_W32_STANDIN)
  std::atomic<pid_t> tid{0};
#endif
  std::atomic<int> finished{0};  ///< the routine's last step
};

DWORD WINAPI GatedRoutine(LPVOID parameter) {
  GATE* gate = static_cast<GATE*>(parameter);
#if defined(NORVANE_W32_STANDIN)
  gate->tid = static_cast<pid_t>(syscall(SYS_gettid));
#endif
  gate->calls++;
  while (!gate->open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  gate->finished++;
  return 42;
}

DWORD WINAPI QuickRoutine(LPVOID parameter) {
  static_cast<GATE*>(parameter)->calls++;
  return 7;
}

}  // namespace

TEST(W32Thread, HandleIsSignalledWhenTheRoutineReturns) {
  GATE gate;
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, GatedRoutine, &gate, 0, &id);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(h, 20), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  gate.open = true;
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(gate.calls.load(), 1);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
}

TEST(W32Thread, ClosingTheHandleDoesNotStopTheThread) {
  static GATE gate;  // outlives the test: nothing but the routine's own end tells it is done
  HANDLE h = CreateThread(nullptr, 0, GatedRoutine, &gate, 0, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(CloseHandle(h));
  gate.open = true;
  // The routine still runs to its end although nobody holds its handle.
  for (int c = 0; c < 5000 && gate.finished.load() == 0; c++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(gate.finished.load(), 1);
}

TEST(W32Thread, AQuickRoutineStillLeavesAHandleToWaitOn) {
  GATE gate;
  HANDLE h = CreateThread(nullptr, 256 * 1024, QuickRoutine, &gate, 0, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(h);
  // A stack size below the host's minimum is rounded up, not refused.
  h = CreateThread(nullptr, 1, QuickRoutine, &gate, 0, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
  CloseHandle(h);
  EXPECT_EQ(gate.calls.load(), 2);
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's checks, limits and handle table
TEST(W32Thread, RefusalsSetTheLastError) {
  GATE gate;
  SetLastError(0);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, &gate, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Suspended creation is not offered by the stand-in.
  EXPECT_EQ(CreateThread(nullptr, 0, QuickRoutine, &gate, 0x4, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  w32::FailNext("CreateThread", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CreateThread(nullptr, 0, QuickRoutine, &gate, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(gate.calls.load(), 0);

  HANDLE notathread = w32::NewHandle(std::make_shared<w32::KOBJECT>());
  EXPECT_FALSE(SetThreadPriority(notathread, THREAD_PRIORITY_LOWEST));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetThreadPriority(notathread), THREAD_PRIORITY_ERROR_RETURN);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(notathread, &code));
  CloseHandle(notathread);
}
#endif

#if defined(NORVANE_W32_STANDIN)  // the stand-in's nice values
TEST(W32Thread, PrioritiesAreLevelsAndNiceValues) {
  GATE gate;
  HANDLE h = CreateThread(nullptr, 0, GatedRoutine, &gate, 0, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_NORMAL);
  EXPECT_FALSE(SetThreadPriority(h, 7));  // not a level
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  for (int level : {THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_LOWEST}) {
    EXPECT_TRUE(SetThreadPriority(h, level));
    EXPECT_EQ(GetThreadPriority(h), level);
  }
  // Lowering is always allowed on the host, so the lowest level shows as a higher nice value.
  while (gate.tid.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  errno = 0;
  int process = getpriority(PRIO_PROCESS, 0);
  int thread = getpriority(PRIO_PROCESS, static_cast<id_t>(gate.tid.load()));
  EXPECT_EQ(errno, 0);
  EXPECT_GT(thread, process);
  // A real-time policy is never used, whatever the level.
  EXPECT_EQ(sched_getscheduler(gate.tid.load()), SCHED_OTHER);
  gate.open = true;
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  CloseHandle(h);
}
#endif
