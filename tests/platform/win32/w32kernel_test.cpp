// Contract of the stand-in's kernel objects: per-thread last error, handle table, fault seam.
#include <gtest/gtest.h>

#include <thread>

#include "norvane_win32.h"

TEST(W32Kernel, LastErrorIsPerThread) {
  SetLastError(42);
  DWORD other = 1;
  std::thread t([&] { other = GetLastError(); SetLastError(7); });
  t.join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), 42u);
}

TEST(W32Kernel, ClosingAnUnknownHandleFails) {
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x12345)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST(W32Kernel, HandleLivesUntilClosedOnce) {
  HANDLE h = w32::NewHandle(std::make_shared<w32::KOBJECT>());
  EXPECT_NE(w32::LookupHandle(h), nullptr);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(w32::LookupHandle(h), nullptr);
  EXPECT_FALSE(CloseHandle(h));
}

TEST(W32Kernel, FaultSeamFailsTheChosenCall) {
  w32::FailNext("WaitForSingleObject", ERROR_ACCESS_DENIED, 1);
  HANDLE h = w32::NewHandle(std::make_shared<w32::KOBJECT>());
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);  // skipped fault: the object's own answer
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);  // this one is the injected fault
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  DWORD e = 0;
  EXPECT_FALSE(w32::ShouldFail("WaitForSingleObject", &e));
  CloseHandle(h);
}
