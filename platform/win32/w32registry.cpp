// Only code that stands in for the Win32 registry calls: keys and values of the user's hive,
// kept by the store (w32registrystore), and a made-up machine hive.
#include "w32registry.h"

#include <cstring>
#include <memory>
#include <vector>

#include "w32commmap.h"
#include "w32env.h"
#include "w32fault.h"
#include "w32kernel.h"
#include "w32registryhive.h"
#include "w32registrystore.h"

namespace {

using namespace w32::registry;

// Rights that would let a handle change its key or what is below it.
const REGSAM CHANGERIGHTS = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// Generic rights; MapRights turns each into the matching set of key rights.
const REGSAM GENERICREAD = 0x80000000u;
const REGSAM GENERICWRITE = 0x40000000u;
const REGSAM GENERICALL = 0x10000000u;

// HIVE_MACHINE is built in memory on each read and is never written.
enum HIVE { HIVE_USER = 1, HIVE_MACHINE = 2 };

// Null as soon as one name is missing. Callers walk a handle's own path first, so a key deleted
// since its handle was opened gives ERROR_KEY_DELETED rather than ERROR_FILE_NOT_FOUND.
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

// Resolve's result; root marks a predefined key, whose path is empty.
struct KEYREF {
  HIVE hive = HIVE_USER;
  PATH path;
  REGSAM access = 0;
  bool root = false;
};

// HKEY_CURRENT_USER gets every right and HKEY_LOCAL_MACHINE only KEY_READ; any other value must be
// a key handle, and a handle of another object kind (HandleAs yields null) is refused like a
// closed one.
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

// GENERICREAD with KEY_WOW64_64KEY gives exactly KEY_READ: view bits are dropped, generic bits
// expanded, other bits kept.
REGSAM MapRights(REGSAM access) {
  REGSAM rights = access & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY | GENERICREAD | GENERICWRITE | GENERICALL);
  if (access & GENERICREAD) rights |= KEY_READ;
  if (access & GENERICWRITE) rights |= KEY_WRITE;
  if (access & GENERICALL) rights |= KEY_ALL_ACCESS;
  return rights;
}

HKEY NewKeyHandle(HIVE hive, PATH path, REGSAM access) {
  return reinterpret_cast<HKEY>(w32::NewHandle(std::make_shared<REGKEYOBJECT>(hive, std::move(path), access)));
}

// ERROR_SUCCESS (zero) when no fault is injected, so callers can test the result directly; a fault
// without a code becomes ERROR_REGISTRY_IO_FAILED.
LSTATUS Fault(const char* operation) {
  DWORD error = 0;
  if (!w32::ShouldFail(operation, &error)) return ERROR_SUCCESS;
  return static_cast<LSTATUS>(error ? error : ERROR_REGISTRY_IO_FAILED);
}

// A user hive that has no store or no file yet starts with these two keys.
void NewUserHive(KEY* root) {
  root->Make(u"Environment");
  root->Make(u"Software");
}

// Made afresh on each read from the host's comm ports, so it follows ports that come and go
// between calls.
void BuildMachineHive(KEY* root) {
  KEY* devicemap = root->Make(u"HARDWARE")->Make(u"DEVICEMAP");
  std::vector<w32::COMMPORTNAME> ports = w32::ListCommPorts();
  if (!ports.empty()) {
    KEY* serial = devicemap->Make(u"SERIALCOMM");
    for (const auto& port : ports) {
      std::u16string device = w32::FromHostText(port.device.data(), port.device.size());
      // Empty or overlong device names are skipped, as is a second port with a device name already
      // entered.
      if (device.empty() || device.size() > MAXVALUENAME || serial->FindValue(device)) continue;
      VALUE value;
      value.name = device;
      value.type = REG_SZ;
      const BYTE* bytes = reinterpret_cast<const BYTE*>(port.name.c_str());
      // REG_SZ data is the UTF-16 name with its terminating zero: a 4-character name takes 10
      // bytes.
      value.data.assign(bytes, bytes + (port.name.size() + 1) * sizeof(char16_t));
      serial->values.push_back(std::move(value));
    }
  }
  root->Make(u"SOFTWARE");
  root->Make(u"SYSTEM")->Make(u"CurrentControlSet")->Make(u"Control")->Make(u"Session Manager")->Make(u"Environment");
}

