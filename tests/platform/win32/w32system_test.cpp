// Contract of the stand-in's system services: sleep, counter, version, memory, token, shut-down.
#include <gtest/gtest.h>

#if defined(NORVANE_W32_STANDIN)
#include <pthread.h>
#include <sched.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "w32testplatform.h"

namespace {

HANDLE OpenToken(DWORD access = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY) {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), access, &token));
  return token;
}

BOOL SetShutdownPrivilege(HANDLE token, bool enable) {
  TOKEN_PRIVILEGES p = {};
  EXPECT_TRUE(LookupPrivilegeValueW(nullptr, W32TEXT("SeShutdownPrivilege"), &p.Privileges[0].Luid));
  p.PrivilegeCount = 1;
  p.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  return AdjustTokenPrivileges(token, FALSE, &p, 0, nullptr, nullptr);
}

}  // namespace

TEST(W32System, CounterIsMonotonicAndFrequencyGiven) {
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_GT(f.QuadPart, 0);
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  Sleep(2);
  for (int i = 0; i < 1000; i++) {
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    ASSERT_GE(b.QuadPart, a.QuadPart);
  }
  // Sleep(2) has passed between the first reading and the others.
  EXPECT_GE(b.QuadPart - a.QuadPart, f.QuadPart * 2 / 1000);

#if defined(NORVANE_W32_STANDIN)
  w32::FailNext("QueryPerformanceCounter", ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(QueryPerformanceCounter(&a));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
#endif
}

// Sleep(0) gives the rest of the time slice to another thread that is ready, and comes back.
// Shown with two real-time threads of one priority on one processor: there the second runs
// only when the first, looping on Sleep(0), gives the processor up. The threads are made with
// the host's own scheduling calls, so the case is the stand-in's.
#if defined(NORVANE_W32_STANDIN)
TEST(W32System, SleepZeroOnlyYields) {
  Sleep(0);  // with nothing else ready it comes back at once

  struct SHARED {
    std::atomic<bool> ready{false};   // the second thread has run
    std::atomic<bool> gaveup{false};  // the first stopped looping at its guard
  } shared;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  auto start = [&one](pthread_t* thread, void* (*function)(void*), void* parameter) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    sched_param priority = {};
    priority.sched_priority = 1;
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_FIFO);
    pthread_attr_setschedparam(&attributes, &priority);
    pthread_attr_setaffinity_np(&attributes, sizeof(one), &one);
    const int result = pthread_create(thread, &attributes, function, parameter);
    pthread_attr_destroy(&attributes);
    return result;
  };
  pthread_t looper, other;
  const int refused = start(&looper, [](void* p) -> void* {
    SHARED* s = static_cast<SHARED*>(p);
    // A guard only: the other thread is due within microseconds of its start.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!s->ready) {
      if (std::chrono::steady_clock::now() > end) {
        s->gaveup = true;
        break;
      }
      Sleep(0);
    }
    return nullptr;
  }, &shared);
  if (refused) GTEST_SKIP() << "no real-time threads here (CAP_SYS_NICE): " << std::strerror(refused);
  ASSERT_EQ(start(&other, [](void* p) -> void* {
    static_cast<SHARED*>(p)->ready = true;
    return nullptr;
  }, &shared), 0);
  pthread_join(other, nullptr);
  pthread_join(looper, nullptr);
  EXPECT_TRUE(shared.ready);
  EXPECT_FALSE(shared.gaveup) << "the looping thread kept the processor";
}
#endif

TEST(W32System, VersionNeedsItsSizeAndReportsNt) {
  OSVERSIONINFOW info = {};
  SetLastError(0);
  EXPECT_FALSE(GetVersionExW(&info));  // size not set
  const DWORD error = GetLastError();

  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwOSVersionInfoSize, sizeof(info));
  EXPECT_GT(info.dwMajorVersion, 0u);  // the host kernel's version
  // The stand-in says why; Wine refuses without a reason, so this stays unchecked there.
  if (testsupport::RunningUnderWine()) GTEST_SKIP() << "Wine refuses the size without setting the last error";
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(W32System, MemoryStatusIsPlausible) {
  MEMORYSTATUS m = {};
  GlobalMemoryStatus(&m);
  EXPECT_EQ(m.dwLength, sizeof(m));
  EXPECT_GT(m.dwTotalPhys, SIZE_T(16) << 20);
  EXPECT_GT(m.dwAvailPhys, 0u);
  EXPECT_LE(m.dwAvailPhys, m.dwTotalPhys);
  EXPECT_LE(m.dwMemoryLoad, 100u);
  EXPECT_GE(m.dwTotalPageFile, m.dwTotalPhys);
}

