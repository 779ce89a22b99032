// Helpers shared by the tests: temporary folders and free loopback ports.
#include "testsupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
  // mkdtemp swaps the trailing six X's in place for a unique suffix and creates the folder, so the
  // template must end in exactly those X's.
  std::string base = std::filesystem::temp_directory_path().string() + "/norvane-test-XXXXXX";
  if (!mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
  path_ = base;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Uses the error_code overload so the destructor never throws, even when the folder is already
  // gone.
  std::filesystem::remove_all(path_, ec);
}

// Binding port 0 on loopback makes the system pick a free port, read back with getsockname. The
// socket is closed before returning, so the port may be taken again before the caller binds it.
// Returns -1 if any call fails.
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
  close(fd);
  return port;
}

int FreeUdpPort() { return FreePort(SOCK_DGRAM); }
int FreeTcpPort() { return FreePort(SOCK_STREAM); }

// Always false in this build.
bool RunningUnderWine() { return false; }

void SetEnv(const char* name, const char* value) { setenv(name, value, 1); }
void UnsetEnv(const char* name) { unsetenv(name); }

}  // namespace testsupport
