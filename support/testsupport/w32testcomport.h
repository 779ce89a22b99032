// A serial port COM12 for the contract tests that run on the stand-in and under Wine, with a peer on the line that sends back every byte.
#pragma once

#include <string>

#include "testsupport.h"
#include "w32testplatform.h"

#if defined(NORVANE_W32_STANDIN)
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#endif

namespace testsupport {

/// COM12, the same device for every handle of the test, so that the line keeps what a handle
/// left as a port does. Under Wine the test run links it to a pseudo-terminal whose peer
/// sends back what it gets (support/testsupport/comportpeer.c, started in tests/CMakeLists.txt);
/// in the stand-in the test makes the same: a pseudo-terminal pair of its own linked as
/// COM12 in a COM map of its own, with a thread sending back what the port writes. On
/// Windows itself there is no such port: Reason says why.
class ECHOCOMPORT {
 public:
  ECHOCOMPORT() {
#if defined(NORVANE_W32_STANDIN)
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    char slave[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, slave, sizeof(slave)) != 0) {
      reason_ = "no pseudo-terminal";
      return;
    }
    if (symlink(slave, map_.File("COM12").c_str()) != 0) {
      reason_ = "no COM map";
      return;
    }
    SetEnv("NORVANE_COMPORTS", map_.Path().c_str());
    echo_ = std::thread([this] { Echo(); });
#else
    if (!RunningUnderWine()) reason_ = "needs a port COM12 with a peer that sends back (made under Wine only)";
#endif
  }
  ~ECHOCOMPORT() {
#if defined(NORVANE_W32_STANDIN)
    stop_ = true;
    if (echo_.joinable()) echo_.join();
    UnsetEnv("NORVANE_COMPORTS");
    if (master_ >= 0) close(master_);
#endif
  }
  ECHOCOMPORT(const ECHOCOMPORT&) = delete;
  ECHOCOMPORT& operator=(const ECHOCOMPORT&) = delete;

  /// Empty when the port is there.
  const std::string& Reason() const { return reason_; }
  /// The name a handle opens it by.
  static const auto* Name() { return W32TEXT("\\\\.\\COM12"); }

 private:
#if defined(NORVANE_W32_STANDIN)
  void Echo() {
    while (!stop_) {
      pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      if (!(p.revents & POLLIN)) {  // no handle on the port: the line hangs up until the next
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      unsigned char chunk[4096];
      ssize_t n = read(master_, chunk, sizeof(chunk));
      for (ssize_t put = 0; n > 0 && put < n && !stop_;) {
        ssize_t m = write(master_, chunk + put, static_cast<size_t>(n - put));
        if (m > 0) put += m;
      }
    }
  }

  int master_ = -1;
  TempDir map_;
  std::atomic<bool> stop_{false};
  std::thread echo_;
#endif
  std::string reason_;
};

}  // namespace testsupport
