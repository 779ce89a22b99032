// Only the stand-in's registry: keys and values of the user's hive and a read-only machine hive.
//
// The host has no registry, so the stand-in keeps one of its own:
// - HKEY_CURRENT_USER is a per-user store: one text file, "HKEY_CURRENT_USER.hive", in a
//   folder of ours, $NORVANE_REGISTRY when set, else $XDG_CONFIG_HOME/norvane/registry, else
//   ~/.config/norvane/registry (folders made with mode 0700, the file with 0600). Each change
//   reads the file, changes it and writes it aside and renames it into place under a lock on
//   "HKEY_CURRENT_USER.lock", so a crash or a second process never leaves half a file. A new
//   store holds the empty keys "Environment" and "Software", as a new Windows profile does.
//   A store that others could change is refused, never read nor written: when the folder or
//   the hive file is not the user's own, or the group or the others may write it, every call
//   on the user's hive gives ERROR_ACCESS_DENIED. Keys lie at most 512 levels below their
//   root, as on Windows: RegCreateKeyExW of a deeper key gives ERROR_INVALID_PARAMETER, and a
//   hive file that holds one is damaged (ERROR_REGISTRY_CORRUPT, the file left as it is).
// - HKEY_LOCAL_MACHINE is made up on every call and read-only, as it is on Windows for a user
//   without administrator rights: opening a key of it with any right to change it gives
//   ERROR_ACCESS_DENIED. It holds "HARDWARE\DEVICEMAP\SERIALCOMM" with one REG_SZ value per
//   serial port that the stand-in's COM map lists (value name: the host device path, data:
//   "COM<n>"; the key is missing while no port is listed, as on a machine without ports), and
//   the empty keys "SOFTWARE" and "SYSTEM\CurrentControlSet\Control\Session Manager\Environment".
// Key and value names match with ASCII case folding only and keep the case they were made
// with. A handle names its key by path: once the key is deleted, calls on it give
// ERROR_KEY_DELETED, but a key made again under the same path is reached again. Functions
// return their error code, as Windows' registry calls do, and leave the last error alone.
#pragma once

#include <string>

#include "w32types.h"

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef LONG LSTATUS;
typedef DWORD REGSAM;

// The predefined roots, as Windows numbers them (sign-extended on 64-bit hosts).
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_RESOURCE_LIST 8u
#define REG_FULL_RESOURCE_DESCRIPTOR 9u
#define REG_RESOURCE_REQUIREMENTS_LIST 10u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

/// Opens an existing key below `key` (`subkey` null or empty: the key itself again); a missing
/// key gives ERROR_FILE_NOT_FOUND and is not made. `options` must be 0.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subkey, DWORD options, REGSAM access, PHKEY result);
/// Opens a key, making it and the keys on its way when they are missing; `disposition` (may
/// be null) tells which. Only REG_OPTION_NON_VOLATILE is offered (others: ERROR_NOT_SUPPORTED);
/// the class and the security attributes are ignored.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subkey, DWORD reserved, LPWSTR keyclass, DWORD options, REGSAM access,
                        const LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
/// Closing a predefined root succeeds and does nothing.
LSTATUS RegCloseKey(HKEY key);
/// Deletes a key that has no sub-keys (one with sub-keys: ERROR_ACCESS_DENIED), with its values.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subkey);
/// Reads a value (`name` null or empty: the key's default value). With `data` null only the
/// type and the size are given; a buffer too small gives ERROR_MORE_DATA with the size needed.
/// Needs KEY_QUERY_VALUE. Text is given as stored: nothing adds a missing terminator.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
/// Makes or replaces a value with `size` bytes of any type. Needs KEY_SET_VALUE.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
/// Needs KEY_SET_VALUE; a missing value gives ERROR_FILE_NOT_FOUND.
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);
/// The value at `index`, in the order the values were made; ERROR_NO_MORE_ITEMS past the last.
/// `namelength` holds the room for the name in characters, terminator included, and gets its
/// length without it; a name or data that does not fit gives ERROR_MORE_DATA. Needs
/// KEY_QUERY_VALUE.
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD namelength, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD size);

namespace w32 {

/// The folder of the user's hive as the next call would use it; empty when there is none
/// (no home folder).
std::string RegistryFolder();

}  // namespace w32
