// Only POSIX code that stands in for the Win32 registry: the user's hive in a file of ours and a made-up machine hive.
#include "w32registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "w32commmap.h"
#include "w32env.h"
#include "w32fault.h"
#include "w32kernel.h"

namespace {

const char HIVEHEADER[] = "Norvane registry hive 1";
const char HIVEFILE[] = "HKEY_CURRENT_USER.hive";
const char HIVELOCK[] = "HKEY_CURRENT_USER.lock";

// Windows' own limits on names, in characters, and on the levels of a key below its root.
const size_t MAXKEYNAME = 255;
const size_t MAXVALUENAME = 16383;
const size_t MAXKEYDEPTH = 512;

// Rights that would let a handle change its key or what is below it.
const REGSAM CHANGERIGHTS = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

const REGSAM GENERICREAD = 0x80000000u;
const REGSAM GENERICWRITE = 0x40000000u;
const REGSAM GENERICALL = 0x10000000u;

enum HIVE { HIVE_USER = 1, HIVE_MACHINE = 2 };

typedef std::vector<std::u16string> PATH;

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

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

KEY* Walk(KEY* key, const PATH& path) {
  for (const auto& name : path) {
    key = key->Find(name);
    if (!key) return nullptr;
  }
  return key;
}

/// What a handle stands for: its hive, the path of its key (names as stored) and its rights.
class REGKEYOBJECT : public w32::KOBJECT {
 public:
  REGKEYOBJECT(HIVE hive, PATH path, REGSAM access) : hive(hive), path(std::move(path)), access(access) {}
  const HIVE hive;
  const PATH path;
  const REGSAM access;
};

struct KEYREF {
  HIVE hive = HIVE_USER;
  PATH path;
  REGSAM access = 0;
  bool root = false;
};

bool Resolve(HKEY key, KEYREF* ref) {
  if (key == HKEY_CURRENT_USER) {
    *ref = KEYREF{HIVE_USER, {}, KEY_ALL_ACCESS, true};
    return true;
  }
  if (key == HKEY_LOCAL_MACHINE) {
    *ref = KEYREF{HIVE_MACHINE, {}, KEY_READ, true};
    return true;
  }
  auto object = w32::HandleAs<REGKEYOBJECT>(reinterpret_cast<HANDLE>(key));
  if (!object) return false;
  *ref = KEYREF{object->hive, object->path, object->access, false};
  return true;
}

REGSAM MapRights(REGSAM access) {
  REGSAM rights = access & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY | GENERICREAD | GENERICWRITE | GENERICALL);
  if (access & GENERICREAD) rights |= KEY_READ;
  if (access & GENERICWRITE) rights |= KEY_WRITE;
  if (access & GENERICALL) rights |= KEY_ALL_ACCESS;
  return rights;
}

/// Splits a sub-key path at its backslashes; empty parts (a trailing backslash) are passed
/// over, a leading backslash is refused as Windows refuses it.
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

HKEY NewKeyHandle(HIVE hive, PATH path, REGSAM access) {
  return reinterpret_cast<HKEY>(w32::NewHandle(std::make_shared<REGKEYOBJECT>(hive, std::move(path), access)));
}

LSTATUS Fault(const char* operation) {
  DWORD error = 0;
  if (!w32::ShouldFail(operation, &error)) return ERROR_SUCCESS;
  return static_cast<LSTATUS>(error ? error : ERROR_REGISTRY_IO_FAILED);
}

