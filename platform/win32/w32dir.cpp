// Only POSIX code that stands in for the Win32 directory calls.
#include "w32dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "w32errno.h"
#include "w32fault.h"
#include "w32file.h"
#include "w32kernel.h"
#include "w32time.h"

namespace {

// Sets the last error and returns FALSE, so that each failure path below can report and return in
// one statement.
BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Uses stat, not lstat, so a symbolic link counts when it leads to a directory; a missing entry or
// any stat failure reads as "not a directory".
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host path of a caller's path; an empty one names nothing.
bool Host(LPCWSTR path, std::string* out) {
  // HostPath sets its own last error when it fails.
  if (!w32::HostPath(path, out)) return false;
  if (out->empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

}  // namespace

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
  (void)attributes;
  if (w32::InjectedFault("CreateDirectoryW")) return FALSE;
  std::string host;
  if (!Host(path, &host)) return FALSE;
  // Mode 0777 is narrowed by the process umask. A missing level above gives ENOENT, which the
  // path-aware mapping turns into ERROR_PATH_NOT_FOUND because the parent folder does not exist.
  if (::mkdir(host.c_str(), 0777) != 0) return Refuse(w32::ErrorFromErrno(errno, host));
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  if (w32::InjectedFault("RemoveDirectoryW")) return FALSE;
  std::string host;
  if (!Host(path, &host)) return FALSE;
  // Trailing slashes are dropped so that lstat sees a link itself: "dir/" would resolve through a
  // link named dir. For example, "/tmp/d//" becomes "/tmp/d", while a lone "/" is kept.
  std::string entry = host;
  while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
  struct stat st;
  if (::lstat(entry.c_str(), &st) != 0) return Refuse(w32::ErrorFromErrno(errno, entry));
  if (S_ISLNK(st.st_mode)) {
    // Windows removes a directory link itself and leaves what it leads to alone.
    if (!IsDirectory(entry)) return Refuse(ERROR_DIRECTORY);
    if (::unlink(entry.c_str()) != 0) return Refuse(w32::ErrorFromErrno(errno, entry));
    return TRUE;
  }
  if (!S_ISDIR(st.st_mode)) return Refuse(ERROR_DIRECTORY);
  if (::rmdir(host.c_str()) != 0) {
    // POSIX allows EEXIST for a directory that is not empty.
    return Refuse(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : w32::ErrorFromErrno(errno, host));
  }
  return TRUE;
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (w32::InjectedFault("SetCurrentDirectoryW")) return FALSE;
  std::string host;
  if (!Host(path, &host)) return FALSE;
  // ENOTDIR while the full path still stats means the last entry exists but is a file. If stat
  // fails, a level above is not a directory, and the errno mapping reports that as a path error.
  if (::chdir(host.c_str()) != 0) {
    struct stat st;
    if (errno == ENOTDIR && ::stat(host.c_str(), &st) == 0) return Refuse(ERROR_DIRECTORY);
    return Refuse(w32::ErrorFromErrno(errno, host));
  }
  return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  if (w32::InjectedFault("GetCurrentDirectoryW")) return 0;
  std::string host(256, '\0');
  // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles (256, 512, 1024,
  // ...) until the name fits.
  while (!::getcwd(&host[0], host.size())) {
    if (errno != ERANGE) {
      SetLastError(w32::ErrorFromErrno(errno));
      return 0;
    }
    host.resize(host.size() * 2);
  }
  // Cuts the string at the terminating zero that getcwd wrote.
  host.resize(host.find('\0'));
  const std::u16string text = w32::FromHostName(host);
  const DWORD length = static_cast<DWORD>(text.size());
  // The buffer must also hold the zero. A 10-character directory needs size 11, and a size of 10
  // returns 11 without writing anything.
  if (!buffer || size <= length) return length + 1;
  for (DWORD i = 0; i < length; i++) buffer[i] = text[i];
  buffer[length] = 0;
  return length;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (w32::InjectedFault("GetFileAttributesW")) return INVALID_FILE_ATTRIBUTES;
  std::string host;
  if (!Host(path, &host)) return INVALID_FILE_ATTRIBUTES;
  std::string entry = host;
  while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
  struct stat st;
  if (::lstat(entry.c_str(), &st) != 0) {
    SetLastError(w32::ErrorFromErrno(errno, entry));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISLNK(st.st_mode)) {
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (IsDirectory(entry)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Only the owner's write bit is checked, whoever the caller is.
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  }
  // An entry with no attribute bits set, such as a writable regular file, reports
  // FILE_ATTRIBUTE_NORMAL instead of 0.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}
