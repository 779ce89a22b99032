// The user's hive file as hostile bytes. A file that does not read as a hive is refused as
// damaged and never written over; one that reads takes a change, writes itself back, and the
// file it wrote reads again with the new value, its name and data exactly as set.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "w32registry.h"

namespace {

std::string Folder() {
  static const std::string folder = [] {
    char room[] = "/tmp/norvane-fuzz-registry-XXXXXX";
    const char* made = mkdtemp(room);
    FUZZ_CHECK(made);
    setenv("NORVANE_REGISTRY", made, 1);
    return std::string(made);
  }();
  return folder;
}

std::string ReadFile(const std::string& path) {
  std::string content;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char block[4096];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) content.append(block, static_cast<size_t>(n));
  close(fd);
  return content;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
  close(fd);
}

std::u16string Folded(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string hive = Folder() + "/HKEY_CURRENT_USER.hive";
  // The last bytes, up to 64, name a value and give its data; all of them are the file.
  const size_t tail = size < 64 ? size : 64;
  std::u16string name = u"v";
  for (size_t i = size - tail; i < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | (i + 1 < size ? data[i + 1] << 8 : 0));
    if (unit) name.push_back(unit);
  }
  const std::vector<BYTE> value(data + size - tail, data + size);
  WriteFile(hive, data, size);

  HKEY key = nullptr;
  const LSTATUS made = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                       &key, nullptr);
  if (made != ERROR_SUCCESS) {
    FUZZ_CHECK(made == ERROR_REGISTRY_CORRUPT);
    const std::string after = ReadFile(hive);
    FUZZ_CHECK(after.size() == size && (size == 0 || std::memcmp(after.data(), data, size) == 0));
    return 0;
  }
  FUZZ_CHECK(RegSetValueExW(key, name.c_str(), 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size())) ==
             ERROR_SUCCESS);
  RegCloseKey(key);

  // Read back from the file the change wrote.
  HKEY again = nullptr;
  FUZZ_CHECK(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Fuzz", 0, KEY_READ, &again) == ERROR_SUCCESS);
  DWORD type = 0;
  std::vector<BYTE> got(value.size() + 1);
  DWORD gotsize = static_cast<DWORD>(got.size());
  FUZZ_CHECK(RegQueryValueExW(again, name.c_str(), nullptr, &type, got.data(), &gotsize) == ERROR_SUCCESS);
  FUZZ_CHECK(type == REG_BINARY && gotsize == value.size());
  FUZZ_CHECK(value.empty() || std::memcmp(got.data(), value.data(), value.size()) == 0);
  // The name is found by enumeration with its units as set.
  bool found = false;
  for (DWORD index = 0; !found; index++) {
    WCHAR room[64];
    DWORD length = 64;
    const LSTATUS status = RegEnumValueW(again, index, room, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    found = Folded(std::u16string(room, length)) == Folded(name);  // a name of other case keeps its own
  }
  FUZZ_CHECK(found);
  RegCloseKey(again);
  return 0;
}
