// Only the stand-in registry's hive: names, key paths and the text format of the hive file.
#include "w32registryhive.h"

#include <cstdlib>

namespace w32::registry {

// The hive file.
// Text, one line each: the header, then for every key `key "<path>"` followed by its values
// as `value "<name>" <type> <hex bytes or ->`. Inside the quotes printable ASCII stands for
// itself, and '%', '"' and every other code unit are written as %XXXX (four hex digits), so
// any name reads back exactly. Keys follow each other depth first, in the order they were made.

namespace {

const char HIVEHEADER[] = "Norvane registry hive 1";

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

void PutEscaped(const std::u16string& text, std::string* out) {
  static const char digits[] = "0123456789ABCDEF";
  for (char16_t c : text) {
    if (c >= 0x20 && c <= 0x7E && c != u'%' && c != u'"') {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back('%');
      for (int shift = 12; shift >= 0; shift -= 4) out->push_back(digits[(c >> shift) & 0xF]);
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool GetEscaped(const std::string& text, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      if (i + 4 >= text.size()) return false;
      unsigned v = 0;
      for (int k = 1; k <= 4; k++) {
        int d = HexDigit(text[i + k]);
        if (d < 0) return false;
        v = (v << 4) | static_cast<unsigned>(d);
      }
      out->push_back(static_cast<char16_t>(v));
      i += 4;
    } else if (c >= 0x20 && c <= 0x7E && c != '"') {
      out->push_back(c);
    } else {
      return false;
    }
  }
  return true;
}

void PutValues(const KEY& key, std::string* out) {
  static const char digits[] = "0123456789abcdef";
  for (const VALUE& value : key.values) {
    *out += "value \"";
    PutEscaped(value.name, out);
    *out += "\" " + std::to_string(value.type) + " ";
    if (value.data.empty()) *out += "-";
    for (BYTE b : value.data) {
      out->push_back(digits[b >> 4]);
      out->push_back(digits[b & 0xF]);
    }
    out->push_back('\n');
  }
}

// Every key depth first, in the order made, with a stack of its own: the depth of the
// hive never reaches the thread's stack.
void PutKeys(const KEY& root, std::string* out) {
  if (!root.values.empty()) *out += "key \"\"\n";
  PutValues(root, out);
  struct LEVEL {
    const KEY* key;
    size_t next;  // the sub-key to write next
    size_t pathsize;  // the path's length up to this key
  };
  std::vector<LEVEL> levels{{&root, 0, 0}};
  std::u16string path;
  while (!levels.empty()) {
    LEVEL& level = levels.back();
    if (level.next == level.key->keys.size()) {
      levels.pop_back();
      continue;
    }
    const KEY& sub = *level.key->keys[level.next++];
    path.resize(level.pathsize);
    if (!path.empty()) path += u"\\";
    path += sub.name;
    *out += "key \"";
    PutEscaped(path, out);
    *out += "\"\n";
    PutValues(sub, out);
    levels.push_back({&sub, 0, path.size()});
  }
}

/// The quoted text at the start of `line` from `at`; `at` moves past the closing quote.
bool GetQuoted(const std::string& line, size_t* at, std::string* text) {
  if (*at >= line.size() || line[*at] != '"') return false;
  size_t end = line.find('"', *at + 1);
  if (end == std::string::npos) return false;
  *text = line.substr(*at + 1, end - *at - 1);
  *at = end + 1;
  return true;
}

}  // namespace

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

LSTATUS SplitPath(LPCWSTR subkey, PATH* path) {
  path->clear();
  if (!subkey) return ERROR_SUCCESS;
  if (subkey[0] == u'\\') return ERROR_BAD_PATHNAME;
  std::u16string part;
  for (const WCHAR* p = subkey;; p++) {
    if (*p == u'\\' || *p == 0) {
      if (!part.empty()) {
        if (part.size() > MAXKEYNAME) return ERROR_INVALID_PARAMETER;
        path->push_back(part);
      }
      part.clear();
      if (*p == 0) break;
    } else {
      part.push_back(*p);
    }
  }
  return ERROR_SUCCESS;
}

std::string FormatHive(const KEY& root) {
  std::string content = std::string(HIVEHEADER) + "\n";
  PutKeys(root, &content);
  return content;
}

bool ParseHive(const std::string& file, KEY* root) {
  size_t start = 0;
  bool header = false;
  KEY* current = root;
  while (start < file.size()) {
    size_t end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (!header) {
      if (line != HIVEHEADER) return false;
      header = true;
      continue;
    }
    std::string text;
    std::u16string name;
    if (line.compare(0, 4, "key ") == 0) {
      size_t at = 4;
      if (!GetQuoted(line, &at, &text) || at != line.size() || !GetEscaped(text, &name)) return false;
      PATH path;
      if (SplitPath(name.c_str(), &path) != ERROR_SUCCESS || path.size() > MAXKEYDEPTH) return false;
      current = root;
      for (const auto& part : path) current = current->Make(part);
    } else if (line.compare(0, 6, "value ") == 0) {
      size_t at = 6;
      if (!GetQuoted(line, &at, &text) || !GetEscaped(text, &name)) return false;
      if (at >= line.size() || line[at] != ' ') return false;
      size_t space = line.find(' ', at + 1);
      if (space == std::string::npos || space == at + 1) return false;
      std::string typetext = line.substr(at + 1, space - at - 1);
      char* stop = nullptr;
      unsigned long type = std::strtoul(typetext.c_str(), &stop, 10);
      if (*stop || typetext.size() > 10 || type > 0xFFFFFFFFul) return false;
      std::string hex = line.substr(space + 1);
      VALUE value;
      value.name = name;
      value.type = static_cast<DWORD>(type);
      if (hex != "-") {
        if (hex.empty() || hex.size() % 2) return false;
        for (size_t i = 0; i < hex.size(); i += 2) {
          int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
          if (high < 0 || low < 0) return false;
          value.data.push_back(static_cast<BYTE>(high << 4 | low));
        }
      }
      if (current->FindValue(name)) return false;
      current->values.push_back(std::move(value));
    } else {
      return false;
    }
  }
  return header;
}

}  // namespace w32::registry
