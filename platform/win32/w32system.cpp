// Only POSIX code that stands in for Win32 sleep, the performance counter, version, memory
// status, process tokens and shut-down.
#include "w32system.h"

#include <sched.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "w32fault.h"
#include "w32kernel.h"
#include "w32testseams.h"
#include "w32text.h"

// Handed to posix_spawnp, so the systemctl or loginctl child runs with this process's environment.
extern char** environ;

namespace {

// Windows' own number for the shut-down privilege.
const DWORD SHUTDOWN_PRIVILEGE_LUID = 19;

// Set once a token of this process has enabled the shut-down privilege.
std::atomic<bool> g_shutdownenabled{false};

// Set through w32::RefuseShutDown: no call may end the machine's session.
std::atomic<bool> g_shutdownrefused{false};

// OpenProcessToken compares the process handle against this exact value; it is never entered in
// the handle table, so no KOBJECT backs it.
HANDLE const CURRENT_PROCESS = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// A token keeps only the rights it was opened with; whether shut-down is enabled lives in
// g_shutdownenabled for the whole process, so enabling through one token counts for every token.
class TOKENOBJECT : public w32::KOBJECT {
 public:
  explicit TOKENOBJECT(DWORD access) : access(access) {}
  // Checked by AdjustTokenPrivileges: TOKEN_ADJUST_PRIVILEGES for any change, and TOKEN_QUERY as
  // well when previousstate is passed.
  const DWORD access;
};

// Compares wide text with an ASCII literal one unit at a time, widening each byte as unsigned;
// null text never matches.
bool SameText(LPCWSTR a, const char* b) {
  if (!a) return false;
  for (; *a && *b; a++, b++)
    if (*a != static_cast<WCHAR>(static_cast<unsigned char>(*b))) return false;
  // Both must end together, so L"SeShutdownPrivilegeX" or a shorter prefix does not match.
  return *a == 0 && *b == 0;
}

/// Reads a "Name: value kB" line of /proc/meminfo in bytes; false when it is missing.
bool MemInfo(const char* name, unsigned long long* bytes) {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return false;
  char line[256];
  bool found = false;
  size_t length = std::strlen(name);
  while (std::fgets(line, sizeof(line), f)) {
    // The name must be followed directly by ':', so "MemTotal" does not match a longer name that
    // starts with it; strtoull skips the spaces and stops at " kB", e.g. "MemAvailable:   8048576
    // kB" gives 8048576 * 1024 bytes.
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      *bytes = std::strtoull(line + length + 1, nullptr, 10) * 1024ull;
      found = true;
      break;
    }
  }
  std::fclose(f);
  return found;
}

}  // namespace

