// Only POSIX code of the stand-in registry's store: the folder of the user's hive, its checks,
// its lock and its file.
#include "w32registrystore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace w32::registry {

namespace {

// The hive lives under this name and the lock in a file of its own: WriteHiveFile renames a new
// hive over this name, and a flock taken on the old file would not cover the new one.
const char HIVEFILE[] = "HKEY_CURRENT_USER.hive";
const char HIVELOCK[] = "HKEY_CURRENT_USER.lock";

// $HOME counts only when it is absolute. Otherwise the passwd entry of the effective user gives
// the folder, and a failed lookup, a 4096-byte buffer too small or a relative entry gives an empty
// string.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return "";
}

// A store that someone else may change is no store of the user's: the folder and the hive
// must be the user's own, and neither may be open to writing by the group or the others.
bool Trusted(const struct stat& st) { return st.st_uid == geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH)); }

}  // namespace

// Relative variables are passed over rather than joined to the working folder. Trailing slashes
// are trimmed, so "/tmp/reg//" gives "/tmp/reg", while "/" stays "/".
std::string StoreFolder() {
  std::string folder;
  const char* own = std::getenv("NORVANE_REGISTRY");
  if (own && own[0] == '/') {
    folder = own;
  } else {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
      folder = std::string(config) + "/norvane/registry";
    } else {
      std::string home = HomeFolder();
      if (home.empty()) return "";
      folder = home + "/.config/norvane/registry";
    }
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Each prefix is made in turn, starting past the root: "/a/b/c" tries "/a", "/a/b" and then
// "/a/b/c". EEXIST is ignored, so folders already there keep their mode. The closing stat refuses
// a last part that exists but is no folder.
bool MakeFolder(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info;
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

LSTATUS CheckFolder(const std::string& folder) {
  struct stat st;
  // lstat does not follow links, so a symbolic link in the folder's place is not a folder and is
  // refused.
  if (lstat(folder.c_str(), &st) != 0) return errno == ENOENT ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
  if (!S_ISDIR(st.st_mode) || !Trusted(st)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

LSTATUS ReadHiveFile(const std::string& folder, std::string* content) {
  const std::string path = folder + "/" + HIVEFILE;
  content->clear();
  // O_NOFOLLOW makes a link fail with ELOOP, which is refused as access denied. O_NONBLOCK keeps a
  // FIFO in the file's place from blocking the open until fstat refuses it as not regular.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : errno == ELOOP ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !Trusted(st)) {
    close(fd);
    return ERROR_ACCESS_DENIED;
  }
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return ERROR_REGISTRY_IO_FAILED;
    }
    if (n == 0) break;
    content->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ERROR_SUCCESS;
}

// The data are flushed before the rename, so the name never points at an unwritten file. On any
// failure the aside file is removed and the old hive stays. The folder's fsync afterwards makes
// the rename durable, and its failure is not reported.
bool WriteHiveFile(const std::string& folder, const std::string& content) {
  std::string target = folder + "/" + HIVEFILE;
  std::string aside = target + ".tmp";
  int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  bool good = true;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      good = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (good && fsync(fd) != 0) good = false;
  if (close(fd) != 0) good = false;
  if (good && rename(aside.c_str(), target.c_str()) != 0) good = false;
  if (!good) {
    unlink(aside.c_str());
    return false;
  }
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

int LockStore(const std::string& folder) {
  std::string lockpath = folder + "/" + HIVELOCK;
  int lock = open(lockpath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return -1;
  // flock waits while another process holds the lock. An interrupted wait is retried, and any
  // other failure closes the file.
  while (flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(lock);
      return -1;
    }
  }
  return lock;
}

void UnlockStore(int lock) {
  flock(lock, LOCK_UN);
  close(lock);
}

}  // namespace w32::registry
