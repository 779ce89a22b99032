// XWINDOWSMUTEX: re-entrant for its holder, refused to other threads, failing without its platform mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "w32testplatform.h"
#include "xwindowsmutex.h"

namespace {

/// The mutex's locked flag, which only the kinds see.
struct PROBE : XWINDOWSMUTEX {
  bool IsLocked() const { return locked; }
  HANDLE Handle() const { return mutexhandle; }
};

bool UnLockFromOtherThread(XMUTEX& m) {
  bool result = true;
  std::thread t([&] { result = m.UnLock(); });
  t.join();
  return result;
}

}  // namespace

TEST(XWindowsMutex, HolderLocksAgainAndUnlocksAsOften) {
  PROBE m;
  EXPECT_FALSE(m.IsLocked());
  EXPECT_TRUE(m.Lock());
  EXPECT_TRUE(m.IsLocked());
  EXPECT_TRUE(m.Lock());
  EXPECT_TRUE(m.UnLock());
  EXPECT_FALSE(UnLockFromOtherThread(m));  // still held once, by this thread
  EXPECT_TRUE(m.UnLock());
  EXPECT_FALSE(m.IsLocked());
  EXPECT_FALSE(m.UnLock());  // more unlocks than locks
}

TEST(XWindowsMutex, UnLockByAnotherThreadFailsAndLeavesItLocked) {
  PROBE m;
  ASSERT_TRUE(m.Lock());
  EXPECT_FALSE(UnLockFromOtherThread(m));
  EXPECT_TRUE(m.IsLocked());
  EXPECT_TRUE(m.UnLock());
}

TEST(XWindowsMutex, LockWaitsUntilTheHolderUnlocks) {
  XWINDOWSMUTEX m;
  ASSERT_TRUE(m.Lock());
  std::atomic<bool> entered{false};
  std::atomic<long> tid{0};
  std::thread t([&] {
    tid = testsupport::ThisThreadId();
    EXPECT_TRUE(m.Lock());
    entered = true;
    EXPECT_TRUE(m.UnLock());
  });
  // Unlocked once the other thread waits for it.
  EXPECT_TRUE(testsupport::WaitFor([&] { return tid.load() && testsupport::ThreadWaitsForLock(tid.load()); }));
  EXPECT_FALSE(entered.load());
  EXPECT_TRUE(m.UnLock());
  t.join();
  EXPECT_TRUE(entered.load());
}

TEST(XWindowsMutex, ExcludesOtherThreads) {
  XWINDOWSMUTEX m;
  long counter = 0;  // only the mutex protects it
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++)
    threads.emplace_back([&] {
      for (int k = 0; k < 5000; k++) {
        ASSERT_TRUE(m.Lock());
        counter++;
        ASSERT_TRUE(m.UnLock());
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
TEST(XWindowsMutex, WithoutItsPlatformMutexEveryOperationFails) {
  w32::FailNext("CreateMutexW", ERROR_NOT_ENOUGH_MEMORY);
  PROBE m;
  EXPECT_FALSE(m.Lock());
  EXPECT_FALSE(m.IsLocked());
  EXPECT_FALSE(m.UnLock());
}
#endif

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
TEST(XWindowsMutex, FailedPlatformCallsReportFalse) {
  PROBE m;
  w32::FailNext("WaitForSingleObject", ERROR_INVALID_HANDLE);
  EXPECT_FALSE(m.Lock());
  EXPECT_FALSE(m.IsLocked());
  ASSERT_TRUE(m.Lock());
  w32::FailNext("ReleaseMutex", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(m.UnLock());
  EXPECT_TRUE(m.IsLocked());
  EXPECT_TRUE(m.UnLock());
  EXPECT_FALSE(m.IsLocked());
}
#endif

// A holder that ends without unlocking abandons the mutex; the next Lock takes it over and
// holds it like any other, so the others still wait until that thread unlocks.
TEST(XWindowsMutex, AbandonedMutexIsTakenOverAndStillExcludesTheOthers) {
  PROBE m;
  std::thread t([&] { ASSERT_TRUE(m.Lock()); });  // ends holding it
  t.join();
  EXPECT_TRUE(m.Lock());
  EXPECT_TRUE(m.IsLocked());
  DWORD other = WAIT_FAILED;
  std::thread u([&] { other = WaitForSingleObject(m.Handle(), 0); });
  u.join();
  EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT));  // held by this thread
  EXPECT_TRUE(m.UnLock());
  EXPECT_FALSE(m.UnLock());  // one Lock, one UnLock
  bool locked = false;
  std::thread w([&] {
    locked = m.Lock();
    if (locked) m.UnLock();
  });
  w.join();
  EXPECT_TRUE(locked);
}
