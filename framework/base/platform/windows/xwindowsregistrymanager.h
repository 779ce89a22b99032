// XWINDOWSREGISTRYMANAGER: opens and closes registry keys for XWINDOWSREGISTRYKEY objects.
#pragma once

#include "xbase.h"
#include "xwindowsplatform.h"

class XWINDOWSREGISTRYKEY;

class XWINDOWSREGISTRYMANAGER {
 public:
  XWINDOWSREGISTRYMANAGER() { Clean(); }
  virtual ~XWINDOWSREGISTRYMANAGER() { Clean(); }

  /// Opens the existing key `subkey` below `root` with every right, in the 64-bit view, into
  /// `key`. False when `key` already holds a key (it stays as it was) or the key cannot be
  /// opened; a missing key is not made.
  bool OpenKey(HKEY root, const XCHAR* subkey, XWINDOWSREGISTRYKEY& key);
  /// Closes the key and resets the object's handle and value type; false when it holds no key
  /// or the platform refuses to close it.
  bool CloseKey(XWINDOWSREGISTRYKEY& key);

 private:
  void Clean() {}
};
