// Only POSIX code that stands in for Win32 file mappings of the paging file and SDDL security descriptors.
#include "w32shm.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "w32errno.h"
#include "w32fault.h"
#include "w32kernel.h"

namespace {

const char SHMFOLDER[] = "/dev/shm";
const char HOSTPREFIX[] = "/norvane-shm.";
const size_t HOSTNAMEMAX = 255;
const unsigned long long GRANULARITY = 65536;  // Windows' allocation granularity

const uint32_t DESCRIPTORMAGIC = 0x53444452;  // "SDDR"

struct DESCRIPTOR {
  uint32_t magic;
  uint32_t mode;  // host permission bits the object gets
};

// A mapping is backed by memory, not by a disk: the host out of room for one is the memory
// Windows reports missing for it.
DWORD ErrorOf(int error) {
  if (error == ENOSPC || error == EFBIG) return ERROR_NOT_ENOUGH_MEMORY;
  return w32::ErrorFromErrno(error);
}

// --- SDDL ------------------------------------------------------------------------------------

const char* const SIDALIASES[] = {"AA", "AC", "AN", "AO", "AP", "AS", "AU", "BA", "BG", "BO", "BU", "CA", "CD", "CG",
                                  "CN", "CO", "CY", "DA", "DC", "DD", "DG", "DU", "EA", "ED", "EK", "ER", "ES", "HA",
                                  "HI", "IS", "IU", "KA", "LA", "LG", "LS", "LU", "LW", "ME", "MP", "MU", "NO", "NS",
                                  "NU", "OW", "PA", "PO", "PS", "PU", "RA", "RC", "RD", "RE", "RM", "RO", "RS", "RU",
                                  "SA", "SI", "SO", "SS", "SU", "SY", "UD", "WD", "WR"};
const char* const RIGHTS[] = {"GA", "GR", "GW", "GX", "RC", "SD", "WD", "WO", "RP", "WP", "CC", "DC", "LC", "SW",
                              "LO", "DT", "CR", "FA", "FR", "FW", "FX", "KA", "KR", "KW", "KX", "NR", "NW", "NX"};
const char* const ACEFLAGS[] = {"CI", "OI", "NP", "IO", "ID", "SA", "FA", "TP", "CR"};
const char* const ACETYPES[] = {"A", "D", "OA", "OD", "AU", "AL", "OU", "OL", "ML", "XA", "XD", "ZA", "XU", "SP", "RA",
                                "SI", "CR"};

// Rights as the host sees them: reading and writing the object.
const unsigned READ = 1;
const unsigned WRITE = 2;

template <size_t N>
bool OneOf(const std::u16string& text, const char* const (&list)[N]) {
  for (const char* entry : list) {
    std::u16string wide(entry, entry + std::char_traits<char>::length(entry));
    if (wide == text) return true;
  }
  return false;
}

bool IsDigits(const std::u16string& text, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; i++)
    if (text[i] < u'0' || text[i] > u'9') return false;
  return true;
}

bool IsSid(const std::u16string& sid) {
  if (sid.size() == 2) return OneOf(sid, SIDALIASES);
  if (sid.compare(0, 4, u"S-1-") != 0) return false;
  size_t from = 4;
  for (;;) {
    size_t dash = sid.find(u'-', from);
    size_t to = dash == std::u16string::npos ? sid.size() : dash;
    if (!IsDigits(sid, from, to)) return false;
    if (dash == std::u16string::npos) return true;
    from = dash + 1;
  }
}

/// Two-letter codes one after the other, each from `list`.
template <size_t N>
bool Pairs(const std::u16string& text, const char* const (&list)[N]) {
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2)
    if (!OneOf(text.substr(i, 2), list)) return false;
  return true;
}

