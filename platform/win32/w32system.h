// Only the stand-in's system services: sleep, performance counter, version, memory, token and shut-down.
#pragma once

#include "w32types.h"

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *LPOSVERSIONINFOW;

typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

typedef struct _LUID {
  DWORD LowPart;
  LONG HighPart;
} LUID, *PLUID;

typedef struct _LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
} LUID_AND_ATTRIBUTES;

typedef struct _TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;

#define TOKEN_QUERY 0x0008u
#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define SE_PRIVILEGE_ENABLED 0x00000002u

#define EWX_LOGOFF 0x00000000u
#define EWX_SHUTDOWN 0x00000001u
#define EWX_REBOOT 0x00000002u
#define EWX_FORCE 0x00000004u
#define EWX_POWEROFF 0x00000008u

#define SHTDN_REASON_FLAG_PLANNED 0x80000000u
#define SHTDN_REASON_MAJOR_OPERATINGSYSTEM 0x00020000u
#define SHTDN_REASON_MINOR_UPGRADE 0x00000003u

#define ERROR_NOT_ALL_ASSIGNED 1300u
#define ERROR_NO_SUCH_PRIVILEGE 1313u

/// Suspends the calling thread; 0 yields, INFINITE never returns. A fault made with
/// w32::FailNext("Sleep", ...) makes one call return at once.
void Sleep(DWORD milliseconds);
/// Ticks per second of the monotonic counter (nanoseconds here).
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
/// The monotonic counter; its origin is arbitrary.
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
/// The host's kernel version under the NT platform id; the size field must be set first.
BOOL GetVersionExW(LPOSVERSIONINFOW info);
void GlobalMemoryStatus(LPMEMORYSTATUS status);
/// The pseudo-handle of the current process; it needs no closing.
HANDLE GetCurrentProcess();
/// The path of the running program for a null module (the only one offered: ERROR_INVALID_HANDLE
/// for any other), a folder name that is no UTF-8 keeping its bytes (see w32::FromHostPath).
/// The length without the terminating zero; a buffer too short takes what fits, terminated,
/// and the result is `size` with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR filename, DWORD size);
/// A token of the current process, closed with CloseHandle.
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
/// Local system only (null or empty system name).
BOOL LookupPrivilegeValueW(LPCWSTR systemname, LPCWSTR name, PLUID luid);
/// Enables or disables privileges in the token; the caller holds every privilege, so the
/// last error is ERROR_SUCCESS after a successful call.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableall, PTOKEN_PRIVILEGES newstate, DWORD bufferlength,
                           PTOKEN_PRIVILEGES previousstate, LPDWORD returnlength);
/// Asks the host's power management to reboot, power off or end the session. Needs the
/// shut-down privilege enabled in a token of the process; ERROR_ACCESS_DENIED while
/// w32::RefuseShutDown holds.
BOOL ExitWindowsEx(UINT flags, DWORD reason);
