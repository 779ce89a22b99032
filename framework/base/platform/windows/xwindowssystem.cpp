// XWINDOWSSYSTEM: hardware type, version, memory status, environment variables and shut-down through the platform.
#include "xwindowssystem.h"

#include "xlanguage_iso_639_3.h"
#include "xstring.h"
#include "xvariant.h"
#include "xwindowsplatform.h"
#include "xwindowsregistrykey.h"
#include "xwindowsregistrymanager.h"

namespace {

/// The keys where the platform keeps environment variables, the user's first.
struct ENVIRONMENTKEY {
  HKEY root;
  const XCHAR* path;
};

const ENVIRONMENTKEY ENVIRONMENTKEYS[] = {
    {HKEY_CURRENT_USER, u"Environment"},
    {HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"},
};

/// A name that "%s=%s" would not give back whole: empty, or holding '=' (the platform would
/// take the text up to the first '=' as the name and set another variable).
bool IsVariableName(const XCHAR* name) {
  if (!name || !name[0]) return false;
  for (const XCHAR* p = name; *p; p++)
    if (*p == u'=') return false;
  return true;
}

}  // namespace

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
  GetLocaleInfoW(GetUserDefaultLCID(), LOCALE_SENGLANGUAGE, WinText(name.Get()), 256);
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

XCHAR* XWINDOWSSYSTEM::GetEnvironmentVariable(const XCHAR* name) {
  if (!name) return nullptr;
  return XText(_wgetenv(WinText(name)));
}

bool XWINDOWSSYSTEM::SetEnvironmentVariable(const XCHAR* name, const XCHAR* value) {
  if (!IsVariableName(name) || !value) return false;

  // The registry results do not count: the machine key, for one, opens only for an
  // administrator.
  XWINDOWSREGISTRYMANAGER manager;
  for (const ENVIRONMENTKEY& where : ENVIRONMENTKEYS) {
    XWINDOWSREGISTRYKEY key;
    if (!manager.OpenKey(where.root, where.path, key)) continue;
    XVARIANT variant;
    key.ReadValue(name, variant);  // only to take over the type of a value already there
    variant = value;
    key.WriteValue(name, variant);
    manager.CloseKey(key);
  }

  XSTRING assignment;
  assignment.Format(u"%s=%s", name, value);
  return _wputenv(WinText(assignment.Get())) == 0;
}

bool XWINDOWSSYSTEM::DelEnvironmentVariable(const XCHAR* name) {
  if (!IsVariableName(name)) return false;

  XWINDOWSREGISTRYMANAGER manager;
  for (const ENVIRONMENTKEY& where : ENVIRONMENTKEYS) {
    XWINDOWSREGISTRYKEY key;
    if (!manager.OpenKey(where.root, where.path, key)) continue;
    key.DeleteValue(name);
    manager.CloseKey(key);
  }

  XSTRING assignment;
  assignment.Format(u"%s=", name);
  return _wputenv(WinText(assignment.Get())) == 0;
}

bool XWINDOWSSYSTEM::ShutDown(XBYTE type) {
  if (type == 0) return false;

  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;

  TOKEN_PRIVILEGES privileges = {};
  LookupPrivilegeValueW(nullptr, WinText(u"SeShutdownPrivilege"), &privileges.Privileges[0].Luid);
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