bool Rights(const std::u16string& text, unsigned* host) {
  *host = 0;
  if (text.compare(0, 2, u"0x") == 0 || text.compare(0, 2, u"0X") == 0) {
    if (text.size() == 2 || text.size() > 10) return false;
    unsigned long value = 0;
    for (size_t i = 2; i < text.size(); i++) {
      char16_t c = text[i];
      int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (d < 0) return false;
      value = value << 4 | static_cast<unsigned long>(d);
    }
    if (value & (0x10000000ul | 0x80000000ul | FILE_MAP_READ)) *host |= READ;
    if (value & (0x10000000ul | 0x40000000ul | FILE_MAP_WRITE)) *host |= WRITE;
    return true;
  }
  if (!Pairs(text, RIGHTS)) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    std::u16string code = text.substr(i, 2);
    if (code == u"GA" || code == u"FA" || code == u"KA") *host |= READ | WRITE;
    if (code == u"GR" || code == u"FR" || code == u"KR") *host |= READ;
    if (code == u"GW" || code == u"FW" || code == u"KW") *host |= WRITE;
  }
  return true;
}

bool IsGuid(const std::u16string& text) {
  for (char16_t c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u'-')) return false;
  return true;
}

/// One "(type;flags;rights;object;inherited;trustee)" entry; what it allows or denies to the
/// users of the host at large is added to `allowed` or `denied`.
DWORD ParseAce(const std::u16string& ace, bool dacl, unsigned* allowed, unsigned* denied) {
  std::vector<std::u16string> fields;
  size_t from = 0;
  for (;;) {
    size_t semicolon = ace.find(u';', from);
    fields.push_back(ace.substr(from, semicolon == std::u16string::npos ? std::u16string::npos : semicolon - from));
    if (semicolon == std::u16string::npos) break;
    from = semicolon + 1;
  }
  if (fields.size() != 6) return ERROR_INVALID_PARAMETER;
  unsigned host = 0;
  if (!OneOf(fields[0], ACETYPES) || !Pairs(fields[1], ACEFLAGS) || !Rights(fields[2], &host) || !IsGuid(fields[3]) ||
      !IsGuid(fields[4]))
    return ERROR_INVALID_PARAMETER;
  if (!IsSid(fields[5])) return ERROR_INVALID_SID;
  const std::u16string& trustee = fields[5];
  bool everybody = trustee == u"WD" || trustee == u"AU" || trustee == u"BU" || trustee == u"IU";
  if (dacl && everybody) {
    if (fields[0] == u"A") *allowed |= host;
    if (fields[0] == u"D") *denied |= host;
  }
  return ERROR_SUCCESS;
}

bool IsPartStart(const std::u16string& text, size_t at) {
  return at + 1 < text.size() && text[at + 1] == u':' &&
         (text[at] == u'O' || text[at] == u'G' || text[at] == u'D' || text[at] == u'S');
}

DWORD ParseSddl(const std::u16string& text, uint32_t* mode) {
  unsigned allowed = 0, denied = 0;
  size_t at = 0;
  if (text.empty()) return ERROR_INVALID_PARAMETER;
  while (at < text.size()) {
    if (!IsPartStart(text, at)) return ERROR_INVALID_PARAMETER;
    char16_t part = text[at];
    at += 2;
    if (part == u'O' || part == u'G') {
      size_t end = at;
      while (end < text.size() && !IsPartStart(text, end)) end++;
      if (!IsSid(text.substr(at, end - at))) return ERROR_INVALID_SID;
      at = end;
      continue;
    }
    // An ACL: its flags, then its entries.
    while (at < text.size() && text[at] != u'(' && !IsPartStart(text, at)) {
      char16_t c = text[at];
      if (!((c >= u'A' && c <= u'Z') || c == u'_')) return ERROR_INVALID_PARAMETER;
      at++;
    }
    while (at < text.size() && text[at] == u'(') {
      size_t close = text.find(u')', at);
      if (close == std::u16string::npos) return ERROR_INVALID_PARAMETER;
      DWORD error = ParseAce(text.substr(at + 1, close - at - 1), part == u'D', &allowed, &denied);
      if (error != ERROR_SUCCESS) return error;
      at = close + 1;
    }
  }
  unsigned others = allowed & ~denied;
  *mode = 0600 | ((others & READ) ? 0044 : 0) | ((others & WRITE) ? 0022 : 0);
  return ERROR_SUCCESS;
}

