// XWINDOWSREGISTRYKEY: an open registry key whose named values are read, written and deleted through variants.
#pragma once

#include "xbase.h"
#include "xwindowsplatform.h"

class XVARIANT;

/// One key, opened and closed by XWINDOWSREGISTRYMANAGER. The value type it keeps is the
/// registry type of the last value read (or the one given to SetType); writing uses it, so a
/// value read and written back keeps its type (a REG_EXPAND_SZ stays one). The destructor
/// does not close the key.
class XWINDOWSREGISTRYKEY {
 public:
  XWINDOWSREGISTRYKEY() { Clean(); }
  virtual ~XWINDOWSREGISTRYKEY() { Clean(); }

  HKEY GetHandle() const { return handle; }
  void SetHandle(HKEY newhandle) { handle = newhandle; }
  XDWORD GetType() const { return valuetype; }
  void SetType(XDWORD type) { valuetype = type; }

  /// Reads a value of at most 256 bytes into `value`: REG_SZ as a text, REG_BINARY and
  /// REG_MULTI_SZ as raw bytes, REG_DWORD (little-endian), REG_DWORD_BIG_ENDIAN and REG_QWORD
  /// (little-endian) as integers, whatever the buffers' byte-order switch says. False without
  /// an open key, for a missing or longer value, for REG_NONE and for types above REG_QWORD;
  /// the other types up to REG_QWORD give true and leave `value` unchanged.
  bool ReadValue(const XCHAR* name, XVARIANT& value);
  /// Writes `value` under `name` with the kept value type; while none is kept, an integer
  /// becomes REG_DWORD, a 64-bit integer or a double REG_QWORD, a character, raw data or a
  /// text REG_SZ, and anything else REG_NONE. A text is written with its terminating zero. A
  /// date-time variant has no byte form and is refused.
  bool WriteValue(const XCHAR* name, XVARIANT& value);
  /// False without an open key or when the value cannot be deleted.
  bool DeleteValue(const XCHAR* name);

  XWINDOWSREGISTRYKEY(const XWINDOWSREGISTRYKEY&) = delete;
  XWINDOWSREGISTRYKEY& operator=(const XWINDOWSREGISTRYKEY&) = delete;

 private:
  void Clean() {
    handle = nullptr;
    valuetype = 0;
  }

  HKEY handle;
  XDWORD valuetype;
};
