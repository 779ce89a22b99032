// Helpers shared by the tests: temporary folders and free loopback ports.
#include "testsupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

// mkdtemp replaces the six X's in place and creates the folder; when it fails the constructor
// throws, so every TempDir that exists has a real path.
TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/norvane-test-XXXXXX";
  if (!mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
  path_ = base;
}

// Errors are caught in `ec` and dropped, so a folder that cannot be removed never throws from the
// destructor.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

SmallFileSystem::SmallFileSystem(const std::string& folder, unsigned kilobytes) : folder_(folder), mounted_(false) {
  std::string options = "size=" + std::to_string(kilobytes) + "k";
  // For `kilobytes` 64 the options read "size=64k". Without root the mount fails and `mounted_`
  // stays false, so the destructor leaves the folder alone.
  mounted_ = mount("norvane-small", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
  // MNT_DETACH unmounts even while a file in it is still open.
  if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

void SmallFileSystem::Fill(const std::string& name) {
  std::ofstream filler(folder_ + "/" + name, std::ios::binary);
  std::string block(512, 'x');
  // Each block is flushed at once, so a full disk shows up as a failed write here rather than at
  // close.
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
  }
  // A single byte at a time takes what the blocks left.
  filler.clear();
  while (filler.put('x') && filler.flush()) {
  }
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // An unreadable or missing folder sets `ec` and gives an empty list instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

int AsOtherUser(int (*body)(void* param), void* param) {
  if (geteuid() != 0) return -1;
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // Supplementary groups and the group go before the user; once the user is switched the process
    // is no longer root and setgid would fail. A failed switch exits 255.
    if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(255);
    // An exit status keeps only its low 8 bits, so a result of 256 reads as 0.
    _exit(body(param) & 0xFF);
  }
  int status = 0;
  // A child killed by a signal, or a failed wait, gives 254.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 254;
  return WEXITSTATUS(status);
}

static int FreePort(int type) {
  int fd = socket(AF_INET, type, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof(a);
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  // The port is free only while asked; another socket may take it once this one closes.
  close(fd);
  return port;
}

int FreeUdpPort() { return FreePort(SOCK_DGRAM); }
int FreeTcpPort() { return FreePort(SOCK_STREAM); }

bool UdpPortIsFree(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  close(fd);
  return free;
}

bool RunningUnderWine() { return false; }

long ThisThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

namespace {

/// The number of the system call the thread `id` is blocked in; -1 while it runs.
long BlockedCall(long id) {
  // The first field is that number, or "running".
  std::ifstream in("/proc/self/task/" + std::to_string(id) + "/syscall");
  std::string first;
  // Accepting digits only keeps "running" and empty reads at -1 and keeps stol from throwing.
  if (!(in >> first) || first.empty() || first.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stol(first);
}

}  // namespace

bool ThreadWaitsInCall(long id) {
  const long call = BlockedCall(id);
  return call >= 0 && call != SYS_futex && call != SYS_nanosleep && call != SYS_clock_nanosleep;
}

bool ThreadWaitsForLock(long id) { return BlockedCall(id) == SYS_futex; }

void SetEnv(const char* name, const char* value) { setenv(name, value, 1); }
void UnsetEnv(const char* name) { unsetenv(name); }

}  // namespace testsupport
