// Only POSIX code that stands in for the C library's wide-path streams and the Win32 file calls.
#include "w32file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "w32errno.h"
#include "w32fault.h"
#include "w32kernel.h"
#include "w32text.h"

namespace {

// The Win32 error of a failed POSIX call on `path`. The file calls report a name the host
// refuses (EINVAL, or a name too long for it) as the invalid name Windows refuses it as.
DWORD ErrorOf(int error, const std::string& path) {
  if (error == EINVAL || error == ENAMETOOLONG) return ERROR_INVALID_NAME;
  return w32::ErrorFromErrno(error, path);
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

// The handles CreateFile2 gave, by the file each opened: Windows checks every open against
// the access and the sharing of the handles the file already has, and so do these.
class OPENFILES {
 public:
  /// Notes an open by `owner`; false when Windows would refuse it for a handle already open.
  bool Add(const struct stat& st, DWORD access, DWORD share, const void* owner) {
    std::lock_guard<std::mutex> guard(lock);
    auto range = files.equal_range({st.st_dev, st.st_ino});
    for (auto it = range.first; it != range.second; ++it) {
      const ENTRY& other = it->second;
      if (Denied(access, other.share) || Denied(other.access, share)) return false;
    }
    files.insert({{st.st_dev, st.st_ino}, ENTRY{owner, access, share}});
    return true;
  }
  void Remove(const void* owner) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = files.begin(); it != files.end();) it = it->second.owner == owner ? files.erase(it) : std::next(it);
  }
  /// Whether a handle has the file open, whether one of them does not share deleting, and
  /// whether one writes it.
  void State(const struct stat& st, bool* open, bool* deletedenied, bool* writing = nullptr) {
    std::lock_guard<std::mutex> guard(lock);
    auto range = files.equal_range({st.st_dev, st.st_ino});
    *open = range.first != range.second;
    *deletedenied = false;
    if (writing) *writing = false;
    for (auto it = range.first; it != range.second; ++it) {
      if (!(it->second.share & FILE_SHARE_DELETE)) *deletedenied = true;
      if (writing && (it->second.access & GENERIC_WRITE)) *writing = true;
    }
  }

 private:
  struct ENTRY {
    const void* owner;
    DWORD access;
    DWORD share;
  };
  static bool Denied(DWORD access, DWORD share) {
    return ((access & GENERIC_READ) && !(share & FILE_SHARE_READ)) || ((access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) ||
           ((access & DELETE) && !(share & FILE_SHARE_DELETE));
  }
  std::mutex lock;
  std::multimap<std::pair<dev_t, ino_t>, ENTRY> files;
};

OPENFILES& OpenFiles() {
  static OPENFILES* files = new OPENFILES();  // never destroyed: handles may close after main
  return *files;
}

// Whether a handle of this process has the file at `path` (not followed when it is a link)
// open, and whether one does not share deleting.
void OpenState(const std::string& path, bool follow, bool* open, bool* deletedenied, bool* writing = nullptr) {
  struct stat st;
  *open = false;
  *deletedenied = false;
  if (writing) *writing = false;
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0 || !S_ISREG(st.st_mode)) return;
  OpenFiles().State(st, open, deletedenied, writing);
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
  if (w32::CrtFault("_wfopen")) return nullptr;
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
  if (w32::CrtFault("_fread_nolock")) return 0;
  return fread_unlocked(buffer, size, count, stream);
}

size_t _fwrite_nolock(const void* buffer, size_t size, size_t count, FILE* stream) {
  if (w32::CrtFault("_fwrite_nolock")) return 0;
  return fwrite_unlocked(buffer, size, count, stream);
}

int _fflush_nolock(FILE* stream) {
  if (w32::CrtFault("_fflush_nolock")) return EOF;
  return fflush_unlocked(stream);
}

int _fclose_nolock(FILE* stream) {
  if (w32::CrtFault("_fclose_nolock")) {
    // The stream is released whatever the result, as a failed final flush does.
    int saved = errno;
    std::fclose(stream);
    errno = saved;
    return EOF;
  }
  return std::fclose(stream);
}

