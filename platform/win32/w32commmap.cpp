// Only POSIX code that maps COM port names to host serial devices: the per-user folder of links and the default ranges.
#include "w32commmap.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>

#include "w32file.h"
#include "w32kernel.h"

namespace {

/// Highest COM number a name may carry (Windows' own limit is lower).
const int HIGHESTNUMBER = 65535;

struct DEFAULTRANGE {
  int first;           ///< first COM number of the range
  int count;           ///< how many
  const char* prefix;  ///< device path without its number
};

const DEFAULTRANGE RANGES[] = {
    {1, 32, "/dev/ttyS"},
    {33, 32, "/dev/ttyUSB"},
    {65, 32, "/dev/ttyACM"},
};

bool Lower(WCHAR c, char wanted) { return c < 0x80 && std::tolower(static_cast<int>(c)) == wanted; }

/// The number after "COM" in name[at...], or -1.
int NumberAfterCom(const WCHAR* name, size_t at) {
  if (!Lower(name[at], 'c') || !Lower(name[at + 1], 'o') || !Lower(name[at + 2], 'm')) return -1;
  const WCHAR* digits = name + at + 3;
  if (!digits[0]) return -1;
  if (digits[0] == u'0' && digits[1]) return -1;  // COM03 is not COM3
  int number = 0;
  for (const WCHAR* p = digits; *p; p++) {
    if (*p < u'0' || *p > u'9') return -1;
    number = number * 10 + (*p - u'0');
    if (number > HIGHESTNUMBER) return -1;
  }
  return number;
}

/// The map's entries by COM number: number -> path of the entry in the folder.
std::map<int, std::string> MapEntries() {
  std::map<int, std::string> entries;
  std::string folder = w32::CommMapFolder();
  DIR* dir = opendir(folder.c_str());
  if (!dir) return entries;
  while (dirent* entry = readdir(dir)) {
    std::u16string name;
    bool ascii = true;
    for (const char* p = entry->d_name; *p; p++) {
      if (static_cast<unsigned char>(*p) >= 0x80) ascii = false;
      name.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    }
    if (!ascii) continue;
    int number = NumberAfterCom(name.c_str(), 0);
    // Two entries for one number (COM3 and com3): the first in name order wins, so the
    // choice does not depend on the order the folder lists them in.
    if (number < 0) continue;
    std::string path = folder + "/" + entry->d_name;
    auto it = entries.find(number);
    if (it == entries.end() || path < it->second) entries[number] = path;
  }
  closedir(dir);
  return entries;
}

/// Where an entry of the map leads: its link's target (made absolute), or the entry itself.
std::string EntryDevice(const std::string& entry) {
  char target[PATH_MAX];
  ssize_t n = readlink(entry.c_str(), target, sizeof(target) - 1);
  if (n <= 0) return entry;
  target[n] = 0;
  if (target[0] == '/') return target;
  return entry.substr(0, entry.rfind('/') + 1) + target;
}

bool IsCharacterDevice(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

/// The same device under two names (a link and a default) counts once.
std::string Canonical(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string result(real);
  std::free(real);
  return result;
}

/// A ttyS node exists for every port the kernel reserved; only ports with a UART behind
/// them have a type other than 0.
bool HasUart(const std::string& device) {
  const std::string prefix = "/dev/ttyS";
  if (device.compare(0, prefix.size(), prefix) != 0) return true;
  std::ifstream type("/sys/class/tty/" + device.substr(5) + "/type");
  int value = -1;
  if (!(type >> value)) return true;  // nothing to tell: list it
  return value != 0;
}

}  // namespace

namespace w32 {

std::string CommMapFolder() {
  const char* own = std::getenv("NORVANE_COMPORTS");
  if (own && own[0]) return own;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/norvane/comports";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/norvane/comports";
}

int CommPortNumber(const WCHAR* name) {
  if (!name) return -1;
  if (name[0] == u'\\' && name[1] == u'\\' && name[2] == u'.' && name[3] == u'\\') return NumberAfterCom(name, 4);
  return NumberAfterCom(name, 0);
}

bool DefaultCommDevice(int number, std::string* device) {
  for (const DEFAULTRANGE& range : RANGES) {
    if (number < range.first || number >= range.first + range.count) continue;
    if (device) *device = range.prefix + std::to_string(number - range.first);
    return true;
  }
  return false;
}

bool ResolveCommName(const WCHAR* name, std::string* path) {
  if (!name) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (name[0] == u'/') {
    std::string host;
    if (!HostPath(name, &host)) return false;  // HostPath has set the error
    if (path) *path = host;
    return true;
  }
  int number = CommPortNumber(name);
  if (number < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::map<int, std::string> entries = MapEntries();
  auto it = entries.find(number);
  if (it != entries.end()) {
    if (path) *path = it->second;  // opening the link opens its target
    return true;
  }
  std::string device;
  if (!DefaultCommDevice(number, &device)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (path) *path = device;
  return true;
}

std::vector<COMMPORTNAME> ListCommPorts() {
  std::vector<COMMPORTNAME> ports;
  std::vector<std::string> linked;  // canonical devices the links list
  std::map<int, std::string> entries = MapEntries();
  for (const auto& [number, entry] : entries) {
    if (!IsCharacterDevice(entry)) continue;  // a link to a device that is not plugged in
    std::string device = EntryDevice(entry);
    linked.push_back(Canonical(device));
    std::string name = "COM" + std::to_string(number);
    ports.push_back({number, std::u16string(name.begin(), name.end()), device});
  }
  for (const DEFAULTRANGE& range : RANGES) {
    for (int number = range.first; number < range.first + range.count; number++) {
      if (entries.count(number)) continue;
      std::string device;
      DefaultCommDevice(number, &device);
      if (!IsCharacterDevice(device) || !HasUart(device)) continue;
      if (std::find(linked.begin(), linked.end(), Canonical(device)) != linked.end()) continue;
      std::string name = "COM" + std::to_string(number);
      ports.push_back({number, std::u16string(name.begin(), name.end()), device});
    }
  }
  std::sort(ports.begin(), ports.end(),
            [](const COMMPORTNAME& a, const COMMPORTNAME& b) { return a.number < b.number; });
  return ports;
}

}  // namespace w32