void Sleep(DWORD milliseconds) {
  DWORD error = 0;
  if (w32::ShouldFail("Sleep", &error)) return;  // a failed sleep returns at once
  if (milliseconds == 0) {
    sched_yield();  // as on Windows: give up the rest of the time slice
    return;
  }
  if (milliseconds == INFINITE) {
    // pause returns after each caught signal, so the loop keeps the thread here for good.
    for (;;) pause();
  }
  timespec rest;
  rest.tv_sec = milliseconds / 1000;
  // 1500 ms becomes tv_sec 1 and tv_nsec 500000000.
  rest.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // On EINTR nanosleep writes the time still left into `rest`, so the loop sleeps only the
  // remainder instead of starting over.
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (w32::InjectedFault("QueryPerformanceFrequency")) return FALSE;
  if (!frequency) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  frequency->QuadPart = 1000000000LL;  // the counter counts nanoseconds
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
  if (w32::InjectedFault("QueryPerformanceCounter")) return FALSE;
  if (!counter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds and nanoseconds combined into one count, e.g. 3 s and 250 ns give 3000000250, matching
  // the frequency of 1000000000.
  counter->QuadPart = static_cast<LONGLONG>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  return TRUE;
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (w32::InjectedFault("GetVersionExW")) return FALSE;
  // A size smaller than the structure is refused before anything is written.
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  DWORD size = info->dwOSVersionInfoSize;
  // Clears only the OSVERSIONINFOW part and restores the caller's size, leaving szCSDVersion
  // empty.
  std::memset(info, 0, sizeof(OSVERSIONINFOW));
  info->dwOSVersionInfoSize = size;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  // The host kernel's release ("6.1.0-18-amd64") stands in for the version numbers.
  utsname host;
  if (uname(&host) == 0) {
    unsigned major = 0, minor = 0, build = 0;
    // Fields that sscanf cannot read stay 0: "6.1.0-18-amd64" gives 6, 1, 0, and "5.15" gives
    // build 0.
    std::sscanf(host.release, "%u.%u.%u", &major, &minor, &build);
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = build;
  }
  return TRUE;
}

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  if (w32::InjectedFault("GlobalMemoryStatus")) return;
  std::memset(status, 0, sizeof(*status));
  status->dwLength = sizeof(*status);
  struct sysinfo host;
  unsigned long long total = 0, avail = 0, swaptotal = 0, swapfree = 0;
  // sysinfo counts in units of mem_unit, hence the multiplications; if it fails, every figure
  // starts at 0.
  if (sysinfo(&host) == 0) {
    total = static_cast<unsigned long long>(host.totalram) * host.mem_unit;
    avail = static_cast<unsigned long long>(host.freeram) * host.mem_unit;
    swaptotal = static_cast<unsigned long long>(host.totalswap) * host.mem_unit;
    swapfree = static_cast<unsigned long long>(host.freeswap) * host.mem_unit;
  }
  // What Windows calls available also counts the page cache that can be given back.
  MemInfo("MemTotal", &total);
  // When /proc/meminfo has these lines they replace the sysinfo figures; otherwise avail remains
  // freeram.
  MemInfo("MemAvailable", &avail);
  status->dwTotalPhys = total;
  status->dwAvailPhys = avail;
  // The page file is reported as physical memory plus swap.
  status->dwTotalPageFile = total + swaptotal;
  status->dwAvailPageFile = avail + swapfree;
  // The user part of a 64-bit address space, as Windows reports it.
  status->dwTotalVirtual = static_cast<SIZE_T>(0x7FFFFFFE0000ull);
  status->dwAvailVirtual = status->dwTotalVirtual;
  // E.g. total 16 GiB with 4 GiB available gives 100 - 25 = 75; a zero total reports 0 instead of
  // dividing by zero.
  status->dwMemoryLoad = total ? static_cast<DWORD>(100 - (avail * 100) / total) : 0;
}

HANDLE GetCurrentProcess() { return CURRENT_PROCESS; }