LONGLONG _ftelli64(FILE* stream) {
  if (w32::CrtFault("_ftelli64")) return -1;
  return static_cast<LONGLONG>(ftello(stream));
}

int _fseeki64(FILE* stream, LONGLONG offset, int origin) {
  if (w32::CrtFault("_fseeki64")) return -1;
  return fseeko(stream, static_cast<off_t>(offset), origin);
}

int _fileno(FILE* stream) { return fileno(stream); }

int _chsize_s(int fd, LONGLONG size) {
  if (w32::CrtFault("_chsize_s")) return errno;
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
  bool open = false;
  bool deletedenied = false;
  OpenState(host, false, &open, &deletedenied);
  if (deletedenied) {
    SetLastError(ERROR_SHARING_VIOLATION);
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
  bool open = false;
  bool deletedenied = false;
  OpenState(from, false, &open, &deletedenied);
  if (deletedenied) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  OpenState(to, false, &open, &deletedenied);
  if (open) {
    SetLastError(ERROR_ACCESS_DENIED);  // Windows moves nothing over a file that is open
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
  DISKFILEOBJECT(int fd, bool writes) : fd_(fd), writes_(writes) {}
  ~DISKFILEOBJECT() override {
    OpenFiles().Remove(this);
    if (lockfd_ >= 0) close(lockfd_);
    if (fd_ >= 0) close(fd_);
  }
  int Descriptor() const { return fd_; }
  /// The descriptor the handle's locks are taken on: the host takes an exclusive lock only on
  /// a descriptor that writes, Windows on any handle; a reading handle gets a writing
  /// description of its own for its locks, where the user may write the file.
  int LockDescriptor() {
    std::lock_guard<std::mutex> guard(lock_);
    if (writes_) return fd_;
    if (lockfd_ < 0) lockfd_ = open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDWR | O_CLOEXEC);
    return lockfd_ >= 0 ? lockfd_ : fd_;
  }

 private:
  int fd_;
  bool writes_;
  int lockfd_ = -1;
  std::mutex lock_;
};

}  // namespace

HANDLE CreateFile2(LPCWSTR path, DWORD access, DWORD sharemode, DWORD creation, void* parameters) {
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
  auto object = std::make_shared<DISKFILEOBJECT>(fd, canwrite);
  struct stat st;
  if (fstat(fd, &st) != 0 || !OpenFiles().Add(st, access, sharemode, object.get())) {
    if (creation == CREATE_NEW) unlink(host.c_str());
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  return w32::NewHandle(object);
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
  // The host names a file whose name is gone "<old name> (deleted)": only a name that still
  // leads to this very file is its name.
  target.resize(static_cast<size_t>(length));
  struct stat named;
  struct stat opened;
  if (fstat(object->Descriptor(), &opened) != 0 || stat(target.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  std::u16string wide = w32::FromHostPath(target.data(), target.size());
  if (!buffer || wide.size() + 1 > size) return static_cast<DWORD>(wide.size() + 1);
  std::copy(wide.begin(), wide.end(), buffer);
  buffer[wide.size()] = 0;
  return static_cast<DWORD>(wide.size());
}

namespace {

// What Microsoft documents the files to be after a failed ReplaceFileW, for a fault the seam
// injects: the caller meets the aftermath it must handle on Windows.
void InjectedReplaceAftermath(DWORD error, const std::string& target, const std::string* backup) {
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT && !backup) {
    unlink(target.c_str());
  } else if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    if (backup) {
      rename(target.c_str(), backup->c_str());
    } else {
      unlink(target.c_str());  // under a name the caller does not know
    }
  }
}

// The replaced file's content under the backup name, the replaced file staying in place.
bool MakeBackup(const std::string& target, const std::string& backup) {
  if (unlink(backup.c_str()) != 0 && errno != ENOENT) return false;
  if (link(target.c_str(), backup.c_str()) == 0) return true;
  std::error_code error;
  return std::filesystem::copy_file(target, backup, std::filesystem::copy_options::overwrite_existing, error);
}

}  // namespace

BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD, void*, void*) {
  std::string to;
  std::string from;
  std::string aside;
  if (!w32::HostPath(replaced, &to) || !w32::HostPath(replacement, &from)) return FALSE;
  if (backup && !w32::HostPath(backup, &aside)) return FALSE;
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
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) {
    SetLastError(ErrorOf(errno, from));
    return FALSE;
  }
  // Windows opens both files for deleting, and the replacement sharing nothing but that.
  bool isopen = false;
  bool deletedenied = false;
  OpenState(target, true, &isopen, &deletedenied);
  bool replacementdenied = false;
  bool replacementwritten = false;
  OpenState(from, false, &isopen, &replacementdenied, &replacementwritten);
  if (deletedenied || isopen || replacementdenied || replacementwritten) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  DWORD injected = 0;
  if (w32::ShouldFail("ReplaceFileW", &injected)) {
    InjectedReplaceAftermath(injected, target, backup ? &aside : nullptr);
    SetLastError(injected);
    return FALSE;
  }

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
  if (!good) {
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    return FALSE;
  }
  if (backup && !MakeBackup(target, aside)) {
    SetLastError(ERROR_UNABLE_TO_REMOVE_REPLACED);
    return FALSE;
  }
  if (rename(from.c_str(), target.c_str()) != 0) {
    if (backup) unlink(aside.c_str());  // both files keep their names: the backup was only a name more
    SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
    return FALSE;
  }
  SyncFolderOf(target);
  return TRUE;
}

