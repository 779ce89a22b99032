// Contract of the stand-in's kernel objects: per-thread last error, handle table, fault seam.
#include <gtest/gtest.h>

#include "w32testplatform.h"

namespace {

DWORD WINAPI ReadAndSetLastError(LPVOID other) {
  *static_cast<DWORD*>(other) = GetLastError();
  SetLastError(7);
  return 0;
}

}  // namespace

// A platform thread, not one of the C++ library, whose start and end may set the creator's
// error on Windows.
TEST(W32Kernel, LastErrorIsPerThread) {
  DWORD other = 1;
  HANDLE thread = CreateThread(nullptr, 0, ReadAndSetLastError, &other, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  SetLastError(42);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), 42u);
  CloseHandle(thread);
}

TEST(W32Kernel, ClosingAnUnknownHandleFails) {
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x12345)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's handle table
TEST(W32Kernel, HandleLivesUntilClosedOnce) {
  HANDLE h = w32::NewHandle(std::make_shared<w32::KOBJECT>());
  EXPECT_NE(w32::LookupHandle(h), nullptr);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(w32::LookupHandle(h), nullptr);
  EXPECT_FALSE(CloseHandle(h));
}
#endif

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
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
#endif