// --- Names and the objects behind handles ------------------------------------------------------

/// The folder of this user's namespace lock, derived from the effective user id alone, so that
/// every process of the user takes the same lock, and one that only the user may write, so that
/// no other user can plant the lock file or hold it: the user's runtime folder /run/user/<uid>
/// when the system keeps one for the user, else /tmp/norvane-<uid>, made 0700 at its first use.
/// Either must be a folder (not a link) of this user's that the group and others may not
/// write; empty when neither is.
std::string UserLockFolder() {
  const uid_t uid = geteuid();
  auto usable = [uid](const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid && !(info.st_mode & 022);
  };
  const std::string runtime = "/run/user/" + std::to_string(uid);
  if (usable(runtime)) return runtime;
  const std::string own = "/tmp/norvane-" + std::to_string(uid);
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return "";
  return usable(own) ? own : "";
}

/// Name look-ups, creations and removals take turns, so that a name is never removed between
/// another process's open and the shared lock it then takes. The names of one user take turns
/// under a lock file in a folder of that user's alone, which nobody else can open and so
/// nobody else can hold; names shared between users (Global\) take turns under the shared
/// folder itself.
class NAMESPACELOCK {
 public:
  explicit NAMESPACELOCK(bool global) : fd(-1) {
    if (global) {
      fd = open(SHMFOLDER, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
      std::string folder = UserLockFolder();
      std::string path = folder + "/norvane-shm.lock";
      if (!folder.empty()) fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
      struct stat info;
      // A lock file someone else planted under this user's name is not taken.
      if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
                      (info.st_mode & 077))) {
        close(fd);
        fd = -1;
      }
    }
    if (fd >= 0)
      while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~NAMESPACELOCK() {
    if (fd < 0) return;
    flock(fd, LOCK_UN);
    close(fd);
  }
  /// False when the lock could not be had; the caller then refuses with ERROR_ACCESS_DENIED.
  bool IsHeld() const { return fd >= 0; }
  NAMESPACELOCK(const NAMESPACELOCK&) = delete;
  NAMESPACELOCK& operator=(const NAMESPACELOCK&) = delete;

 private:
  int fd;
};

/// True for the host name of a block shared between users.
bool IsGlobal(const std::string& host) { return host.compare(0, std::strlen(HOSTPREFIX) + 7, std::string(HOSTPREFIX) + "global.") == 0; }

/// A block under one of this user's own names must be this user's: one another user planted
/// there is refused, neither opened nor removed.
bool IsOwnBlock(int fd, const std::string& host) {
  if (IsGlobal(host)) return true;
  struct stat info;
  return fstat(fd, &info) == 0 && info.st_uid == geteuid();
}