// --- The hive file ---------------------------------------------------------------------------
//
// Text, one line each: the header, then for every key `key "<path>"` followed by its values
// as `value "<name>" <type> <hex bytes or ->`. Inside the quotes printable ASCII stands for
// itself, and '%', '"' and every other code unit are written as %XXXX (four hex digits), so
// any name reads back exactly. Keys follow each other depth first, in the order they were made.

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
void PutHive(const KEY& root, std::string* out) {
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

void NewUserHive(KEY* root) {
  root->Make(u"Environment");
  root->Make(u"Software");
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return "";
}

std::string StoreFolder() {
  std::string folder;
  const char* own = std::getenv("NORVANE_REGISTRY");
  if (own && own[0] == '/') {
    folder = own;
  } else {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
      folder = std::string(config) + "/norvane/registry";
    } else {
      std::string home = HomeFolder();
      if (home.empty()) return "";
      folder = home + "/.config/norvane/registry";
    }
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

/// Makes the folder and the folders on its way that are missing, each with mode 0700.
bool MakeFolder(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A store that someone else may change is no store of the user's: the folder and the hive
// must be the user's own, and neither may be open to writing by the group or the others.
bool Trusted(const struct stat& st) { return st.st_uid == geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH)); }

// ERROR_SUCCESS for a store folder that is the user's alone or does not exist yet.
LSTATUS CheckFolder(const std::string& folder) {
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) return errno == ENOENT ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
  if (!S_ISDIR(st.st_mode) || !Trusted(st)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// Reads the hive file whole. ERROR_FILE_NOT_FOUND when there is none; ERROR_ACCESS_DENIED,
// before a byte is read, for a file that is not the user's own or that others may write.
LSTATUS ReadWhole(const std::string& path, std::string* content) {
  content->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : errno == ELOOP ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !Trusted(st)) {
    close(fd);
    return ERROR_ACCESS_DENIED;
  }
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return ERROR_REGISTRY_IO_FAILED;
    }
    if (n == 0) break;
    content->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ERROR_SUCCESS;
}

bool WriteAside(const std::string& folder, const std::string& content) {
  std::string target = folder + "/" + HIVEFILE;
  std::string aside = target + ".tmp";
  int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  bool good = true;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      good = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (good && fsync(fd) != 0) good = false;
  if (close(fd) != 0) good = false;
  if (good && rename(aside.c_str(), target.c_str()) != 0) good = false;
  if (!good) {
    unlink(aside.c_str());
    return false;
  }
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

void BuildMachineHive(KEY* root) {
  KEY* devicemap = root->Make(u"HARDWARE")->Make(u"DEVICEMAP");
  std::vector<w32::COMMPORTNAME> ports = w32::ListCommPorts();
  if (!ports.empty()) {
    KEY* serial = devicemap->Make(u"SERIALCOMM");
    for (const auto& port : ports) {
      std::u16string device = w32::FromHostText(port.device.data(), port.device.size());
      if (device.empty() || device.size() > MAXVALUENAME || serial->FindValue(device)) continue;
      VALUE value;
      value.name = device;
      value.type = REG_SZ;
      const BYTE* bytes = reinterpret_cast<const BYTE*>(port.name.c_str());
      value.data.assign(bytes, bytes + (port.name.size() + 1) * sizeof(char16_t));
      serial->values.push_back(std::move(value));
    }
  }
  root->Make(u"SOFTWARE");
  root->Make(u"SYSTEM")->Make(u"CurrentControlSet")->Make(u"Control")->Make(u"Session Manager")->Make(u"Environment");
}

LSTATUS LoadHive(HIVE hive, const std::string& folder, KEY* root) {
  if (hive == HIVE_MACHINE) {
    BuildMachineHive(root);
    return ERROR_SUCCESS;
  }
  if (folder.empty()) {
    NewUserHive(root);
    return ERROR_SUCCESS;
  }
  if (LSTATUS status = CheckFolder(folder)) return status;
  std::string content;
  LSTATUS status = ReadWhole(folder + "/" + HIVEFILE, &content);
  if (status == ERROR_FILE_NOT_FOUND) {
    NewUserHive(root);
    return ERROR_SUCCESS;
  }
  if (status != ERROR_SUCCESS) return status;
  if (!ParseHive(content, root)) return ERROR_REGISTRY_CORRUPT;
  return ERROR_SUCCESS;
}

/// Runs `look(root)` on the hive as it is now.
template <class F>
LSTATUS ReadHive(HIVE hive, F look) {
  KEY root;
  LSTATUS status = LoadHive(hive, hive == HIVE_USER ? StoreFolder() : std::string(), &root);
  if (status != ERROR_SUCCESS) return status;
  return look(root);
}

/// Runs `change(root, &changed)` on the user's hive under the store's lock and writes the
/// hive back when it reports a change. A damaged file is never written over.
template <class F>
LSTATUS ChangeHive(HIVE hive, F change) {
  if (hive == HIVE_MACHINE) return ERROR_ACCESS_DENIED;
  std::string folder = StoreFolder();
  if (folder.empty() || !MakeFolder(folder)) return ERROR_REGISTRY_IO_FAILED;
  if (LSTATUS status = CheckFolder(folder)) return status;
  std::string lockpath = folder + "/" + HIVELOCK;
  int lock = open(lockpath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return ERROR_REGISTRY_IO_FAILED;
  while (flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(lock);
      return ERROR_REGISTRY_IO_FAILED;
    }
  }
  KEY root;
  LSTATUS status = LoadHive(hive, folder, &root);
  bool changed = false;
  if (status == ERROR_SUCCESS) status = change(root, &changed);
  if (status == ERROR_SUCCESS && changed) {
    std::string content = std::string(HIVEHEADER) + "\n";
    PutHive(root, &content);
    if (!WriteAside(folder, content)) status = ERROR_REGISTRY_IO_FAILED;
  }
  flock(lock, LOCK_UN);
  close(lock);
  return status;
}

}  // namespace

