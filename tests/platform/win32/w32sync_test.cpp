// Contract of the stand-in's mutexes: ownership by thread, re-entrance, time-outs, abandonment.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "w32testplatform.h"

namespace {

/// A mutex handle closed at the end of the test.
struct MUTEX {
  // A nonzero `owned` makes the creating thread the owner at once; with no name, each MUTEX is a
  // separate mutex.
  explicit MUTEX(BOOL owned = FALSE) : handle(CreateMutexW(nullptr, owned, nullptr)) {}
  ~MUTEX() {
    // A null handle, from a failed creation or one the test closed and cleared itself, is skipped
    // so nothing is closed twice.
    if (handle) CloseHandle(handle);
  }
  HANDLE handle;
};

/// The result of a wait on `handle` from a thread of its own.
DWORD WaitFromOtherThread(HANDLE handle, DWORD milliseconds, bool release = true) {
  DWORD result = 0;
  std::thread t([&] {
    result = WaitForSingleObject(handle, milliseconds);
    // The thread must release what it got before it ends; otherwise it would abandon the mutex,
    // and the next wait would return WAIT_ABANDONED instead of WAIT_OBJECT_0.
    if (release && (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)) ReleaseMutex(handle);
  });
  // Joining before the return makes sure `result` holds the thread's write when it is read.
  t.join();
  return result;
}

}  // namespace

TEST(W32Mutex, OwnerMayWaitAgainAndReleasesAsOftenAsItWaited) {
  MUTEX m;
  ASSERT_NE(m.handle, nullptr);
  EXPECT_EQ(WaitForSingleObject(m.handle, INFINITE), WAIT_OBJECT_0);
  // The owner's second wait succeeds even with a zero time-out and raises its count to two, so two
  // releases are needed before another thread can take it.
  EXPECT_EQ(WaitForSingleObject(m.handle, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m.handle));
  EXPECT_EQ(WaitFromOtherThread(m.handle, 0), WAIT_TIMEOUT);  // still held once
  EXPECT_TRUE(ReleaseMutex(m.handle));
  EXPECT_EQ(WaitFromOtherThread(m.handle, 0), WAIT_OBJECT_0);
  SetLastError(0);
  // The count is zero now, so this release finds no owner.
  EXPECT_FALSE(ReleaseMutex(m.handle));  // released more often than taken
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST(W32Mutex, ReleaseByAnotherThreadFailsWithNotOwner) {
  MUTEX m;
  ASSERT_EQ(WaitForSingleObject(m.handle, INFINITE), WAIT_OBJECT_0);
  BOOL released = TRUE;
  DWORD error = 0;
  std::thread t([&] {
    released = ReleaseMutex(m.handle);
    error = GetLastError();
  });
  t.join();
  EXPECT_FALSE(released);
  EXPECT_EQ(error, ERROR_NOT_OWNER);
  // The failed release by the other thread left the owner's count unchanged.
  EXPECT_TRUE(ReleaseMutex(m.handle));  // the owner still holds it
}

TEST(W32Mutex, InitialOwnerHoldsItUntilRelease) {
  MUTEX m(TRUE);
  // The 20 ms wait times out because the creating thread holds the mutex from creation.
  EXPECT_EQ(WaitFromOtherThread(m.handle, 20), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m.handle));
  EXPECT_EQ(WaitFromOtherThread(m.handle, 0), WAIT_OBJECT_0);
}

TEST(W32Mutex, InfiniteWaitReturnsOnceTheOwnerReleases) {
  MUTEX m;
  ASSERT_EQ(WaitForSingleObject(m.handle, INFINITE), WAIT_OBJECT_0);
  std::atomic<bool> got{false};
  std::atomic<long> tid{0};
  std::thread t([&] {
    tid = testsupport::ThisThreadId();
    EXPECT_EQ(WaitForSingleObject(m.handle, INFINITE), WAIT_OBJECT_0);
    got = true;
    ReleaseMutex(m.handle);
  });
  // Released once the other thread waits for it.
  EXPECT_TRUE(testsupport::WaitFor([&] { return tid.load() && testsupport::ThreadWaitsForLock(tid.load()); }));
  // Still false while the owner holds the mutex, so the other thread is blocked rather than
  // finished.
  EXPECT_FALSE(got.load());
  EXPECT_TRUE(ReleaseMutex(m.handle));
  t.join();
  EXPECT_TRUE(got.load());
}

TEST(W32Mutex, ExcludesOtherThreads) {
  MUTEX m;
  // Four threads doing 5000 increments each should give 20000; any overlapping increment could
  // lose an update and leave the total short.
  int counter = 0;  // deliberately not atomic: only the mutex protects it
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++)
    threads.emplace_back([&] {
      for (int k = 0; k < 5000; k++) {
        ASSERT_EQ(WaitForSingleObject(m.handle, INFINITE), WAIT_OBJECT_0);
        counter++;
        ASSERT_TRUE(ReleaseMutex(m.handle));
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
}

TEST(W32Mutex, ThreadEndingWhileHoldingItAbandonsIt) {
  MUTEX m;
  std::thread t([&] { WaitForSingleObject(m.handle, INFINITE); });  // ends without releasing
  t.join();
  // The wait succeeds but reports the abandonment, and this thread now owns the mutex: another
  // thread times out, and one release frees it.
  EXPECT_EQ(WaitForSingleObject(m.handle, 0), WAIT_ABANDONED);  // and the waiter owns it now
  EXPECT_EQ(WaitFromOtherThread(m.handle, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m.handle));
  EXPECT_EQ(WaitFromOtherThread(m.handle, 0), WAIT_OBJECT_0);
}

TEST(W32Mutex, RefusesWhatItCannotDo) {
#if defined(NORVANE_W32_STANDIN)
  SetLastError(0);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Global\\shared"), nullptr);  // named: not supported here
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
#endif

  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(reinterpret_cast<HANDLE>(0x4321)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  MUTEX closed;
  // The test closes the handle itself and then clears it, so the destructor does not close it a
  // second time.
  CloseHandle(closed.handle);
  EXPECT_EQ(WaitForSingleObject(closed.handle, 0), WAIT_FAILED);
  closed.handle = nullptr;

#if defined(NORVANE_W32_STANDIN)
  w32::FailNext("CreateMutexW", ERROR_NOT_ENOUGH_MEMORY);
  SetLastError(0);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

  MUTEX m;
  ASSERT_EQ(WaitForSingleObject(m.handle, 0), WAIT_OBJECT_0);
  w32::FailNext("ReleaseMutex", ERROR_ACCESS_DENIED);
  // The injected failure applies to this one call only: the next release succeeds, so ownership
  // was kept.
  EXPECT_FALSE(ReleaseMutex(m.handle));
  EXPECT_TRUE(ReleaseMutex(m.handle));
#endif
}
