// XWINDOWSREGISTRYMANAGER: RegOpenKeyExW and RegCloseKey for key objects.
#include "xwindowsregistrymanager.h"

#include "xwindowsregistrykey.h"

bool XWINDOWSREGISTRYMANAGER::OpenKey(HKEY root, const XCHAR* subkey, XWINDOWSREGISTRYKEY& key) {
  // Refusing a key that is already open keeps its handle from being overwritten before CloseKey
  // releases it.
  if (key.GetHandle()) return false;
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, WinText(subkey), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS) return false;
  key.SetHandle(handle);
  return true;
}

bool XWINDOWSREGISTRYMANAGER::CloseKey(XWINDOWSREGISTRYKEY& key) {
  if (!key.GetHandle()) return false;
  if (RegCloseKey(key.GetHandle()) != ERROR_SUCCESS) return false;
  key.SetHandle(nullptr);
  // A kept type of 0 is REG_NONE, so the next WriteValue after reopening picks its type from the
  // variant again.
  key.SetType(0);
  return true;
}
