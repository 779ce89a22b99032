// Only POSIX code that stands in for the C library's wide-path streams and the Win32 file calls.
#include "w32file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "w32errno.h"
#include "w32fault.h"
#include "w32kernel.h"
#include "w32text.h"

namespace {

// The errno a C library call of Windows reports for a Win32 error injected by a test.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
      return EINVAL;
    default:
      return EIO;
  }
}

// The Win32 error of a failed POSIX call on `path`. The file calls report a name the host
// refuses (EINVAL, or a name too long for it) as the invalid name Windows refuses it as.
DWORD ErrorOf(int error, const std::string& path) {
  if (error == EINVAL || error == ENAMETOOLONG) return ERROR_INVALID_NAME;
  return w32::ErrorFromErrno(error, path);
}

// Injected fault on a C library call: the errno Windows' library would leave.
bool CrtFault(const char* operation) {
  DWORD error = 0;
  if (!w32::ShouldFail(operation, &error)) return false;
  errno = ErrnoOf(error);
  return true;
}

// Makes a renamed file's data and its new name durable: the data before the rename, the
// folder entry after it.
void SyncFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

void SyncFolderOf(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Files that CreateFile2 made with CREATE_NEW are the user's alone (0600) while they are
// written. On Windows such a file has its folder's default security from the start, and a move
// keeps it; here it takes the host's default mode (0666 less the umask) when it is moved to a
// name where it replaces no file, and the replaced file's mode when ReplaceFileW swaps it in.
class UNPLACEDFILES {
 public:
  void Note(const struct stat& st) {
    std::lock_guard<std::mutex> guard(lock);
    files.insert({st.st_dev, st.st_ino});
  }
  /// True when the file was one of them; it is no longer.
  bool Take(const struct stat& st) {
    std::lock_guard<std::mutex> guard(lock);
    return files.erase({st.st_dev, st.st_ino}) != 0;
  }

 private:
  std::mutex lock;
  std::set<std::pair<dev_t, ino_t>> files;
};

UNPLACEDFILES& Unplaced() {
  static UNPLACEDFILES* files = new UNPLACEDFILES();  // never destroyed: files may move after main
  return *files;
}

// The mode a file made at a place gets: 0666 less the process's umask, read without changing it.
mode_t DefaultFileMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "Umask:") != 0) continue;
    return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  mode_t mask = umask(022);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

namespace w32 {

bool HostPath(const WCHAR* path, std::string* out) {
  out->clear();
  if (!path) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  std::u16string slashed(path);
  for (char16_t& c : slashed)
    if (c == u'\\') c = u'/';
  if (!HostPathText(slashed.data(), slashed.size(), out)) {
    out->clear();
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return true;
}

}  // namespace w32

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  if (CrtFault("_wfopen")) return nullptr;
  std::string host;
  if (!w32::HostPath(path, &host) || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  std::string narrow;
  for (const WCHAR* m = mode; *m; m++) {
    if (*m >= 0x80) {
      errno = EINVAL;
      return nullptr;
    }
    narrow.push_back(static_cast<char>(*m));
  }
  narrow += "e";  // no descriptor leaks into programs this process starts
  FILE* stream = std::fopen(host.c_str(), narrow.c_str());
  if (!stream) {
    if (errno == EISDIR) errno = EACCES;
    return nullptr;
  }
  // POSIX opens a folder for reading; Windows' library refuses it.
  struct stat st;
  if (fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(stream);
    errno = EACCES;
    return nullptr;
  }
  return stream;
}

size_t _fread_nolock(void* buffer, size_t size, size_t count, FILE* stream) {
  if (CrtFault("_fread_nolock")) return 0;
  return fread_unlocked(buffer, size, count, stream);
}

size_t _fwrite_nolock(const void* buffer, size_t size, size_t count, FILE* stream) {
  if (CrtFault("_fwrite_nolock")) return 0;
  return fwrite_unlocked(buffer, size, count, stream);
}

int _fflush_nolock(FILE* stream) {
  if (CrtFault("_fflush_nolock")) return EOF;
  return fflush_unlocked(stream);
}

int _fclose_nolock(FILE* stream) {
  if (CrtFault("_fclose_nolock")) {
    // The stream is released whatever the result, as a failed final flush does.
    int saved = errno;
    std::fclose(stream);
    errno = saved;
    return EOF;
  }
  return std::fclose(stream);
}

LONGLONG _ftelli64(FILE* stream) {
  if (CrtFault("_ftelli64")) return -1;
  return static_cast<LONGLONG>(ftello(stream));
}

int _fseeki64(FILE* stream, LONGLONG offset, int origin) {
  if (CrtFault("_fseeki64")) return -1;
  return fseeko(stream, static_cast<off_t>(offset), origin);
}

int _fileno(FILE* stream) { return fileno(stream); }

int _chsize_s(int fd, LONGLONG size) {
  if (CrtFault("_chsize_s")) return errno;
  if (size < 0) return EINVAL;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) return errno;
  return 0;
}

