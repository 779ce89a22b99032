// XWINDOWSSYSTEM: hardware type, version code, memory, and shut-down without ever shutting down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "norvane_win32.h"
#include "w32testseams.h"
#include "xbuffer.h"
#include "xstring.h"
#include "xsystem.h"
#include "xwindowssystem.h"

namespace {

/// True when a fault armed for `operation` was not used up; clears it.
bool StillPending(const char* operation) {
  DWORD e = 0;
  return w32::ShouldFail(operation, &e);
}

}  // namespace

TEST(XWindowsSystem, IsTheInstalledSystemAndSetTheByteOrder) {
  ASSERT_TRUE(XSYSTEM::GetIsInstanced());
  EXPECT_NE(dynamic_cast<XWINDOWSSYSTEM*>(XSYSTEM::GetInstance()), nullptr);
  EXPECT_TRUE(XSYSTEM::GetInstance()->HardwareUseLittleEndian());
  XBUFFER b;  // the test main set the switch from it: values travel big-endian
  ASSERT_TRUE(b.Add(static_cast<XDWORD>(0x01020304)));
  EXPECT_EQ(b.Get()[0], 0x01);
}

TEST(XWindowsSystem, HardwareTypeOneWithRevisionMinusOne) {
  XWINDOWSSYSTEM system;
  EXPECT_EQ(system.GetTypeHardware(nullptr), 1);
  int revision = 5;
  EXPECT_EQ(system.GetTypeHardware(&revision), 1);
  EXPECT_EQ(revision, -1);
}

TEST(XWindowsSystem, OperatingSystemCode) {
  XWINDOWSSYSTEM system;
  EXPECT_EQ(system.GetSO(), 0x103);  // the stand-in reports the NT platform
  w32::FailNext("GetVersionExW", ERROR_INVALID_PARAMETER);
  EXPECT_EQ(system.GetSO(), 0x100);  // nothing filled in: platform id 0
}

namespace {

/// A "<key>: <n> kB" line of /proc/meminfo, in KiB; -1 when missing.
long long MemInfoKiB(const char* key) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  long long value = -1;
  std::string unit;
  while (in >> name >> value) {
    std::getline(in, unit);
    if (name == std::string(key) + ":") return value;
  }
  return -1;
}

}  // namespace

TEST(XWindowsSystem, MemoryInKiBIsTheKernelsFigure) {
  XWINDOWSSYSTEM system;
  int total = 0, free = 0;
  const long long availablebefore = MemInfoKiB("MemAvailable");
  EXPECT_TRUE(system.GetMemoryInfo(total, free));
  const long long availableafter = MemInfoKiB("MemAvailable");
  ASSERT_GT(availablebefore, 0);
  ASSERT_GT(availableafter, 0);
  EXPECT_EQ(total, MemInfoKiB("MemTotal"));
  // Other programs change what is available meanwhile: the figure lies between the two
  // readings around the call, with room for what changed between the reads.
  const long long room = std::max<long long>(65536, total / 20);
  EXPECT_GE(free, std::min(availablebefore, availableafter) - room);
  EXPECT_LE(free, std::max(availablebefore, availableafter) + room);
  EXPECT_LE(free, total);
}

TEST(XWindowsSystem, InfoTextStaysEmpty) {
  XWINDOWSSYSTEM system;
  ASSERT_NE(system.GetInfoText(), nullptr);
  EXPECT_TRUE(system.GetInfoText()->IsEmpty());
}

TEST(XWindowsSystem, ShutDownTypeZeroTouchesNoToken) {
  XWINDOWSSYSTEM system;
  w32::FailNext("OpenProcessToken", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(system.ShutDown(0));
  EXPECT_TRUE(StillPending("OpenProcessToken"));
}

TEST(XWindowsSystem, ShutDownOfAnUnknownTypeEnablesThePrivilegeOnly) {
  w32::RefuseShutDown(true);  // as the sandbox did, so that no case here can end the session
  XWINDOWSSYSTEM system;
  w32::FailNext("ExitWindowsEx", ERROR_ACCESS_DENIED);
  EXPECT_TRUE(system.ShutDown(2));
  EXPECT_TRUE(StillPending("ExitWindowsEx"));  // never called
}

TEST(XWindowsSystem, ShutDownFailures) {
  w32::RefuseShutDown(true);  // as the sandbox did, so that no case here can end the session
  XWINDOWSSYSTEM system;
  struct CASE {
    const char* operation;
    XBYTE type;
  } cases[] = {{"OpenProcessToken", 8}, {"AdjustTokenPrivileges", 5}, {"ExitWindowsEx", 1}};
  for (const CASE& c : cases) {
    const bool last = std::string(c.operation) == "ExitWindowsEx";
    w32::FailNext(c.operation, ERROR_NOT_ALL_ASSIGNED);
    if (!last) w32::FailNext("ExitWindowsEx", ERROR_ACCESS_DENIED);  // no real shut-down either way
    EXPECT_FALSE(system.ShutDown(c.type)) << c.operation;
    if (!last) {
      EXPECT_TRUE(StillPending("ExitWindowsEx")) << c.operation << ": not reached";
    }
    w32::ClearFaults();
  }
}
