// Contract of the stand-in's Windows Sockets: start-up, datagrams, cut datagrams, select, closing, options, errors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testsockets.h"
#include "testsupport.h"
#include "w32testplatform.h"

#if defined(NORVANE_W32_STANDIN)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

using testsupport::Address;

using CLOCK = std::chrono::steady_clock;

/// A UDP socket of the stand-in, closed at the end of the test.
struct UDPSOCK {
  UDPSOCK() : s(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}
  ~UDPSOCK() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
  UDPSOCK(const UDPSOCK&) = delete;
  UDPSOCK& operator=(const UDPSOCK&) = delete;
  SOCKET s;
};

/// Binds to `ip` and a port the system picks; the port.
int BindAny(SOCKET s, const char* ip = "127.0.0.1") {
  SOCKADDR_IN a = Address(ip, 0);
  if (bind(s, reinterpret_cast<SOCKADDR*>(&a), sizeof(a)) != 0) return -1;
  int size = sizeof(a);
  if (getsockname(s, reinterpret_cast<SOCKADDR*>(&a), &size) != 0) return -1;
  return ntohs(a.sin_port);
}

int SendTo(SOCKET s, const std::string& data, const char* ip, int port) {
  SOCKADDR_IN to = Address(ip, port);
  return sendto(s, data.data(), static_cast<int>(data.size()), 0, reinterpret_cast<SOCKADDR*>(&to), sizeof(to));
}

/// Waits (up to 2 s) until `s` is readable.
bool Readable(SOCKET s) {
  FD_SET set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait = {2, 0};
  return select(0, &set, nullptr, nullptr, &wait) == 1;
}

class W32SockTest : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override {
#if defined(NORVANE_W32_STANDIN)
    w32::ClearFaults();
#endif
    WSACleanup();
  }
};

}  // namespace

TEST(W32SockStartup, NothingWorksBeforeStartupAndTheLastCleanupClosesWhatIsOpen) {
  SetLastError(0);
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  WSADATA data;
  EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
  ASSERT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);  // above what is offered: 2.2
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));

  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(s, INVALID_SOCKET);
  int port = BindAny(s);
  ASSERT_GT(port, 0);

  EXPECT_EQ(WSACleanup(), 0);  // one start-up is left: the socket stays
  SOCKADDR_IN a;
  int size = sizeof(a);
  EXPECT_EQ(getsockname(s, reinterpret_cast<SOCKADDR*>(&a), &size), 0);

  EXPECT_EQ(WSACleanup(), 0);  // the last: the socket is closed and its port free again
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  UDPSOCK again;
  SOCKADDR_IN same = Address("127.0.0.1", port);
  EXPECT_EQ(bind(again.s, reinterpret_cast<SOCKADDR*>(&same), sizeof(same)), 0);
  closesocket(again.s);
  again.s = INVALID_SOCKET;
  EXPECT_EQ(WSACleanup(), 0);
}

TEST_F(W32SockTest, DatagramsCarryTheirBytesAndTheSendersAddress) {
  UDPSOCK receiver, sender;
  int port = BindAny(receiver.s, "0.0.0.0");
  int senderport = BindAny(sender.s);
  ASSERT_GT(port, 0);
  ASSERT_GT(senderport, 0);

  // A socket bound to every local address hears 127.0.0.1 and 127.0.0.7 alike.
  for (const char* target : {"127.0.0.1", "127.0.0.7"}) {
    ASSERT_EQ(SendTo(sender.s, std::string("trace ") + target, target, port), 6 + static_cast<int>(std::strlen(target)));
    ASSERT_TRUE(Readable(receiver.s)) << target;
    char buffer[100] = {};
    SOCKADDR_IN from;
    std::memset(&from, 0xAB, sizeof(from));
    int fromsize = sizeof(from);
    int n = recvfrom(receiver.s, buffer, sizeof(buffer), 0, reinterpret_cast<SOCKADDR*>(&from), &fromsize);
    EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), std::string("trace ") + target);
    EXPECT_EQ(fromsize, static_cast<int>(sizeof(SOCKADDR_IN)));
    EXPECT_EQ(from.sin_family, AF_INET);
    EXPECT_EQ(ntohs(from.sin_port), senderport);
    EXPECT_EQ(from.sin_addr.S_un.S_un_b.s_b1, 127);
    EXPECT_EQ(from.sin_addr.S_un.S_un_b.s_b4, 1);
  }

  // An empty datagram is a datagram of no bytes, not an error.
  ASSERT_EQ(SendTo(sender.s, "", "127.0.0.1", port), 0);
  ASSERT_TRUE(Readable(receiver.s));
  char buffer[10];
  EXPECT_EQ(recvfrom(receiver.s, buffer, sizeof(buffer), 0, nullptr, nullptr), 0);
}