bool StartsWith(const std::u16string& text, const char16_t* prefix) {
  for (size_t i = 0; prefix[i]; i++) {
    if (i >= text.size()) return false;
    char16_t a = text[i], b = prefix[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

/// True when `fd` is the object the name stands for now.
bool SameObject(int fd, const std::string& host) {
  int named = shm_open(host.c_str(), O_RDONLY, 0);
  if (named < 0) return false;
  struct stat a, b;
  bool same = fstat(fd, &a) == 0 && fstat(named, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  close(named);
  return same;
}

class SECTION;

/// The sections of this process that have a name, so that its normal end lets their names go
/// as Windows does when a process ends: a view that is never unmapped (a created block kept
/// after its Close) would otherwise leave its name on the host for good.
struct NAMEDSECTIONS {
  std::mutex lock;
  std::set<SECTION*> sections;
};

NAMEDSECTIONS& Named() {
  static NAMEDSECTIONS* named = new NAMEDSECTIONS();  // never destroyed: used at exit
  return *named;
}

void ReleaseNamesAtExit();

/// One open block with its shared lock. Every handle and every view on it holds a reference,
/// so the block and its name live while any of them does, as a section does on Windows; the
/// last one to go removes the name when no other process holds the block either.
class SECTION {
 public:
  SECTION(int fd, std::string host) : fd(fd), host(std::move(host)), owner(getpid()) {
    if (this->host.empty()) return;
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(ReleaseNamesAtExit); });
    NAMEDSECTIONS& named = Named();
    std::lock_guard<std::mutex> guard(named.lock);
    named.sections.insert(this);
  }
  // The namespace lock before the registry's mutex, as creates and opens take them.
  ~SECTION() {
    if (fd < 0) return;
    if (!host.empty()) {
      NAMESPACELOCK names(IsGlobal(host));
      {
        NAMEDSECTIONS& named = Named();
        std::lock_guard<std::mutex> guard(named.lock);
        named.sections.erase(this);
      }
      ReleaseName();
    }
    close(fd);
  }
  SECTION(const SECTION&) = delete;
  SECTION& operator=(const SECTION&) = delete;

  /// Removes the name when this is the last holder anywhere and the name still stands for
  /// this block; otherwise lets go of this holder's lock. The caller holds the namespace lock
  /// of the name.
  void ReleaseName() {
    // The shared lock turns exclusive only when no holder anywhere is left.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && SameObject(fd, host)) shm_unlink(host.c_str());
    flock(fd, LOCK_UN);
  }

  const int fd;
  const std::string host;  // empty for a mapping without a name
  const pid_t owner;       // the process that opened it (a child of a fork inherits it)
};

// The process ends normally: each block it still holds lets its name go when no other
// process holds it. A holder of one block lets go of its lock once it is through, so that the
// next holder of the same block in this process is the last one. Sections inherited through a
// fork are the parent's and stay alone. One namespace at a time, each lock before the
// registry's mutex as everywhere else, so that a thread still creating a block cannot hold
// up the end.
void ReleaseNamesAtExit() {
  for (bool global : {false, true}) {
    NAMESPACELOCK names(global);
    NAMEDSECTIONS& named = Named();
    std::lock_guard<std::mutex> guard(named.lock);
    for (SECTION* section : named.sections)
      if (section->owner == getpid() && IsGlobal(section->host) == global) section->ReleaseName();
  }
}

class MAPPINGOBJECT : public w32::KOBJECT {
 public:
  MAPPINGOBJECT(std::shared_ptr<SECTION> section, bool writable) : section(std::move(section)), writable(writable) {}
  void OnClose() override {
    std::shared_ptr<SECTION> last;
    {
      std::lock_guard<std::mutex> guard(lock);
      last.swap(section);
    }
    // `last` lets the section go here, outside the handle's lock, unless a view still holds it.
  }

  std::mutex lock;
  std::shared_ptr<SECTION> section;  // null once the handle is closed
  const bool writable;
};

HANDLE NewMapping(int fd, const std::string& host, bool writable) {
  return w32::NewHandle(std::make_shared<MAPPINGOBJECT>(std::make_shared<SECTION>(fd, host), writable));
}

struct VIEW {
  size_t length;
  std::shared_ptr<SECTION> section;
};

struct VIEWS {
  std::mutex lock;
  std::map<uintptr_t, VIEW> views;
};

VIEWS& Views() {
  static VIEWS* views = new VIEWS();  // never destroyed: views may be unmapped after main
  return *views;
}

}  // namespace

namespace w32 {

std::string SharedMemoryHostName(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return "";
  }
  std::u16string text(name);
  std::string space = std::to_string(geteuid());
  if (StartsWith(text, u"Global\\")) {
    text.erase(0, 7);
    space = "global";
  } else if (StartsWith(text, u"Local\\")) {
    text.erase(0, 6);
  }
  if (text.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return "";
  }
  std::string host = std::string(HOSTPREFIX) + space + ".";
  static const char digits[] = "0123456789ABCDEF";
  for (char16_t c : text) {
    if (c == u'\\') {
      SetLastError(ERROR_BAD_PATHNAME);
      return "";
    }
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' ||
        c == u'.') {
      host.push_back(static_cast<char>(c));
    } else {
      host.push_back('%');
      for (int shift = 12; shift >= 0; shift -= 4) host.push_back(digits[(c >> shift) & 0xF]);
    }
  }
  if (host.size() > HOSTNAMEMAX) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return "";
  }
  return host;
}

}  // namespace w32

BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR sddl, DWORD revision, PSECURITY_DESCRIPTOR* descriptor,
                                                          PULONG size) {
  if (w32::InjectedFault("ConvertStringSecurityDescriptorToSecurityDescriptorW")) return FALSE;
  if (!sddl || !descriptor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *descriptor = nullptr;
  if (revision != SDDL_REVISION_1) {
    SetLastError(ERROR_UNKNOWN_REVISION);
    return FALSE;
  }
  uint32_t mode = 0;
  DWORD error = ParseSddl(sddl, &mode);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  DESCRIPTOR* block = static_cast<DESCRIPTOR*>(std::malloc(sizeof(DESCRIPTOR)));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  block->magic = DESCRIPTORMAGIC;
  block->mode = mode;
  *descriptor = block;
  if (size) *size = sizeof(DESCRIPTOR);
  return TRUE;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD sizehigh, DWORD sizelow,
                          LPCWSTR name) {
  if (w32::InjectedFault("CreateFileMappingW")) return nullptr;
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);  // only the paging file backs a mapping here
    return nullptr;
  }
  DWORD page = protect & ~SEC_COMMIT;
  unsigned long long size = static_cast<unsigned long long>(sizehigh) << 32 | sizelow;
  if ((page != PAGE_READONLY && page != PAGE_READWRITE) || size == 0 || size > static_cast<unsigned long long>(INT64_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  mode_t mode = 0600;
  if (attributes && attributes->lpSecurityDescriptor) {
    const DESCRIPTOR* descriptor = static_cast<const DESCRIPTOR*>(attributes->lpSecurityDescriptor);
    if (descriptor->magic != DESCRIPTORMAGIC) {
      SetLastError(ERROR_INVALID_PARAMETER);  // not a descriptor the stand-in made
      return nullptr;
    }
    mode = descriptor->mode;
  }
  const bool writable = page == PAGE_READWRITE;

  if (!name || !name[0]) {
    int fd = memfd_create("norvane-mapping", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      SetLastError(ErrorOf(errno));
      if (fd >= 0) close(fd);
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return NewMapping(fd, "", writable);
  }

  std::string host = w32::SharedMemoryHostName(name);
  if (host.empty()) return nullptr;
  // A name of this user's is found by this user's processes alone: a block under it is the
  // user's alone too, whatever the descriptor grants.
  if (!IsGlobal(host)) mode = 0600;
  NAMESPACELOCK names(IsGlobal(host));
  if (!names.IsHeld()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  for (int attempt = 0; attempt < 2; attempt++) {
    int fd = shm_open(host.c_str(), O_RDWR | O_NOFOLLOW, 0);
    if (fd >= 0) {
      if (!IsOwnBlock(fd, host)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: its last holders died without closing. It no longer exists.
        shm_unlink(host.c_str());
        close(fd);
        continue;
      }
      flock(fd, LOCK_SH);
      SetLastError(ERROR_ALREADY_EXISTS);
      return NewMapping(fd, host, writable);
    }
    if (errno != ENOENT) {
      SetLastError(ErrorOf(errno));
      return nullptr;
    }
    fd = shm_open(host.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
    if (fd < 0) {
      SetLastError(ErrorOf(errno));
      return nullptr;
    }
    // The mode is set again past the umask, which would take a public object's rights away.
    if (fchmod(fd, mode) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0 || flock(fd, LOCK_SH) != 0) {
      DWORD error = ErrorOf(errno);
      shm_unlink(host.c_str());
      close(fd);
      SetLastError(error);
      return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return NewMapping(fd, host, writable);
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

HANDLE OpenFileMappingW(DWORD access, BOOL, LPCWSTR name) {
  if (w32::InjectedFault("OpenFileMappingW")) return nullptr;
  if (!name || !name[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string host = w32::SharedMemoryHostName(name);
  if (host.empty()) return nullptr;
  const bool writable = (access & FILE_MAP_WRITE) != 0;
  NAMESPACELOCK names(IsGlobal(host));
  if (!names.IsHeld()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  int fd = shm_open(host.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW, 0);
  if (fd < 0) {
    SetLastError(ErrorOf(errno));
    return nullptr;
  }
  if (!IsOwnBlock(fd, host)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    shm_unlink(host.c_str());  // left by holders that died: it no longer exists
    close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  flock(fd, LOCK_SH);
  return NewMapping(fd, host, writable);
}

LPVOID MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offsethigh, DWORD offsetlow, SIZE_T bytes, LPVOID base) {
  if (w32::InjectedFault("MapViewOfFileEx")) return nullptr;
  auto object = w32::HandleAs<MAPPINGOBJECT>(mapping);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // FILE_MAP_COPY alone asks for a private copy; within FILE_MAP_ALL_ACCESS its bit is a right.
  const bool copy = access == FILE_MAP_COPY;
  const bool write = (access & FILE_MAP_WRITE) != 0;
  if ((write && !copy && !object->writable) || !(access & (FILE_MAP_READ | FILE_MAP_WRITE | FILE_MAP_COPY))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  unsigned long long offset = static_cast<unsigned long long>(offsethigh) << 32 | offsetlow;
  if (offset % GRANULARITY || (base && reinterpret_cast<uintptr_t>(base) % GRANULARITY)) {
    SetLastError(base && reinterpret_cast<uintptr_t>(base) % GRANULARITY ? ERROR_INVALID_ADDRESS : ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }

  std::lock_guard<std::mutex> guard(object->lock);
  std::shared_ptr<SECTION> section = object->section;
  struct stat info;
  if (!section || fstat(section->fd, &info) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  unsigned long long size = static_cast<unsigned long long>(info.st_size);
  if (bytes == 0) bytes = offset < size ? static_cast<SIZE_T>(size - offset) : 0;
  if (bytes == 0 || offset + bytes > size) {
    SetLastError(ERROR_ACCESS_DENIED);  // a view past the end of the mapping
    return nullptr;
  }
  int protection = PROT_READ | (write || copy ? PROT_WRITE : 0);
  int flags = (copy ? MAP_PRIVATE : MAP_SHARED) | (base ? MAP_FIXED_NOREPLACE : 0);
  void* view = mmap(base, bytes, protection, flags, section->fd, static_cast<off_t>(offset));
  if (view == MAP_FAILED) {
    SetLastError(base && errno == EEXIST ? ERROR_INVALID_ADDRESS : ErrorOf(errno));
    return nullptr;
  }
  if (base && view != base) {  // a kernel that took the address only as a hint
    munmap(view, bytes);
    SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  VIEWS& views = Views();
  std::lock_guard<std::mutex> viewsguard(views.lock);
  views.views[reinterpret_cast<uintptr_t>(view)] = VIEW{bytes, std::move(section)};
  return view;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsethigh, DWORD offsetlow, SIZE_T bytes) {
  return MapViewOfFileEx(mapping, access, offsethigh, offsetlow, bytes, nullptr);
}

BOOL UnmapViewOfFile(LPCVOID base) {
  if (w32::InjectedFault("UnmapViewOfFile")) return FALSE;
  std::shared_ptr<SECTION> section;
  {
    VIEWS& views = Views();
    std::lock_guard<std::mutex> guard(views.lock);
    auto it = views.views.find(reinterpret_cast<uintptr_t>(base));
    if (it == views.views.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    munmap(const_cast<void*>(base), it->second.length);
    section = std::move(it->second.section);
    views.views.erase(it);
  }
  // The last view of a block whose handles are all closed lets it go here.
  section.reset();
  return TRUE;
}
