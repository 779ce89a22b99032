// Only the stand-in registry's hive: its keys and values in memory and the text file that keeps them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "w32registry.h"

namespace w32::registry {

// Windows' own limits on names, in characters, and on the levels of a key below its root.
const size_t MAXKEYNAME = 255;
const size_t MAXVALUENAME = 16383;
const size_t MAXKEYDEPTH = 512;

typedef std::vector<std::u16string> PATH;

/// Names compare as Windows compares them: ASCII letters without regard to case.
bool SameName(const std::u16string& a, const std::u16string& b);

struct VALUE {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct KEY {
  std::u16string name;
  std::vector<VALUE> values;  // in the order they were made, which RegEnumValueW follows
  std::vector<std::unique_ptr<KEY>> keys;

  KEY* Find(const std::u16string& wanted) const {
    for (auto& key : keys)
      if (SameName(key->name, wanted)) return key.get();
    return nullptr;
  }
  KEY* Make(const std::u16string& wanted) {
    if (KEY* key = Find(wanted)) return key;
    keys.push_back(std::make_unique<KEY>());
    keys.back()->name = wanted;
    return keys.back().get();
  }
  VALUE* FindValue(const std::u16string& wanted) {
    for (auto& value : values)
      if (SameName(value.name, wanted)) return &value;
    return nullptr;
  }
};

/// Splits a sub-key path at its backslashes; empty parts (a trailing backslash) are passed
/// over, a leading backslash is refused as Windows refuses it.
LSTATUS SplitPath(LPCWSTR subkey, PATH* path);

/// The hive as the text of its file, header first.
std::string FormatHive(const KEY& root);
/// Reads the text of a hive file into `root`; false for text that is not a hive.
bool ParseHive(const std::string& file, KEY* root);

}  // namespace w32::registry