TEST(W32System, ModuleFileNameIsTheProgramsPathAndAShortBufferTakesWhatFits) {
  WCHAR path[4096] = {};
  SetLastError(ERROR_INVALID_FUNCTION);
  const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, 4096u);
  EXPECT_EQ(path[length], 0);
  std::string name;
  for (DWORD i = 0; i < length; i++) name += static_cast<char>(path[i] < 128 ? path[i] : '?');
  EXPECT_NE(name.find("w32system_test"), std::string::npos) << name;

  WCHAR cut[8];
  EXPECT_EQ(GetModuleFileNameW(nullptr, cut, 8), 8u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Windows terminates what fits; Wine leaves the last character there as Windows XP did.
  if (!testsupport::RunningUnderWine()) {
    EXPECT_EQ(cut[7], 0);
  }
  for (int i = 0; i < 7; i++) EXPECT_EQ(cut[i], path[i]) << i;
}

TEST(W32System, TokenOfTheOwnProcessOnly) {
  HANDLE token = nullptr;
  SetLastError(0);
  EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x999), TOKEN_QUERY, &token));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  token = OpenToken();
  ASSERT_NE(token, nullptr);
  EXPECT_TRUE(CloseHandle(token));
}

TEST(W32System, PrivilegeLookupKnowsTheShutdownPrivilegeOnTheLocalSystem) {
  LUID a = {}, b = {};
  ASSERT_TRUE(LookupPrivilegeValueW(nullptr, W32TEXT("SeShutdownPrivilege"), &a));
  ASSERT_TRUE(LookupPrivilegeValueW(W32TEXT(""), W32TEXT("SeShutdownPrivilege"), &b));
  EXPECT_EQ(a.LowPart, b.LowPart);
  EXPECT_EQ(a.HighPart, b.HighPart);

  SetLastError(0);
  EXPECT_FALSE(LookupPrivilegeValueW(nullptr, W32TEXT("SeNoSuchPrivilege"), &a));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
#if defined(NORVANE_W32_STANDIN)
  // Windows would ask that host over the network.
  EXPECT_FALSE(LookupPrivilegeValueW(u"otherhost", u"SeShutdownPrivilege", &a));
#endif
}

TEST(W32System, CallerHoldsThePrivilegeSoAdjustingClearsTheLastError) {
  HANDLE token = OpenToken();
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(SetShutdownPrivilege(token, true));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // what callers test, not the result
  CloseHandle(token);

  HANDLE queryonly = OpenToken(TOKEN_QUERY);
  SetLastError(0);
  EXPECT_FALSE(SetShutdownPrivilege(queryonly, true));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(queryonly);

  SetLastError(0);
  EXPECT_FALSE(SetShutdownPrivilege(queryonly, true));  // closed
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

#if defined(NORVANE_W32_STANDIN)  // Windows itself would end the session
TEST(W32System, ExitWindowsNeedsThePrivilegeAndNeverActsWhileRefused) {
  // The sandbox refused every shut-down before the first test; said again here, so that
  // nothing in this program could end the machine's session even without it.
  w32::RefuseShutDown(true);
  unsetenv("NORVANE_TEST");
  HANDLE token = OpenToken();
  ASSERT_TRUE(SetShutdownPrivilege(token, false));
  SetLastError(0);
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);

  ASSERT_TRUE(SetShutdownPrivilege(token, true));
  SetLastError(0);
  EXPECT_FALSE(ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, 0));  // refused through the seam
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  w32::FailNext("ExitWindowsEx", ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  CloseHandle(token);
}
#endif
