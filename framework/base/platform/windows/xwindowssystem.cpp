// XWINDOWSSYSTEM: hardware type, version, memory status and shut-down through the platform.
#include "xwindowssystem.h"

#include "xlanguage_iso_639_3.h"
#include "xstring.h"
#include "xwindowsplatform.h"

signed char XWINDOWSSYSTEM::GetTypeHardware(int* revision) {
  if (revision) *revision = -1;
  return 1;
}

XWORD XWINDOWSSYSTEM::GetSO() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  GetVersionExW(&info);
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
      return 0x100;
    case VER_PLATFORM_WIN32_WINDOWS:
      return 0x102;
    case VER_PLATFORM_WIN32_NT:
      return 0x103;
    default:
      return 0x100;
  }
}

int XWINDOWSSYSTEM::GetLanguage() {
  // A language whose platform name is not a first name of the table gives 0, and so does a
  // failed call (the buffer then stays empty).
  XSTRING name(static_cast<XDWORD>(256));
  GetLocaleInfoW(GetUserDefaultLCID(), LOCALE_SENGLANGUAGE, name.Get(), 256);
  name.AdjustSize();
  XLANGUAGE_ISO_639_3 table;
  return table.GetIDByName(name.Get());
}

bool XWINDOWSSYSTEM::GetMemoryInfo(int& total, int& free) {
  MEMORYSTATUS status = {};
  status.dwLength = sizeof(status);
  GlobalMemoryStatus(&status);
  total = static_cast<int>(status.dwTotalPhys >> 10);
  free = static_cast<int>(status.dwAvailPhys >> 10);
  return true;
}

bool XWINDOWSSYSTEM::ShutDown(XBYTE type) {
  if (type == 0) return false;

  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;

  TOKEN_PRIVILEGES privileges = {};
  LookupPrivilegeValueW(nullptr, u"SeShutdownPrivilege", &privileges.Privileges[0].Luid);
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  DWORD error = GetLastError();
  CloseHandle(token);
  if (error != ERROR_SUCCESS) return false;

  UINT flags = 0;
  switch (type) {
    case 1:
      flags = EWX_REBOOT | EWX_FORCE;
      break;
    case 5:
      flags = EWX_LOGOFF | EWX_FORCE;
      break;
    case 8:
      flags = EWX_POWEROFF | EWX_FORCE;
      break;
    default:
      return true;
  }
  const DWORD reason = SHTDN_REASON_FLAG_PLANNED | SHTDN_REASON_MAJOR_OPERATINGSYSTEM | SHTDN_REASON_MINOR_UPGRADE;
  return ExitWindowsEx(flags, reason) != FALSE;
}
