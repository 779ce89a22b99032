// Helpers shared by tests, benchmarks and tools: a private temporary folder, ports the system picks, whole files, plain texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

/// A folder of its own for one test, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  /// Path of a file inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// The names in a folder, sorted (what a save left beside its file shows here).
std::vector<std::string> FolderEntries(const std::string& folder);

/// A small file system of its own (tmpfs) mounted on an existing empty folder for one test,
/// unmounted at the end. Mounting needs root; IsMounted tells whether it worked.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& folder, unsigned kilobytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool IsMounted() const { return mounted_; }
  /// Fills what room is left with the file `name`, so the next write of any size fails.
  void Fill(const std::string& name = "filler");

 private:
  std::string folder_;
  bool mounted_;
};

/// The user id and group id that AsOtherUser runs as (the system's "nobody").
constexpr unsigned kOtherUser = 65534;

/// Runs `body` in a child process under kOtherUser and gives its result (0-255), or -1
/// when this process cannot switch users (it does not run as root). Rights on files are
/// only shown this way: root passes every permission bit. `body` runs in a forked copy of
/// the process, so it reports through its result and must not use the test framework.
int AsOtherUser(int (*body)(void* param), void* param);

/// A UDP or TCP port on 127.0.0.1 that was free when asked (the system picks it).
int FreeUdpPort();
int FreeTcpPort();
/// True when a UDP socket can take `port` on every address: nobody listens there.
bool UdpPortIsFree(int port);

/// True when the program runs under Wine rather than on Windows itself (Wine's ntdll
/// exports wine_get_version); always false on Linux.
bool RunningUnderWine();

/// Sets or removes an environment variable of this process (setenv/unsetenv or _putenv_s).
void SetEnv(const char* name, const char* value);
void UnsetEnv(const char* name);

/// The bytes of the file at `path`; empty when it cannot be read.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
/// Makes `bytes` the whole file at `path`; false when the file could not be written.
inline bool Spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return !out.fail();
}

/// The system's id of the calling thread (gettid, GetCurrentThreadId), for ThreadWaitsInCall.
long ThisThreadId();
/// True while the thread `id` of this process is blocked in a system call other than a wait
/// for a lock or a sleep: a case that ends a call of another thread knows that call has
/// started waiting. Linux reads /proc/self/task/<id>/syscall (futex, nanosleep and
/// clock_nanosleep do not count, so neither does the lock-delay shim); Windows asks for the
/// thread's state (waiting), which does not tell a lock from a socket; Wine keeps no such
/// state, so under Wine it pauses 50 ms and answers true.
bool ThreadWaitsInCall(long id);
/// True while the thread `id` of this process waits for a lock (Linux: in futex; Windows:
/// as ThreadWaitsInCall): a case that lets a lock go knows the other thread waits for it.
bool ThreadWaitsForLock(long id);

/// ASCII (or Latin-1) text as UTF-16, one unit a byte: the framework's texts, the stand-in's wide names.
inline std::u16string Wide(const std::string& text) {
  std::u16string wide;
  for (char c : text) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  return wide;
}

/// The Internet checksum (RFC 1071) of `size` bytes, as a number to store high byte first:
/// 0 over a message whose checksum field is right. Written apart from the code under test
/// (one's-complement addition with the carry taken back at every word), so that a fault of
/// that code does not pass as the expected value.
inline std::uint16_t InternetChecksum(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < size; at += 2) {
    const std::uint32_t high = bytes[at];
    const std::uint32_t low = at + 1 < size ? bytes[at + 1] : 0;  // an odd last byte is padded
    sum += high * 256 + low;
    if (sum > 0xFFFF) sum -= 0xFFFF;
  }
  return static_cast<std::uint16_t>(0xFFFF - sum);
}

/// Waits up to `timeout_ms` for `condition` to become true, polling every millisecond.
template <class F>
bool WaitFor(F condition, int timeout_ms = 5000);

}  // namespace testsupport

#include <chrono>
#include <thread>

template <class F>
bool testsupport::WaitFor(F condition, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