namespace {

// The disk file of a LockFileEx or UnlockFileEx and its range as a host lock of `type`: null,
// the last error set, for a handle of no disk file or a range the host cannot lock (none, empty,
// or reaching past the largest offset).
std::shared_ptr<DISKFILEOBJECT> LockTarget(HANDLE file, DWORD sizelow, DWORD sizehigh, const OVERLAPPED* overlapped,
                                           short type, struct flock* lock) {
  auto object = w32::HandleAs<DISKFILEOBJECT>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const ULONGLONG start = overlapped ? (static_cast<ULONGLONG>(overlapped->OffsetHigh) << 32) | overlapped->Offset : 0;
  const ULONGLONG size = (static_cast<ULONGLONG>(sizehigh) << 32) | sizelow;
  if (!overlapped || !size || start > static_cast<ULONGLONG>(INT64_MAX) || size > static_cast<ULONGLONG>(INT64_MAX) - start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *lock = {};
  lock->l_type = type;
  lock->l_whence = SEEK_SET;
  lock->l_start = static_cast<off_t>(start);
  lock->l_len = static_cast<off_t>(size);
  return object;
}

}  // namespace

BOOL LockFileEx(HANDLE file, DWORD flags, DWORD, DWORD sizelow, DWORD sizehigh, LPOVERLAPPED overlapped) {
  if (w32::InjectedFault("LockFileEx")) return FALSE;
  // Locks of the open file description: they hold between handles of one process as well.
  struct flock lock;
  const short type = (flags & LOCKFILE_EXCLUSIVE_LOCK) ? F_WRLCK : F_RDLCK;
  auto object = LockTarget(file, sizelow, sizehigh, overlapped, type, &lock);
  if (!object) return FALSE;
  int result;
  do {
    result = fcntl(object->LockDescriptor(), (flags & LOCKFILE_FAIL_IMMEDIATELY) ? F_OFD_SETLK : F_OFD_SETLKW, &lock);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    SetLastError(errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : ErrorOf(errno, std::string()));
    return FALSE;
  }
  return TRUE;
}

BOOL UnlockFileEx(HANDLE file, DWORD, DWORD sizelow, DWORD sizehigh, LPOVERLAPPED overlapped) {
  struct flock lock;
  auto object = LockTarget(file, sizelow, sizehigh, overlapped, F_UNLCK, &lock);
  if (!object) return FALSE;
  if (fcntl(object->LockDescriptor(), F_OFD_SETLK, &lock) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