// A missing hive file means a new hive; a file that does not parse is ERROR_REGISTRY_CORRUPT, and
// ChangeHive then writes nothing.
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
  LSTATUS status = ReadHiveFile(folder, &content);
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
  // The hive is loaded into this local tree on every call and dropped after; nothing is cached, so
  // each call sees the file as it is now.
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
  // An empty folder means there is no store to write to.
  if (folder.empty() || !MakeFolder(folder)) return ERROR_REGISTRY_IO_FAILED;
  if (LSTATUS status = CheckFolder(folder)) return status;
  // The hive is loaded only after the lock is taken, so another ChangeHive holding the same lock
  // cannot change the file between this load and the write.
  int lock = LockStore(folder);
  if (lock < 0) return ERROR_REGISTRY_IO_FAILED;
  KEY root;
  LSTATUS status = LoadHive(hive, folder, &root);
  bool changed = false;
  if (status == ERROR_SUCCESS) status = change(root, &changed);
  if (status == ERROR_SUCCESS && changed) {
    if (!WriteHiveFile(folder, FormatHive(root))) status = ERROR_REGISTRY_IO_FAILED;
  }
  // Reached on every path after the lock was taken, including failed loads and failed writes.
  UnlockStore(lock);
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
  // Only 0 is accepted here, unlike RegCreateKeyExW's REG_OPTION_NON_VOLATILE.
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
      // The store's spelling of each name is kept, so the handle's path matches later walks.
      full.push_back(at->name);
    }
    // A machine key exists but opens only without rights to change it; asking for any of them
    // gives ERROR_ACCESS_DENIED.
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
  // First phase, without the store's lock: an existing key is only opened, and nothing is written.
  LSTATUS status = ReadHive(base.hive, [&](KEY& root) -> LSTATUS {
    KEY* at = Walk(&root, base.path);
    if (!at) return ERROR_KEY_DELETED;
    PATH full = base.path;
    for (const auto& name : sub) {
      at = at->Find(name);
      // A missing name ends the walk with success while exists stays false, which sends the call
      // on to the second phase.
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
  // KEY_CREATE_SUB_KEY on the base is needed only when something must be made; opening an existing
  // key through this call does not need it.
  if (!(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;

  bool made = false;
  // The hive is reloaded under the store's lock: a key another caller made since the first phase
  // is just opened, made stays false and nothing is written.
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
  // When the write fails after the handle was made, the handle is closed, so the caller never
  // holds a key that was not stored.
  if (status != ERROR_SUCCESS && *result) {
    CloseHandle(reinterpret_cast<HANDLE>(*result));
    *result = nullptr;
  }
  if (status == ERROR_SUCCESS && disposition) *disposition = made ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return status;
}

LSTATUS RegCloseKey(HKEY key) {
  if (LSTATUS fault = Fault("RegCloseKey")) return fault;
  // The predefined roots are not in the handle table; closing them always succeeds.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  // A handle of another object kind is refused here rather than closed.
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
    // Only a key without subkeys can be deleted; a machine key that exists is refused.
    if (!target->keys.empty() || base.hive == HIVE_MACHINE) return ERROR_ACCESS_DENIED;
    // The child is found by address among its parent's keys and erased from there.
    for (auto it = parent->keys.begin(); it != parent->keys.end(); ++it) {
      if (it->get() == target) {
        parent->keys.erase(it);
        break;
      }
    }
    *changed = true;
    return ERROR_SUCCESS;
  };
  // The machine hive goes through the same steps on a read-only load, so a missing key still gives
  // ERROR_FILE_NOT_FOUND and an existing one ERROR_ACCESS_DENIED, with nothing written.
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
  // A null name means the value whose name is empty.
  std::u16string wanted = name ? name : u"";
  return ReadHive(ref.hive, [&](KEY& root) -> LSTATUS {
    KEY* at = Walk(&root, ref.path);
    if (!at) return ERROR_KEY_DELETED;
    VALUE* value = at->FindValue(wanted);
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    // Without size only existence and type are reported.
    if (!size) return ERROR_SUCCESS;
    DWORD needed = static_cast<DWORD>(value->data.size());
    // For a 10-byte value, *size 4 with a buffer gives ERROR_MORE_DATA and *size 10, nothing
    // copied; a null buffer gives ERROR_SUCCESS with *size 10.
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
    // A new value is appended at the end; an existing one is replaced where it stands, keeping its
    // place in RegEnumValueW order.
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
      // SameName decides the match; only the first matching value is removed.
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
    // Indexes follow the stored order, so deleting a value during enumeration moves each later
    // value down by one.
    if (index >= at->values.size()) return ERROR_NO_MORE_ITEMS;
    const VALUE& value = at->values[index];
    // *namelength counts characters with the terminator going in and without it coming out: "Path"
    // needs at least 5 and leaves 4. When too small, nothing is written and *namelength keeps its
    // value.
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
