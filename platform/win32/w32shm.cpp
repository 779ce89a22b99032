// Only POSIX code that stands in for Win32 file mappings of the paging file.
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
#include "w32sddl.h"

namespace {

const char SHMFOLDER[] = "/dev/shm";
const char HOSTPREFIX[] = "/norvane-shm.";
const size_t HOSTNAMEMAX = 255;
const unsigned long long GRANULARITY = 65536;  // Windows' allocation granularity

// A mapping is backed by memory, not by a disk: the host out of room for one is the memory
// Windows reports missing for it.
DWORD ErrorOf(int error) {
  if (error == ENOSPC || error == EFBIG) return ERROR_NOT_ENOUGH_MEMORY;
  return w32::ErrorFromErrno(error);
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
    uint32_t granted = 0;
    if (!w32::DescriptorMode(attributes->lpSecurityDescriptor, &granted)) {
      SetLastError(ERROR_INVALID_PARAMETER);  // not a descriptor the stand-in made
      return nullptr;
    }
    mode = granted;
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