TEST_F(W32SockTest, ADatagramLongerThanTheBufferFailsWithMsgSizeAndIsGone) {
  UDPSOCK receiver, sender;
  int port = BindAny(receiver.s);
  ASSERT_GT(port, 0);
  std::string big(20000, '\0');
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7);
  ASSERT_EQ(SendTo(sender.s, big, "127.0.0.1", port), 20000);
  ASSERT_EQ(SendTo(sender.s, "next", "127.0.0.1", port), 4);

  std::vector<char> buffer(10240);
  SOCKADDR_IN from;
  int fromsize = sizeof(from);
  ASSERT_TRUE(Readable(receiver.s));
  SetLastError(0);
  EXPECT_EQ(recvfrom(receiver.s, buffer.data(), 10240, 0, reinterpret_cast<SOCKADDR*>(&from), &fromsize), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(std::memcmp(buffer.data(), big.data(), 10240), 0);  // its first bytes, as on Windows
  EXPECT_EQ(ntohl(from.sin_addr.s_addr), INADDR_LOOPBACK);

  // The rest of the long one does not come as a datagram of its own.
  ASSERT_TRUE(Readable(receiver.s));
  int n = recvfrom(receiver.s, buffer.data(), 10240, 0, nullptr, nullptr);
  EXPECT_EQ(std::string(buffer.data(), n > 0 ? n : 0), "next");
}

