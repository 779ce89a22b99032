// Helpers shared by the tests, as built for Windows: temporary folders and free loopback ports.
#include "testsupport.h"
#include "w32testplatform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
  // The platform has no mkdtemp: a random name, created only if it did not exist.
  std::random_device seed;
  std::mt19937_64 random(seed());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    snprintf(name, sizeof(name), "norvane-test-%016llx", static_cast<unsigned long long>(random()));
    std::filesystem::path candidate = base / name;
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate.generic_string();
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

static int FreePort(int type) {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return -1;
  SOCKET s = socket(AF_INET, type, 0);
  if (s == INVALID_SOCKET) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  int len = sizeof(a);
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  closesocket(s);
  return port;
}

int FreeUdpPort() { return FreePort(SOCK_DGRAM); }
int FreeTcpPort() { return FreePort(SOCK_STREAM); }

bool UdpPortIsFree(int port) {
  if (FreePort(SOCK_DGRAM) < 0) return false;  // the sockets started
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<u_short>(port));
  bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  closesocket(s);
  return free;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

long ThisThreadId() { return static_cast<long>(GetCurrentThreadId()); }

bool ThreadWaitsInCall(long id) {
  // Wine keeps no state of its threads in that list (none ever reads as waiting): under Wine a
  // pause stands in, which makes the order likely but not certain. A case that checks its
  // result either way stays sound; only its blocked path may be missed there.
  if (RunningUnderWine()) {
    Sleep(50);
    return true;
  }
  // The process list of NtQuerySystemInformation (class 5, SystemProcessInformation), read
  // by the offsets of its 64-bit layout: each process entry (0x100 bytes) is followed by
  // one entry of 0x50 bytes for each of its threads.
  using QUERY = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  static_assert(sizeof(void*) == 8, "the offsets below are those of 64-bit Windows");
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  QUERY query = ntdll ? reinterpret_cast<QUERY>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation"))) : nullptr;
  if (!query) return false;
  std::vector<unsigned char> list(1 << 20);
  ULONG needed = 0;
  while (query(5, list.data(), static_cast<ULONG>(list.size()), &needed) == static_cast<LONG>(0xC0000004L)) {  // too small
    list.resize(std::max<size_t>(list.size() * 2, needed + 65536));
  }
  const auto field = [&](size_t at, auto value) {
    std::memcpy(&value, list.data() + at, sizeof(value));
    return value;
  };
  const ULONGLONG self = GetCurrentProcessId();
  for (size_t at = 0;;) {
    const ULONG next = field(at, ULONG(0));
    const ULONG threads = field(at + 4, ULONG(0));
    if (field(at + 0x50, ULONGLONG(0)) == self) {
      for (ULONG t = 0; t < threads; t++) {
        const size_t thread = at + 0x100 + t * 0x50;
        if (field(thread + 0x30, ULONGLONG(0)) == static_cast<ULONGLONG>(id)) return field(thread + 0x44, ULONG(0)) == 5;  // waiting
      }
      return false;
    }
    if (!next) return false;
    at += next;
  }
}

bool ThreadWaitsForLock(long id) { return ThreadWaitsInCall(id); }

void SetEnv(const char* name, const char* value) { _putenv_s(name, value); }
// An empty value removes the variable.
void UnsetEnv(const char* name) { _putenv_s(name, ""); }

}  // namespace testsupport