BOOL DeleteFileW(LPCWSTR path) {
  if (w32::InjectedFault("DeleteFileW")) return FALSE;
  std::string host;
  if (!w32::HostPath(path, &host)) return FALSE;
  struct stat st;
  const bool found = lstat(host.c_str(), &st) == 0;
  if (found && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);  // Windows deletes no folder through this call
    return FALSE;
  }
  if (unlink(host.c_str()) != 0) {
    SetLastError(ErrorOf(errno, host));
    return FALSE;
  }
  if (found && st.st_nlink <= 1) Unplaced().Take(st);
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  if (w32::InjectedFault("MoveFileExW")) return FALSE;
  std::string from;
  std::string to;
  if (!w32::HostPath(existing, &from) || !w32::HostPath(target, &to)) return FALSE;
  struct stat st;
  if (stat(from.c_str(), &st) != 0) {
    SetLastError(ErrorOf(errno, from));
    return FALSE;
  }
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && lstat(to.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  // A file made private by CreateFile2 that replaces none takes the mode a new file gets.
  struct stat moved;
  bool unplaced = lstat(to.c_str(), &st) != 0 && lstat(from.c_str(), &moved) == 0 && S_ISREG(moved.st_mode) &&
                  Unplaced().Take(moved);
  if (unplaced && (moved.st_mode & 07777) == 0600) chmod(from.c_str(), DefaultFileMode());
  if (flags & MOVEFILE_WRITE_THROUGH) SyncFile(from);
  if (rename(from.c_str(), to.c_str()) != 0) {
    int error = errno;
    if (unplaced) {  // not moved: private again
      chmod(from.c_str(), moved.st_mode & 07777);
      Unplaced().Note(moved);
    }
    SetLastError(ErrorOf(error, to));
    return FALSE;
  }
  if (flags & MOVEFILE_WRITE_THROUGH) SyncFolderOf(to);
  return TRUE;
}

namespace {

// A regular file opened by CreateFile2: the handle owns the descriptor.
class DISKFILEOBJECT : public w32::KOBJECT {
 public:
  explicit DISKFILEOBJECT(int fd) : fd_(fd) {}
  ~DISKFILEOBJECT() override {
    if (fd_ >= 0) close(fd_);
  }
  int Descriptor() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

HANDLE CreateFile2(LPCWSTR path, DWORD access, DWORD, DWORD creation, void* parameters) {
  if (w32::InjectedFault("CreateFile2")) return INVALID_HANDLE_VALUE;
  if (parameters || (creation != OPEN_EXISTING && creation != CREATE_NEW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string host;
  if (!w32::HostPath(path, &host)) return INVALID_HANDLE_VALUE;
  const bool canread = (access & GENERIC_READ) != 0;
  const bool canwrite = (access & GENERIC_WRITE) != 0;
  int flags = (canread && canwrite ? O_RDWR : canwrite ? O_WRONLY : O_RDONLY) | O_CLOEXEC;
  int fd;
  if (creation == CREATE_NEW) {
    // O_EXCL with O_CREAT never follows a link at the name: whatever is there refuses it.
    fd = open(host.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) {
      SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorOf(errno, host));
      return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    if (fstat(fd, &st) == 0) Unplaced().Note(st);
  } else {
    // Not blocking: a pipe at the name must not hold the open until someone reads it.
    fd = open(host.c_str(), flags | O_NONBLOCK);
    if (fd < 0) {
      SetLastError(ErrorOf(errno, host));
      return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      SetLastError(ERROR_ACCESS_DENIED);  // a folder or a device is no file to open here
      return INVALID_HANDLE_VALUE;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  return w32::NewHandle(std::make_shared<DISKFILEOBJECT>(fd));
}

BOOL FlushFileBuffers(HANDLE file) {
  if (w32::InjectedFault("FlushFileBuffers")) return FALSE;
  auto object = w32::HandleAs<DISKFILEOBJECT>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (fsync(object->Descriptor()) != 0) {
    SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR buffer, DWORD size, DWORD) {
  if (w32::InjectedFault("GetFinalPathNameByHandleW")) return 0;
  auto object = w32::HandleAs<DISKFILEOBJECT>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::string link = "/proc/self/fd/" + std::to_string(object->Descriptor());
  std::string target(4096, '\0');
  ssize_t length = readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<size_t>(length) >= target.size()) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  std::u16string wide = w32::FromHostPath(target.data(), static_cast<size_t>(length));
  if (!buffer || wide.size() + 1 > size) return static_cast<DWORD>(wide.size() + 1);
  std::copy(wide.begin(), wide.end(), buffer);
  buffer[wide.size()] = 0;
  return static_cast<DWORD>(wide.size());
}

BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD, void*, void*) {
  if (w32::InjectedFault("ReplaceFileW")) return FALSE;
  if (backup) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string to;
  std::string from;
  if (!w32::HostPath(replaced, &to) || !w32::HostPath(replacement, &from)) return FALSE;
  struct stat old;
  if (stat(to.c_str(), &old) != 0) {
    SetLastError(ErrorOf(errno, to));
    return FALSE;
  }
  char* real = realpath(to.c_str(), nullptr);
  if (!real) {
    SetLastError(ErrorOf(errno, to));
    return FALSE;
  }
  std::string target(real);
  free(real);

  int fd = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    return FALSE;
  }
  struct stat now;
  bool good = fstat(fd, &now) == 0 && S_ISREG(now.st_mode);
  if (good) Unplaced().Take(now);
  // The owner first: a change of owner may clear the set-id bits that the mode then restores.
  if (good && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  if (good && fchmod(fd, old.st_mode & 07777) != 0) good = false;
  close(fd);
  if (!good || rename(from.c_str(), target.c_str()) != 0) {
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    return FALSE;
  }
  SyncFolderOf(target);
  return TRUE;
}