TEST_F(W32SockTest, NonBlockingModeAndBytesToRead) {
  UDPSOCK receiver, sender;
  int port = BindAny(receiver.s);
  ULONG on = 1;
  ASSERT_EQ(ioctlsocket(receiver.s, FIONBIO, &on), 0);
  char buffer[64];
  EXPECT_EQ(recvfrom(receiver.s, buffer, sizeof(buffer), 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  ASSERT_EQ(SendTo(sender.s, "12345", "127.0.0.1", port), 5);
  ASSERT_TRUE(Readable(receiver.s));
  ULONG count = 0;
  EXPECT_EQ(ioctlsocket(receiver.s, FIONREAD, &count), 0);
  EXPECT_EQ(count, 5u);

  EXPECT_EQ(ioctlsocket(receiver.s, FIONBIO, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  // Microsoft documents WSAEINVAL for a command that is none.
  if (testsupport::RunningUnderWine()) GTEST_SKIP() << "Wine refuses an unknown command with WSAEOPNOTSUPP";
  EXPECT_EQ(ioctlsocket(receiver.s, 0x12345, &count), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(W32SockTest, ADatagramSocketMustHaveAnAddressBeforeItReceives) {
  // The host would wait for ever here; Windows refuses (Microsoft documents WSAEINVAL).
  if (testsupport::RunningUnderWine()) GTEST_SKIP() << "Wine waits for a datagram on a socket never bound";
  UDPSOCK unbound;
  char buffer[8];
  EXPECT_EQ(recvfrom(unbound.s, buffer, sizeof(buffer), 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  SOCKADDR_IN a;
  int size = sizeof(a);
  EXPECT_EQ(getsockname(unbound.s, reinterpret_cast<SOCKADDR*>(&a), &size), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

  // A send gives it one, as on Windows.
  UDPSOCK peer;
  int peerport = BindAny(peer.s);
  ASSERT_EQ(SendTo(unbound.s, "hi", "127.0.0.1", peerport), 2);
  ULONG on = 1;
  ASSERT_EQ(ioctlsocket(unbound.s, FIONBIO, &on), 0);
  EXPECT_EQ(recvfrom(unbound.s, buffer, sizeof(buffer), 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(W32SockTest, SelectReducesTheSetsToTheReadySocketsAndCountsOncePerSet) {
  UDPSOCK a, b, sender;
  int porta = BindAny(a.s);
  ASSERT_GT(BindAny(b.s), 0);

  FD_SET reads, writes;
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  FD_SET(a.s, &reads);
  FD_SET(b.s, &reads);
  FD_SET(a.s, &writes);
  timeval none = {0, 0};
  EXPECT_EQ(select(0, &reads, &writes, nullptr, &none), 1);  // both can send, none has data
  EXPECT_EQ(reads.fd_count, 0u);
  EXPECT_TRUE(FD_ISSET(a.s, &writes));

  ASSERT_EQ(SendTo(sender.s, "x", "127.0.0.1", porta), 1);
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  FD_SET(b.s, &reads);
  FD_SET(a.s, &reads);
  FD_SET(a.s, &writes);
  timeval wait = {2, 0};
  EXPECT_EQ(select(0, &reads, &writes, nullptr, &wait), 2);
  ASSERT_EQ(reads.fd_count, 1u);
  EXPECT_EQ(reads.fd_array[0], a.s);
  EXPECT_FALSE(FD_ISSET(b.s, &reads));
  EXPECT_TRUE(FD_ISSET(a.s, &writes));
}

TEST_F(W32SockTest, SelectKeepsToItsTimeOut) {
  UDPSOCK s;
  ASSERT_GT(BindAny(s.s), 0);
  FD_SET reads;
  for (long microseconds : {100L, 30000L}) {
    FD_ZERO(&reads);
    FD_SET(s.s, &reads);
    timeval wait = {0, microseconds};
    auto start = CLOCK::now();
    EXPECT_EQ(select(0, &reads, nullptr, nullptr, &wait), 0);
    auto took = CLOCK::now() - start;
    EXPECT_EQ(reads.fd_count, 0u);
    EXPECT_GE(took, std::chrono::microseconds(microseconds));
    // Only a guard against a wait that goes on: a time-out read in the wrong unit (30 s for
    // 30 ms) stays far beyond it, while a loaded machine may wake the caller late.
    EXPECT_LT(took, std::chrono::microseconds(microseconds) + std::chrono::seconds(5));
  }
}

TEST_F(W32SockTest, SelectRefusesEmptySetsAndNumbersThatAreNotSockets) {
  FD_SET reads;
  FD_ZERO(&reads);
  timeval none = {0, 0};
  EXPECT_EQ(select(0, &reads, nullptr, nullptr, &none), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  FD_SET(static_cast<SOCKET>(0), &reads);  // standard input: a descriptor, not a socket
  EXPECT_EQ(select(0, &reads, nullptr, nullptr, &none), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

  // No set at all, with a time-out the caller may change (the commonest form) or not: a
  // host's select that took such a call would wait and return 0.
  timeval wait = {0, 1000};
  WSASetLastError(0);
  EXPECT_EQ(select(0, nullptr, nullptr, nullptr, &wait), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
#if defined(NORVANE_W32_STANDIN)  // mingw-w64 declares the time-out without const
  const timeval fixed = {0, 1000};
  WSASetLastError(0);
  EXPECT_EQ(select(0, nullptr, nullptr, nullptr, &fixed), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
#endif
}

TEST(W32SockSet, HoldsEachSocketOnceAndAtMostFdSetSize) {
  FD_SET set;
  FD_ZERO(&set);
  for (SOCKET s = 1; s <= FD_SETSIZE + 5; s++) FD_SET(s, &set);
  FD_SET(static_cast<SOCKET>(3), &set);
  EXPECT_EQ(set.fd_count, static_cast<UINT>(FD_SETSIZE));
  EXPECT_TRUE(FD_ISSET(FD_SETSIZE, &set));
  EXPECT_FALSE(FD_ISSET(FD_SETSIZE + 1, &set));
  FD_CLR(2, &set);
  EXPECT_EQ(set.fd_count, static_cast<UINT>(FD_SETSIZE - 1));
  EXPECT_FALSE(FD_ISSET(2, &set));
  EXPECT_EQ(set.fd_array[1], 3u);  // the gap is closed, the order kept
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's host descriptors
TEST_F(W32SockTest, SelectWorksPastDescriptor1024) {
  // The host's bit set ends at 1024; the counted set does not care about the number.
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < 1200) {
    if (limit.rlim_max < 1200) GTEST_SKIP() << "the process may not open 1200 descriptors";
    limit.rlim_cur = 1200;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  std::vector<int> fillers;
  while (true) {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
    if (fd >= 1100) break;
  }
  UDPSOCK high, sender;
  for (int fd : fillers) close(fd);
  ASSERT_GT(high.s, 1100u);
  int port = BindAny(high.s);
  ASSERT_GT(port, 0);
  ASSERT_EQ(SendTo(sender.s, "far", "127.0.0.1", port), 3);
  EXPECT_TRUE(Readable(high.s));
  char buffer[8];
  EXPECT_EQ(recvfrom(high.s, buffer, sizeof(buffer), 0, nullptr, nullptr), 3);
}
#endif

TEST_F(W32SockTest, ClosingWakesABlockedReceiveOfAnotherThread) {
  UDPSOCK s;
  ASSERT_GT(BindAny(s.s), 0);
  std::atomic<int> result{0};
  std::atomic<int> error{0};
  std::atomic<long> tid{0};
  std::thread reader([&] {
    tid = testsupport::ThisThreadId();
    char buffer[16];
    result = recvfrom(s.s, buffer, sizeof(buffer), 0, nullptr, nullptr);
    error = WSAGetLastError();
  });
  // Closed once the receive waits: one that started after the close would be refused
  // (WSAENOTSOCK), not woken.
  EXPECT_TRUE(testsupport::WaitFor([&] { return tid.load() && testsupport::ThreadWaitsInCall(tid.load()); }));
  EXPECT_EQ(closesocket(s.s), 0);
  reader.join();
  EXPECT_EQ(result.load(), SOCKET_ERROR);
  EXPECT_EQ(closesocket(s.s), SOCKET_ERROR);  // closed once only
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  s.s = INVALID_SOCKET;
  // Windows ends the interrupted call with WSAEINTR.
  if (testsupport::RunningUnderWine()) GTEST_SKIP() << "Wine ends the receive with another code";
  EXPECT_EQ(error.load(), WSAEINTR);
}

TEST_F(W32SockTest, ShutdownWakesASelectAndEndsReceiving) {
  UDPSOCK s;
  ASSERT_GT(BindAny(s.s), 0);
  if (testsupport::RunningUnderWine()) {
    // Wine leaves a select of another thread waiting; the answers themselves are checked.
    EXPECT_EQ(shutdown(s.s, SD_BOTH), 0);
    char buffer[4];
    EXPECT_EQ(recvfrom(s.s, buffer, sizeof(buffer), 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
    EXPECT_EQ(shutdown(s.s, 7), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    GTEST_SKIP() << "under Wine shutdown does not wake a select of another thread";
  }
  std::atomic<int> ready{-2};
  std::atomic<long> tid{0};
  std::thread waiter([&] {
    tid = testsupport::ThisThreadId();
    FD_SET reads;
    FD_ZERO(&reads);
    FD_SET(s.s, &reads);
    ready = select(0, &reads, nullptr, nullptr, nullptr);  // no time-out
  });
  // Shut once the select waits: a select that started after the shutdown would find the
  // socket readable at once and wake nothing.
  EXPECT_TRUE(testsupport::WaitFor([&] { return tid.load() && testsupport::ThreadWaitsInCall(tid.load()); }));
  EXPECT_EQ(ready.load(), -2);
  // A datagram socket needs no peer to be shut (Microsoft documents WSAENOTCONN for
  // connection-oriented sockets only, and Wine answers 0; the host would refuse).
  EXPECT_EQ(shutdown(s.s, SD_BOTH), 0);
  waiter.join();
  EXPECT_EQ(ready.load(), 1);
  char buffer[4];
  EXPECT_EQ(recvfrom(s.s, buffer, sizeof(buffer), 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
  EXPECT_EQ(shutdown(s.s, 7), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's host descriptors
TEST_F(W32SockTest, ANumberThatIsNotASocketIsLeftAlone) {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(closesocket(static_cast<SOCKET>(fd)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_NE(fcntl(fd, F_GETFD), -1);  // still open
  char buffer[4];
  EXPECT_EQ(recvfrom(static_cast<SOCKET>(fd), buffer, sizeof(buffer), 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  close(fd);
}
#endif

#if defined(NORVANE_W32_STANDIN)  // the host's cap and the process's rights
TEST_F(W32SockTest, ReceiveBufferGetsTheSizeAskedForPastTheHostsCap) {
  UDPSOCK s;
  int size = 10240000;
  ASSERT_EQ(setsockopt(s.s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof(size)), 0);
  int got = 0;
  int gotsize = sizeof(got);
  ASSERT_EQ(getsockopt(s.s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&got), &gotsize), 0);

  // Passing the cap takes CAP_NET_ADMIN; without it the host grants at most its cap.
  std::ifstream status("/proc/self/status");
  std::string line;
  unsigned long long effective = 0;
  while (std::getline(status, line)) {
    if (line.rfind("CapEff:", 0) == 0) effective = std::stoull(line.substr(7), nullptr, 16);
  }
  const bool netadmin = effective & (1ull << 12);
  if (netadmin) {
    EXPECT_EQ(got, size);
  } else {
    EXPECT_GT(got, 0);
    EXPECT_LE(got, size);
  }
}
#endif

#if defined(NORVANE_W32_STANDIN)  // the stand-in's own option
TEST_F(W32SockTest, TheCountOfDatagramsTheHostDroppedComesWithTheNextDatagram) {
  UDPSOCK receiver, sender;
  // The smallest queue the host grants holds a few datagrams; the rest of a burst is dropped.
  int size = 1;
  ASSERT_EQ(setsockopt(receiver.s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof(size)), 0);
  int port = BindAny(receiver.s);
  ASSERT_GT(port, 0);
  int dropped = -1;
  int length = sizeof(dropped);
  ASSERT_EQ(getsockopt(receiver.s, SOL_SOCKET, SO_RXQ_OVFL, reinterpret_cast<char*>(&dropped), &length), 0);
  EXPECT_EQ(dropped, 0);

  const int BURST = 200;
  for (int i = 0; i < BURST; i++) ASSERT_EQ(SendTo(sender.s, std::string(57, 'x'), "127.0.0.1", port), 57);
  ULONG on = 1;
  ASSERT_EQ(ioctlsocket(receiver.s, FIONBIO, &on), 0);
  char buffer[100];
  int received = 0;
  while (recvfrom(receiver.s, buffer, sizeof(buffer), 0, nullptr, nullptr) == 57) received++;
  ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  ASSERT_GT(received, 0);
  ASSERT_LT(received, BURST);

  // The queue is empty again: the next datagram gets through and tells the count.
  ASSERT_EQ(SendTo(sender.s, "last", "127.0.0.1", port), 4);
  ASSERT_TRUE(Readable(receiver.s));
  ASSERT_EQ(recvfrom(receiver.s, buffer, sizeof(buffer), 0, nullptr, nullptr), 4);
  ASSERT_EQ(getsockopt(receiver.s, SOL_SOCKET, SO_RXQ_OVFL, reinterpret_cast<char*>(&dropped), &length), 0);
  EXPECT_EQ(dropped, BURST - received);

  // Read-only, and a count of the socket alone.
  int v = 1;
  EXPECT_EQ(setsockopt(receiver.s, SOL_SOCKET, SO_RXQ_OVFL, reinterpret_cast<const char*>(&v), sizeof(v)),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  ASSERT_EQ(getsockopt(sender.s, SOL_SOCKET, SO_RXQ_OVFL, reinterpret_cast<char*>(&dropped), &length), 0);
  EXPECT_EQ(dropped, 0);
}
#endif

TEST_F(W32SockTest, OptionsByWinsocksNumbers) {
  UDPSOCK s;
  BOOL on = TRUE;
  EXPECT_EQ(setsockopt(s.s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on)), 0);
  int value = 0;
  int size = sizeof(value);
  EXPECT_EQ(getsockopt(s.s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&value), &size), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(getsockopt(s.s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&value), &size), 0);
  EXPECT_EQ(value, SOCK_DGRAM);
  EXPECT_EQ(getsockopt(s.s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value), &size), 0);
  EXPECT_EQ(value, 0);

  struct CASE {
    int level, name, length, error;
  };
  const CASE refused[] = {
      {SOL_SOCKET, 0x7777, sizeof(int), WSAENOPROTOOPT},  // no such option
      {SOL_SOCKET, SO_TYPE, sizeof(int), WSAENOPROTOOPT}, // read-only
      {0x1234, SO_RCVBUF, sizeof(int), WSAEINVAL},        // no such level
      {SOL_SOCKET, SO_RCVBUF, 2, WSAEFAULT},              // too short
  };
  for (const CASE& c : refused) {
    int v = 1;
    EXPECT_EQ(setsockopt(s.s, c.level, c.name, reinterpret_cast<const char*>(&v), c.length), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), c.error) << c.level << " " << c.name;
  }
}

TEST_F(W32SockTest, RefusedAddressesAndKinds) {
  UDPSOCK s, other;
  int port = BindAny(s.s);
  ASSERT_GT(port, 0);

  SOCKADDR_IN same = Address("127.0.0.1", port);
  EXPECT_EQ(bind(other.s, reinterpret_cast<SOCKADDR*>(&same), sizeof(same)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
  EXPECT_EQ(bind(other.s, reinterpret_cast<SOCKADDR*>(&same), 8), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(socket(AF_INET, 5, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);

  // Microsoft documents WSAEADDRNOTAVAIL for a send to the "any" address or to port 0.
  if (testsupport::RunningUnderWine()) GTEST_SKIP() << "Wine sends to 0.0.0.0";
  EXPECT_EQ(SendTo(s.s, "x", "0.0.0.0", port), SOCKET_ERROR);  // the "any" address
  EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
  EXPECT_EQ(SendTo(s.s, "x", "127.0.0.1", 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);

#if defined(NORVANE_W32_STANDIN)
  // The stand-in has IPv4 alone; Windows has IPv6 too.
  SOCKADDR_IN six = same;
  six.sin_family = 23;  // Windows' AF_INET6
  EXPECT_EQ(sendto(s.s, "x", 1, 0, reinterpret_cast<SOCKADDR*>(&six), sizeof(six)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
  EXPECT_EQ(socket(23, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
#endif
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
TEST_F(W32SockTest, TheFaultSeamFailsTheNamedOperation) {
  UDPSOCK s;
  int port = BindAny(s.s);
  w32::FailNext("sendto", WSAENETDOWN);
  EXPECT_EQ(SendTo(s.s, "x", "127.0.0.1", port), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENETDOWN);
  EXPECT_EQ(SendTo(s.s, "x", "127.0.0.1", port), 1);  // once only

  w32::FailNext("socket", WSAEMFILE);
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEMFILE);
  w32::FailNext("WSAStartup", WSASYSNOTREADY);
  WSADATA data;
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), WSASYSNOTREADY);
}
#endif

TEST_F(W32SockTest, TheLastErrorBelongsToTheThread) {
  // Each thread's error is set and read while both threads run: starting or ending a thread
  // of the C++ library may set the calling thread's error on Windows.
  std::atomic<int> step{0};
  std::atomic<int> other{-1};
  std::thread t([&] {
    while (step.load() != 1) {
    }
    other = WSAGetLastError();
    WSASetLastError(WSAEINTR);
    step = 2;
    while (step.load() != 3) {
    }
  });
  WSASetLastError(WSAECONNRESET);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNRESET));
  step = 1;
  while (step.load() != 2) {
  }
  const int own = WSAGetLastError();
  step = 3;
  t.join();
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(own, WSAECONNRESET);
}

TEST(W32SockConversion, AddressTextAndByteOrder) {
  struct CASE {
    const char* text;
    ULONG bytes;  // in network order, most significant first
    bool valid;
  };
  const CASE cases[] = {
      {"127.0.0.1", 0x7f000001u, true},
      {"192.168.1.10", 0xc0a8010au, true},
      {"0.0.0.0", 0, true},
      {"10.1", 0x0a000001u, true},  // the short forms Windows takes too
      {"0x7f.1", 0x7f000001u, true},
      {"255.255.255.255", 0xffffffffu, true},  // the same as INADDR_NONE, as on Windows
      {"256.1.1.1", 0, false},
      {"a.b.c.d", 0, false},
      {"1.2.3.4.5", 0, false},
      {"", 0, false},
  };
  for (const CASE& c : cases) {
    ULONG got = inet_addr(c.text);
    EXPECT_EQ(got, c.valid ? htonl(c.bytes) : INADDR_NONE) << c.text;
  }
  EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);

  IN_ADDR a;
  a.s_addr = inet_addr("192.168.1.10");
  EXPECT_EQ(a.S_un.S_un_b.s_b1, 192);
  EXPECT_EQ(a.S_un.S_un_b.s_b4, 10);
  EXPECT_EQ(a.S_un.S_addr, a.s_addr);
  EXPECT_EQ(htons(0x1234), ntohs(0x1234));
  const USHORT port = htons(0x1234);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(&port)[0], 0x12);
  const ULONG value = htonl(0x01020304u);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(&value)[0], 0x01);
  EXPECT_EQ(ntohl(value), 0x01020304u);
  EXPECT_EQ(sizeof(SOCKADDR_IN), 16u);
  EXPECT_EQ(sizeof(SOCKADDR), 16u);
}
