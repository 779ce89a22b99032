// A pseudo-terminal pair for tests of serial lines: the code under test opens the slave side, the test plays the device on the master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

/// Made open; `master` is -1 when the system gave no pair, `slave` the path to open.
class PTY {
 public:
  PTY() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    char name[128];
    if (ptsname_r(master, name, sizeof(name)) == 0) slave = name;
  }
  ~PTY() { CloseMaster(); }
  PTY(const PTY&) = delete;
  PTY& operator=(const PTY&) = delete;

  /// The device goes away (a hang-up, as the slave side sees it).
  void CloseMaster() {
    if (master >= 0) close(master);
    master = -1;
  }
  std::u16string SlaveName() const { return std::u16string(slave.begin(), slave.end()); }

  /// Sends the bytes as the device would; true when all of them were written.
  bool Send(const std::vector<unsigned char>& bytes) const {
    return write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  /// What the other side sent, until `count` bytes came or 5 s passed.
  std::vector<unsigned char> Receive(size_t count) const {
    std::vector<unsigned char> got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      unsigned char chunk[4096];
      ssize_t n = read(master, chunk, std::min(sizeof(chunk), count - got.size()));
      if (n > 0) {
        got.insert(got.end(), chunk, chunk + n);
      } else {
        pollfd p = {master, POLLIN, 0};
        poll(&p, 1, 10);
      }
    }
    return got;
  }
  /// The line settings as the other side sees them.
  termios Settings() const {
    termios t = {};
    tcgetattr(master, &t);
    return t;
  }

  int master = -1;
  std::string slave;
};

}  // namespace testsupport