namespace w32 {

std::string RegistryFolder() { return StoreFolder(); }

}  // namespace w32

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subkey, DWORD options, REGSAM access, PHKEY result) {
  if (LSTATUS fault = Fault("RegOpenKeyExW")) return fault;
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (options != 0) return ERROR_INVALID_PARAMETER;
  KEYREF base;
  if (!Resolve(key, &base)) return ERROR_INVALID_HANDLE;
  PATH sub;
  if (LSTATUS status = SplitPath(subkey, &sub)) return status;
  REGSAM rights = MapRights(access);
  return ReadHive(base.hive, [&](KEY& root) -> LSTATUS {
    KEY* at = Walk(&root, base.path);
    if (!at) return ERROR_KEY_DELETED;
    PATH full = base.path;
    for (const auto& name : sub) {
      at = at->Find(name);
      if (!at) return ERROR_FILE_NOT_FOUND;
      full.push_back(at->name);
    }
    if (base.hive == HIVE_MACHINE && (rights & CHANGERIGHTS)) return ERROR_ACCESS_DENIED;
    *result = NewKeyHandle(base.hive, std::move(full), rights);
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subkey, DWORD, LPWSTR, DWORD options, REGSAM access,
                        const LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  if (LSTATUS fault = Fault("RegCreateKeyExW")) return fault;
  if (!result || !subkey) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (options != REG_OPTION_NON_VOLATILE) return ERROR_NOT_SUPPORTED;
  KEYREF base;
  if (!Resolve(key, &base)) return ERROR_INVALID_HANDLE;
  PATH sub;
  if (LSTATUS status = SplitPath(subkey, &sub)) return status;
  if (base.path.size() + sub.size() > MAXKEYDEPTH) return ERROR_INVALID_PARAMETER;
  REGSAM rights = MapRights(access);

  // A key that is there already is only opened, which needs no change to the store.
  bool exists = false;
  LSTATUS status = ReadHive(base.hive, [&](KEY& root) -> LSTATUS {
    KEY* at = Walk(&root, base.path);
    if (!at) return ERROR_KEY_DELETED;
    PATH full = base.path;
    for (const auto& name : sub) {
      at = at->Find(name);
      if (!at) return ERROR_SUCCESS;
      full.push_back(at->name);
    }
    exists = true;
    if (base.hive == HIVE_MACHINE && (rights & CHANGERIGHTS)) return ERROR_ACCESS_DENIED;
    *result = NewKeyHandle(base.hive, std::move(full), rights);
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS || exists) {
    if (status == ERROR_SUCCESS && disposition) *disposition = REG_OPENED_EXISTING_KEY;
    return status;
  }
  if (!(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;

  bool made = false;
  status = ChangeHive(base.hive, [&](KEY& root, bool* changed) -> LSTATUS {
    KEY* at = Walk(&root, base.path);
    if (!at) return ERROR_KEY_DELETED;
    PATH full = base.path;
    for (const auto& name : sub) {
      KEY* next = at->Find(name);
      if (!next) {
        next = at->Make(name);
        made = true;
      }
      at = next;
      full.push_back(at->name);
    }
    *changed = made;
    *result = NewKeyHandle(base.hive, std::move(full), rights);
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS && *result) {
    CloseHandle(reinterpret_cast<HANDLE>(*result));
    *result = nullptr;
  }
  if (status == ERROR_SUCCESS && disposition) *disposition = made ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return status;
}

LSTATUS RegCloseKey(HKEY key) {
  if (LSTATUS fault = Fault("RegCloseKey")) return fault;
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  if (!w32::HandleAs<REGKEYOBJECT>(reinterpret_cast<HANDLE>(key))) return ERROR_INVALID_HANDLE;
  return CloseHandle(reinterpret_cast<HANDLE>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subkey) {
  if (LSTATUS fault = Fault("RegDeleteKeyW")) return fault;
  if (!subkey) return ERROR_INVALID_PARAMETER;
  KEYREF base;
  if (!Resolve(key, &base)) return ERROR_INVALID_HANDLE;
  PATH sub;
  if (LSTATUS status = SplitPath(subkey, &sub)) return status;
  PATH full = base.path;
  full.insert(full.end(), sub.begin(), sub.end());
  if (full.empty()) return ERROR_ACCESS_DENIED;  // a root cannot be deleted

  auto remove = [&](KEY& root, bool* changed) -> LSTATUS {
    if (!Walk(&root, base.path)) return ERROR_KEY_DELETED;
    PATH parentpath(full.begin(), full.end() - 1);
    KEY* parent = Walk(&root, parentpath);
    KEY* target = parent ? parent->Find(full.back()) : nullptr;
    if (!target) return ERROR_FILE_NOT_FOUND;
    if (!target->keys.empty() || base.hive == HIVE_MACHINE) return ERROR_ACCESS_DENIED;
    for (auto it = parent->keys.begin(); it != parent->keys.end(); ++it) {
      if (it->get() == target) {
        parent->keys.erase(it);
        break;
      }
    }
    *changed = true;
    return ERROR_SUCCESS;
  };
  if (base.hive == HIVE_MACHINE) {
    return ReadHive(base.hive, [&](KEY& root) -> LSTATUS {
      bool changed = false;
      return remove(root, &changed);
    });
  }
  return ChangeHive(base.hive, remove);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (LSTATUS fault = Fault("RegQueryValueExW")) return fault;
  KEYREF ref;
  if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  std::u16string wanted = name ? name : u"";
  return ReadHive(ref.hive, [&](KEY& root) -> LSTATUS {
    KEY* at = Walk(&root, ref.path);
    if (!at) return ERROR_KEY_DELETED;
    VALUE* value = at->FindValue(wanted);
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    if (!size) return ERROR_SUCCESS;
    DWORD needed = static_cast<DWORD>(value->data.size());
    if (data && *size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (data && needed) std::memcpy(data, value->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (LSTATUS fault = Fault("RegSetValueExW")) return fault;
  KEYREF ref;
  if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
  if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!data && size) return ERROR_NOACCESS;
  std::u16string wanted = name ? name : u"";
  if (wanted.size() > MAXVALUENAME) return ERROR_INVALID_PARAMETER;
  return ChangeHive(ref.hive, [&](KEY& root, bool* changed) -> LSTATUS {
    KEY* at = Walk(&root, ref.path);
    if (!at) return ERROR_KEY_DELETED;
    VALUE* value = at->FindValue(wanted);
    if (!value) {
      at->values.push_back(VALUE());
      value = &at->values.back();
      value->name = wanted;
    }
    value->type = type;
    value->data.assign(data, data + size);
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) {
  if (LSTATUS fault = Fault("RegDeleteValueW")) return fault;
  KEYREF ref;
  if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
  if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  std::u16string wanted = name ? name : u"";
  return ChangeHive(ref.hive, [&](KEY& root, bool* changed) -> LSTATUS {
    KEY* at = Walk(&root, ref.path);
    if (!at) return ERROR_KEY_DELETED;
    for (auto it = at->values.begin(); it != at->values.end(); ++it) {
      if (SameName(it->name, wanted)) {
        at->values.erase(it);
        *changed = true;
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD namelength, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
  if (LSTATUS fault = Fault("RegEnumValueW")) return fault;
  KEYREF ref;
  if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (!name || !namelength || (data && !size)) return ERROR_INVALID_PARAMETER;
  return ReadHive(ref.hive, [&](KEY& root) -> LSTATUS {
    KEY* at = Walk(&root, ref.path);
    if (!at) return ERROR_KEY_DELETED;
    if (index >= at->values.size()) return ERROR_NO_MORE_ITEMS;
    const VALUE& value = at->values[index];
    if (value.name.size() + 1 > *namelength) return ERROR_MORE_DATA;
    std::memcpy(name, value.name.c_str(), (value.name.size() + 1) * sizeof(WCHAR));
    *namelength = static_cast<DWORD>(value.name.size());
    if (type) *type = value.type;
    if (!size) return ERROR_SUCCESS;
    DWORD needed = static_cast<DWORD>(value.data.size());
    if (data && *size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (data && needed) std::memcpy(data, value.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
  });
}
