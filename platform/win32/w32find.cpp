// Only POSIX code that stands in for the Win32 file search (FindFirstFileW and its kin).
#include "w32find.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <utility>

#include "w32errno.h"
#include "w32fault.h"
#include "w32file.h"
#include "w32text.h"

namespace {

bool Refuse(DWORD error) {
  SetLastError(error);
  return false;
}

void CopyName(const std::u16string& name, WCHAR* dest, size_t room) {
  size_t n = name.size() < room - 1 ? name.size() : room - 1;
  for (size_t i = 0; i < n; i++) dest[i] = name[i];
  for (size_t i = n; i < room; i++) dest[i] = 0;
}

// FindFirstFileW reports a missing entry by whether its folder exists (`not_found`), and a
// name too long for the host as a way it cannot find.
DWORD FindError(int error, DWORD not_found) {
  if (error == ENOENT) return not_found;
  if (error == ENAMETOOLONG) return ERROR_PATH_NOT_FOUND;
  return w32::ErrorFromErrno(error);
}

// Fills a find record from the host's view of one entry. `path` is the host path, `name` the
// entry's own name as the caller sees it.
bool FillFindData(const std::string& path, const std::u16string& name, LPWIN32_FIND_DATAW data) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0) return false;  // lstat: a dangling link
  *data = WIN32_FIND_DATAW{};
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  data->dwFileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  data->ftLastWriteTime = w32::TicksToFileTime(w32::TicksFromTimespec(st.st_mtim));
  data->ftLastAccessTime = w32::TicksToFileTime(w32::TicksFromTimespec(st.st_atim));
  // The host keeps a birth time only on some file systems; the last write stands in for it.
  data->ftCreationTime = data->ftLastWriteTime;
#ifdef STATX_BTIME
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    struct timespec birth = {static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
    data->ftCreationTime = w32::TicksToFileTime(w32::TicksFromTimespec(birth));
  }
#endif
  if (!S_ISDIR(st.st_mode)) {
    const ULONGLONG size = static_cast<ULONGLONG>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
  }
  CopyName(name, data->cFileName, MAX_PATH);
  return true;
}

bool HasWildcards(const std::u16string& pattern) {
  return pattern.find_first_of(u"*?") != std::u16string::npos;
}

// '*' matches any run of characters, '?' any one; "*.*" matches every name, dot or not.
// Names are compared exactly: the host's file names are case-sensitive.
bool Matches(const std::u16string& pattern, const std::u16string& name) {
  if (pattern == u"*.*") return true;
  size_t p = 0, n = 0, star = std::u16string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      p++;
      n++;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') p++;
  return p == pattern.size();
}

// A search for one path without wildcards: one entry at most.
class SINGLESEARCH : public w32::FINDSEARCH {
 public:
  SINGLESEARCH(std::string path, std::u16string name) : path_(std::move(path)), name_(std::move(name)) {}
  bool Next(LPWIN32_FIND_DATAW data) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (done_ || !data) return Refuse(ERROR_NO_MORE_FILES);
    done_ = true;
    if (!FillFindData(path_, name_, data)) return Refuse(ERROR_NO_MORE_FILES);
    return true;
  }

 private:
  std::mutex lock_;
  std::string path_;
  std::u16string name_;
  bool done_ = false;
};

// A search through one directory for the names that match a pattern, in the host's order;
// "." and ".." come up as on Windows.
class DIRSEARCH : public w32::FINDSEARCH {
 public:
  DIRSEARCH(DIR* dir, std::string directory, std::u16string pattern)
      : dir_(dir), directory_(std::move(directory)), pattern_(std::move(pattern)) {}
  ~DIRSEARCH() override { OnClose(); }
  bool Next(LPWIN32_FIND_DATAW data) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!dir_ || !data) return Refuse(ERROR_NO_MORE_FILES);
    while (struct dirent* entry = ::readdir(dir_)) {
      std::u16string name = w32::FromHostName(entry->d_name);
      if (!Matches(pattern_, name)) continue;
      if (FillFindData(directory_ + "/" + entry->d_name, name, data)) return true;
      // the entry vanished between listing and looking at it: go on with the next
    }
    return Refuse(ERROR_NO_MORE_FILES);
  }
  void OnClose() override {
    std::lock_guard<std::mutex> guard(lock_);
    if (dir_) ::closedir(dir_);
    dir_ = nullptr;
  }

 private:
  std::mutex lock_;
  DIR* dir_;
  std::string directory_;
  std::u16string pattern_;
};

}  // namespace

HANDLE FindFirstFileW(LPCWSTR name, LPWIN32_FIND_DATAW data) {
  if (w32::InjectedFault("FindFirstFileW")) return INVALID_HANDLE_VALUE;
  if (!name || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path;
  if (!w32::HostPath(name, &path)) return INVALID_HANDLE_VALUE;
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::u16string pattern = w32::FromHostName(slash == std::string::npos ? path : path.substr(slash + 1));
  if (pattern.empty()) {  // a path that ends in a separator names no entry
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }

  std::shared_ptr<w32::FINDSEARCH> search;
  if (!HasWildcards(pattern)) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0) {
      const int error = errno;
      struct stat dir_st;
      const bool dir_exists = ::stat(directory.c_str(), &dir_st) == 0 && S_ISDIR(dir_st.st_mode);
      SetLastError(FindError(error, dir_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND));
      return INVALID_HANDLE_VALUE;
    }
    search = std::make_shared<SINGLESEARCH>(path, pattern);
  } else {
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) {
      SetLastError(FindError(errno, ERROR_PATH_NOT_FOUND));
      return INVALID_HANDLE_VALUE;
    }
    search = std::make_shared<DIRSEARCH>(dir, directory, pattern);
  }
  if (!search->Next(data)) {
    search->OnClose();
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return w32::NewHandle(search);
}

BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data) {
  if (w32::InjectedFault("FindNextFileW")) return FALSE;
  auto found = w32::HandleAs<w32::FINDSEARCH>(search);
  if (!found) return Refuse(ERROR_INVALID_HANDLE);
  if (!data) return Refuse(ERROR_INVALID_PARAMETER);
  return found->Next(data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE search) {
  if (w32::InjectedFault("FindClose")) return FALSE;
  if (!w32::HandleAs<w32::FINDSEARCH>(search)) return Refuse(ERROR_INVALID_HANDLE);
  return CloseHandle(search);
}
