// Helpers of the ICMP flood tests: a network of the test's own where nothing answers pings, raw-socket flooders, resident size.
#pragma once

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dioicmptestsupport.h"

#ifndef _WIN32
#include <sched.h>

#include <cstdlib>
#endif

namespace icmpflood {

/// Moves the calling thread (and every thread it starts afterwards) into a network of its
/// own, with loopback up and the host's answers to pings switched off there only: a local
/// target that stays silent, and no other program's ICMP traffic. Needs the right to make
/// namespaces (root here); false when that is refused or on Windows. Each test case runs in a
/// process of its own, so nothing else of the program is left behind in the host's network.
inline bool EnterSilentNetwork(std::string* why) {
#ifdef _WIN32
  *why = "a network namespace of the test's own exists only on Linux";
  return false;
#else
  if (unshare(CLONE_NEWNET) != 0) {
    *why = "no right to make a network namespace (CLONE_NEWNET)";
    return false;
  }
  // The shell's child inherits this thread's network.
  if (std::system("ip link set dev lo up >/dev/null 2>&1") != 0) {
    *why = "loopback of the new network could not be brought up (ip link)";
    return false;
  }
  std::ofstream ignore("/proc/sys/net/ipv4/icmp_echo_ignore_all");
  ignore << "1\n";
  ignore.close();
  if (!ignore) {
    *why = "echo answers of the new network could not be switched off";
    return false;
  }
  return true;
#endif
}

/// Resident size of the process in bytes (from /proc); 0 where it cannot be read.
inline long long ResidentBytes() {
#ifdef _WIN32
  return 0;
#else
  std::ifstream statm("/proc/self/statm");
  long long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * 4096;
#endif
}

/// Peak resident size of the process so far, in bytes; 0 where it cannot be read.
inline long long PeakResidentBytes() {
#ifdef _WIN32
  return 0;
#else
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  }
  return 0;
#endif
}

/// Resident size counts AddressSanitizer's quarantine of freed memory (up to 256 MB): a
/// bound on it says nothing there.
#if defined(__SANITIZE_ADDRESS__)
#define ICMPFLOOD_RESIDENTSIZEMEANINGFUL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ICMPFLOOD_RESIDENTSIZEMEANINGFUL 0
#endif
#endif
#ifndef ICMPFLOOD_RESIDENTSIZEMEANINGFUL
#define ICMPFLOOD_RESIDENTSIZEMEANINGFUL 1
#endif

/// `senders` threads, each with a raw socket of its own, sending foreign echo replies (of
/// another program, a payload of `datasize` bytes) to `ip` as fast as they can until stopped.
class FLOOD {
 public:
  explicit FLOOD(int senders = 4, const char* ip = "127.0.0.1", size_t datasize = 56) {
    for (int c = 0; c < senders; c++) {
      threads.emplace_back([this, ip, datasize] {
        icmptest::PEER peer;
        icmptest::Bytes token;
        const icmptest::Bytes message = icmptest::Message(0, 7, &token, datasize);
        while (!stop) {
          if (peer.Send(message, ip)) sent++;
        }
      });
    }
  }
  ~FLOOD() { Stop(); }
  FLOOD(const FLOOD&) = delete;
  FLOOD& operator=(const FLOOD&) = delete;

  void Stop() {
    stop = true;
    for (std::thread& t : threads) {
      if (t.joinable()) t.join();
    }
  }
  long long Sent() const { return sent.load(); }

 private:
  std::atomic<bool> stop{false};
  std::atomic<long long> sent{0};
  std::vector<std::thread> threads;
};

}  // namespace icmpflood
