// Contract of the stand-in's events: manual and automatic reset, initial state, waits across threads.
#include <gtest/gtest.h>

#include <thread>

#include "w32testplatform.h"

namespace {

/// An event handle closed at the end of the test.
struct EVENT {
  // The constructor passes the two flags straight to CreateEventW, with no security attributes and
  // no name. If the create fails, handle stays null; the destructor skips a null handle, and the
  // tests check for it with ASSERT_NE.
  EVENT(BOOL manual, BOOL initial) : handle(CreateEventW(nullptr, manual, initial, nullptr)) {}
  ~EVENT() {
    if (handle) CloseHandle(handle);
  }
  HANDLE handle;
};

}  // namespace

TEST(W32Event, ManualResetStaysSignalledUntilReset) {
  EVENT e(TRUE, FALSE);
  ASSERT_NE(e.handle, nullptr);
  // A zero timeout only polls and never blocks, so WAIT_TIMEOUT here means the new event starts
  // unsignalled.
  EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(e.handle));
  EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_OBJECT_0);  // a wait does not reset it
  EXPECT_TRUE(ResetEvent(e.handle));
  EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_TIMEOUT);
}

TEST(W32Event, AutoResetLetsOneWaitThrough) {
  EVENT e(FALSE, TRUE);  // signalled from the start
  EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_OBJECT_0);
  // The first wait used up the initial signal of this automatic-reset event, so the next poll
  // finds it unsignalled.
  EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(e.handle));
  EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e.handle, 0), WAIT_TIMEOUT);
}

TEST(W32Event, WaitInOneThreadEndsWhenAnotherSignals) {
  EVENT e(TRUE, FALSE);
  DWORD result = WAIT_FAILED;
  // The thread writes result through the reference, and it is read only after join. SetEvent may
  // run before or after the thread starts waiting; a manual-reset event stays signalled, so the
  // wait returns in both cases.
  std::thread waiter([&] { result = WaitForSingleObject(e.handle, INFINITE); });
  EXPECT_TRUE(SetEvent(e.handle));
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
}

TEST(W32Event, NamesAndOtherHandlesAreRefused) {
#if defined(NORVANE_W32_STANDIN)
  // The error is cleared first, so the check below can only pass if the refused create set it.
  SetLastError(0);
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"shared"), nullptr);  // named events are not offered
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
#endif

  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  ASSERT_NE(mutex, nullptr);
  // A mutex is a valid handle of another kind; SetEvent refuses it just as it refuses a closed
  // one.
  EXPECT_FALSE(SetEvent(mutex));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(mutex);

  EVENT e(TRUE, FALSE);
  HANDLE closed = e.handle;
  CloseHandle(closed);
  // The handle is cleared so the EVENT destructor does not close it a second time.
  e.handle = nullptr;
  EXPECT_FALSE(ResetEvent(closed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
}

#if defined(NORVANE_W32_STANDIN)
TEST(W32Event, CreateFailsThroughTheFaultSeam) {
  w32::FailNext("CreateEventW", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EVENT e(TRUE, FALSE);
  EXPECT_NE(e.handle, nullptr);
}
#endif