DWORD GetModuleFileNameW(HMODULE module, LPWSTR filename, DWORD size) {
  if (w32::InjectedFault("GetModuleFileNameW")) return 0;
  if (module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
  // readlink does not terminate the text, and a length that fills the whole buffer may be cut
  // short, so it counts as a failure.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof(path)) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  // As the platform's own paths: a folder whose name is no UTF-8 keeps its bytes, so that the
  // files placed beside the program are found under it again.
  const std::u16string text = w32::FromHostPath(path, static_cast<size_t>(length));
  // With no buffer at all the result is `size`, which is 0 when size is 0.
  if (!filename || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  // One unit is kept for the terminating zero: size 5 with a 7-unit path copies 4 units and
  // returns 5 with ERROR_INSUFFICIENT_BUFFER, while a 4-unit path fits and returns 4.
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t n = text.size() < room ? text.size() : room;
  for (size_t i = 0; i < n; i++) filename[i] = text[i];
  filename[n] = 0;
  if (text.size() > room) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(n);
}

BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  if (w32::InjectedFault("OpenProcessToken")) return FALSE;
  if (!token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process != CURRENT_PROCESS) {  // only the own process has a token here
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *token = w32::NewHandle(std::make_shared<TOKENOBJECT>(access));
  return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR systemname, LPCWSTR name, PLUID luid) {
  if (w32::InjectedFault("LookupPrivilegeValueW")) return FALSE;
  if (!name || !luid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // An empty name, like a null one, means the local system.
  if (systemname && systemname[0]) {  // other machines cannot be asked
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!SameText(name, "SeShutdownPrivilege")) {
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
  }
  luid->LowPart = SHUTDOWN_PRIVILEGE_LUID;
  luid->HighPart = 0;
  return TRUE;
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableall, PTOKEN_PRIVILEGES newstate, DWORD,
                           PTOKEN_PRIVILEGES previousstate, LPDWORD returnlength) {
  if (w32::InjectedFault("AdjustTokenPrivileges")) return FALSE;
  std::shared_ptr<TOKENOBJECT> object = w32::HandleAs<TOKENOBJECT>(token);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Adjusting needs TOKEN_ADJUST_PRIVILEGES, and reporting the previous state also needs
  // TOKEN_QUERY.
  if (!(object->access & TOKEN_ADJUST_PRIVILEGES) || (previousstate && !(object->access & TOKEN_QUERY))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!disableall && !newstate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (previousstate) previousstate->PrivilegeCount = 0;  // nothing was changed before
  if (returnlength) *returnlength = sizeof(DWORD);
  if (disableall) {
    g_shutdownenabled = false;
  } else {
    // Reads at most the first entry, the one the declared one-element array holds.
    for (DWORD i = 0; i < newstate->PrivilegeCount && i < 1; i++) {
      const LUID_AND_ATTRIBUTES& p = newstate->Privileges[i];
      // An entry for any other LUID changes nothing; for the shut-down one, attributes without
      // SE_PRIVILEGE_ENABLED disable it.
      if (p.Luid.LowPart == SHUTDOWN_PRIVILEGE_LUID && p.Luid.HighPart == 0)
        g_shutdownenabled = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
  }
  // The caller holds every privilege, so all were assigned.
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL ExitWindowsEx(UINT flags, DWORD) {
  if (w32::InjectedFault("ExitWindowsEx")) return FALSE;
  // Logging off, with or without EWX_FORCE, needs no privilege; the privilege check comes before
  // the refusal set through RefuseShutDown.
  if (!g_shutdownenabled && (flags & ~EWX_FORCE) != EWX_LOGOFF) {
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
  }
  if (g_shutdownrefused) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const bool force = (flags & EWX_FORCE) != 0;
  // The list stays null-terminated; without force argv[2] is null and ends it after two words.
  const char* argv[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  // Holds a copy of the session id for as long as argv points at it.
  std::string session;
  // Flags that combine actions, e.g. EWX_REBOOT | EWX_POWEROFF, fall to the default case.
  switch (flags & ~EWX_FORCE) {
    case EWX_REBOOT:
      argv[0] = "systemctl", argv[1] = "reboot", argv[2] = force ? "--ignore-inhibitors" : nullptr;
      break;
    case EWX_POWEROFF:
    case EWX_SHUTDOWN:
      argv[0] = "systemctl", argv[1] = "poweroff", argv[2] = force ? "--ignore-inhibitors" : nullptr;
      break;
    case EWX_LOGOFF: {
      const char* id = std::getenv("XDG_SESSION_ID");
      if (!id || !*id) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
      }
      session = id;
      argv[0] = "loginctl", argv[1] = "terminate-session", argv[2] = session.c_str();
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  pid_t child = 0;
  // posix_spawnp looks the tool up on PATH; if it cannot be started, the call fails with
  // ERROR_NOT_SUPPORTED.
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A tool that exits non-zero or is ended by a signal is reported as ERROR_ACCESS_DENIED.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

namespace w32 {

// Stored in the atomic flag that ExitWindowsEx reads on each call.
void RefuseShutDown(bool refused) { g_shutdownrefused = refused; }

}  // namespace w32
