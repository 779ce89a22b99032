// Only the stand-in's tables between a host errno and the Win32 error a call reports.
#include "w32errno.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

// Follows links; an entry that cannot be stat'ed counts as no directory.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

namespace w32 {

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    // A link the stand-in will not follow is refused as an entry the caller may not use.
    case EACCES: case EPERM: case EROFS: case EISDIR: case ELOOP: return ERROR_ACCESS_DENIED;
    case EBUSY: case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD ErrorFromErrno(int error, const std::string& path) {
  // Only ENOENT depends on the path; every other errno goes through the plain table.
  if (error != ENOENT) return ErrorFromErrno(error);
  std::string entry = path;
  while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
  const std::string::size_type slash = entry.find_last_of('/');
  // A bare name lies in the current directory, which is taken to exist.
  if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
  // "/x" checks "/". For "/tmp/none/x", the folder "/tmp/none" is missing, so the result is
  // ERROR_PATH_NOT_FOUND.
  return IsDirectory(slash == 0 ? std::string("/") : entry.substr(0, slash)) ? ERROR_FILE_NOT_FOUND
                                                                             : ERROR_PATH_NOT_FOUND;
}

// Several errors share one errno, so this is no inverse of ErrorFromErrno: ERROR_SHARING_VIOLATION
// comes back as EACCES.
int ErrnoFromError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_PARAMETER: case ERROR_INVALID_NAME: return EINVAL;
    default: return EIO;
  }
}

}  // namespace w32
