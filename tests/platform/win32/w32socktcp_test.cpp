// Contract of the stand-in's TCP sockets: connect (blocking and not), listen, accept, send, recv, options, errors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "testsockets.h"
#include "testsupport.h"
#include "w32testplatform.h"

namespace {

using testsupport::Address;

using CLOCK = std::chrono::steady_clock;

/// A TCP socket of the stand-in, closed at the end of the test.
struct TCPSOCK {
  TCPSOCK() : s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
  explicit TCPSOCK(SOCKET taken) : s(taken) {}
  ~TCPSOCK() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
  TCPSOCK(const TCPSOCK&) = delete;
  TCPSOCK& operator=(const TCPSOCK&) = delete;
  SOCKET s;
};

/// Binds to 127.0.0.1 on a port the system picks and listens; the port.
int Listen(SOCKET s) {
  SOCKADDR_IN a = Address("127.0.0.1", 0);
  if (bind(s, reinterpret_cast<SOCKADDR*>(&a), sizeof(a)) != 0) return -1;
  int size = sizeof(a);
  if (getsockname(s, reinterpret_cast<SOCKADDR*>(&a), &size) != 0) return -1;
  if (listen(s, SOMAXCONN) != 0) return -1;
  return ntohs(a.sin_port);
}

int Connect(SOCKET s, int port, const char* ip = "127.0.0.1") {
  SOCKADDR_IN a = Address(ip, port);
  return connect(s, reinterpret_cast<SOCKADDR*>(&a), sizeof(a));
}

/// Which of the three sets `s` is in after a select of up to `milliseconds`.
struct READINESS {
  int result;
  bool read, write, except;
};
READINESS Select(SOCKET s, int milliseconds) {
  FD_SET reads, writes, excepts;
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  FD_ZERO(&excepts);
  FD_SET(s, &reads);
  FD_SET(s, &writes);
  FD_SET(s, &excepts);
  timeval wait = {milliseconds / 1000, (milliseconds % 1000) * 1000};
  int result = select(0, &reads, &writes, &excepts, &wait);
  return {result, FD_ISSET(s, &reads) != 0, FD_ISSET(s, &writes) != 0, FD_ISSET(s, &excepts) != 0};
}

/// A port on 127.0.0.1 that nobody listens on: taken by a bound socket that never listens.
class CLOSEDPORT {
 public:
  CLOSEDPORT() {
    SOCKADDR_IN a = Address("127.0.0.1", 0);
    bind(holder.s, reinterpret_cast<SOCKADDR*>(&a), sizeof(a));
    int size = sizeof(a);
    getsockname(holder.s, reinterpret_cast<SOCKADDR*>(&a), &size);
    port = ntohs(a.sin_port);
  }
  TCPSOCK holder;
  int port = 0;
};

int SocketError(SOCKET s) {
  int value = -1;
  int size = sizeof(value);
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value), &size) != 0) return -1;
  return value;
}

class W32SockTcpTest : public testing::Test {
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

TEST_F(W32SockTcpTest, ABlockingConnectionCarriesBytesBothWaysAndEndsWithZero) {
  TCPSOCK server, client;
  int port = Listen(server.s);
  ASSERT_GT(port, 0);
  ASSERT_EQ(Connect(client.s, port), 0);

  SOCKADDR_IN peer;
  int size = sizeof(peer);
  TCPSOCK accepted(accept(server.s, reinterpret_cast<SOCKADDR*>(&peer), &size));
  ASSERT_NE(accepted.s, INVALID_SOCKET);
  EXPECT_EQ(size, static_cast<int>(sizeof(peer)));
  EXPECT_STREQ(inet_ntoa(peer.sin_addr), "127.0.0.1");
  SOCKADDR_IN local;
  int localsize = sizeof(local);
  ASSERT_EQ(getsockname(client.s, reinterpret_cast<SOCKADDR*>(&local), &localsize), 0);
  EXPECT_EQ(peer.sin_port, local.sin_port);  // the connect bound the client

  EXPECT_EQ(send(client.s, "hello", 5, 0), 5);
  char buffer[16] = {};
  EXPECT_EQ(recv(accepted.s, buffer, sizeof(buffer), 0), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(send(accepted.s, "back", 4, 0), 4);
  EXPECT_EQ(recv(client.s, buffer, sizeof(buffer), 0), 4);
  EXPECT_EQ(std::string(buffer, 4), "back");

  EXPECT_EQ(closesocket(client.s), 0);
  client.s = INVALID_SOCKET;
  EXPECT_EQ(recv(accepted.s, buffer, sizeof(buffer), 0), 0);  // the peer closed its side
}

TEST_F(W32SockTcpTest, ANonBlockingConnectEndsWritable) {
  TCPSOCK server, client;
  int port = Listen(server.s);
  ASSERT_GT(port, 0);
  ULONG on = 1;
  ASSERT_EQ(ioctlsocket(client.s, FIONBIO, &on), 0);
  int result = Connect(client.s, port);
  // Windows always says "would block"; a loopback connect may also be done at once.
  if (result == SOCKET_ERROR) {
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  }

  READINESS r = Select(client.s, 2000);
  EXPECT_EQ(r.result, 1);
  EXPECT_TRUE(r.write);
  EXPECT_FALSE(r.read);
  EXPECT_FALSE(r.except);
  EXPECT_EQ(SocketError(client.s), 0);
  EXPECT_EQ(Connect(client.s, port), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEISCONN);

  // The accepted socket is non-blocking like the listening one was made: nothing to read yet.
  ASSERT_EQ(ioctlsocket(server.s, FIONBIO, &on), 0);
  TCPSOCK accepted(accept(server.s, nullptr, nullptr));
  ASSERT_NE(accepted.s, INVALID_SOCKET);
  char buffer[4];
  EXPECT_EQ(recv(accepted.s, buffer, sizeof(buffer), 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  EXPECT_EQ(accept(server.s, nullptr, nullptr), INVALID_SOCKET);  // no second connection
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

// The host shows a refused connect as readable and writable with an error pending; a kind
// that tests readiness as Windows defines it would take that for a connection.
TEST_F(W32SockTcpTest, AFailedNonBlockingConnectIsOnlyInTheExceptionSet) {
  CLOSEDPORT closed;
  ASSERT_GT(closed.port, 0);
  TCPSOCK client;
  ULONG on = 1;
  ASSERT_EQ(ioctlsocket(client.s, FIONBIO, &on), 0);
  EXPECT_EQ(Connect(client.s, closed.port), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  const READINESS first = Select(client.s, 2000);
  EXPECT_TRUE(first.except);
  EXPECT_FALSE(first.write);
  EXPECT_EQ(SocketError(client.s), WSAECONNREFUSED);
  // It stays failed for later looks.
  READINESS r = Select(client.s, 0);
  EXPECT_TRUE(r.except);
  EXPECT_FALSE(r.write);

  // A blocking connect reports the refusal itself.
  TCPSOCK blocking;
  EXPECT_EQ(Connect(blocking.s, closed.port), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);

  // Windows documents a failed connect in the exception set alone; Wine at times calls it
  // readable as well.
  if (testsupport::RunningUnderWine()) GTEST_SKIP() << "Wine may also call a failed connect readable";
  EXPECT_EQ(first.result, 1);
  EXPECT_FALSE(first.read);
}

TEST_F(W32SockTcpTest, RefusedCallsAndTheirCodes) {
  TCPSOCK unbound, server, client;
  EXPECT_EQ(listen(unbound.s, 5), SOCKET_ERROR);  // the host would bind a port of its choice
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(accept(unbound.s, nullptr, nullptr), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  char buffer[4];
  EXPECT_EQ(recv(unbound.s, buffer, sizeof(buffer), 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);

  SOCKET udp = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKADDR_IN any = Address("127.0.0.1", 0);
  ASSERT_EQ(bind(udp, reinterpret_cast<SOCKADDR*>(&any), sizeof(any)), 0);
  EXPECT_EQ(listen(udp, 5), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEOPNOTSUPP);
  closesocket(udp);

  int port = Listen(server.s);
  ASSERT_GT(port, 0);
  EXPECT_EQ(Connect(server.s, port), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(connect(static_cast<SOCKET>(12345), reinterpret_cast<SOCKADDR*>(&any), sizeof(any)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

  // Windows documents WSAENOTCONN for a send on an unconnected socket, WSAEFAULT for an
  // address length too small and WSAEADDRNOTAVAIL for a connect to port 0 or the all-zero
  // address; Wine answers WSAECONNRESET, waits in the accept for a client before it looks
  // at the length, refuses port 0 with WSAECONNREFUSED and lets 0.0.0.0 connect.
  if (testsupport::RunningUnderWine()) GTEST_SKIP() << "Wine differs from Windows here";
  EXPECT_EQ(send(unbound.s, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
  SOCKADDR_IN peer;
  int small = 8;
  EXPECT_EQ(accept(server.s, reinterpret_cast<SOCKADDR*>(&peer), &small), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(Connect(client.s, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
  EXPECT_EQ(Connect(client.s, port, "0.0.0.0"), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
}

TEST_F(W32SockTcpTest, SendingToAClosedPeerFailsWithoutASignal) {
  TCPSOCK server, client;
  int port = Listen(server.s);
  ASSERT_EQ(Connect(client.s, port), 0);
  SOCKET accepted = accept(server.s, nullptr, nullptr);
  ASSERT_NE(accepted, INVALID_SOCKET);
  ASSERT_EQ(closesocket(accepted), 0);

  // The first send may still be taken; the peer's reset makes a later one fail. A SIGPIPE
  // would end this program.
  // The code is read at once: on Windows any later call (the sleep's) may overwrite it.
  std::string block(4096, 'x');
  int result = 0;
  int error = 0;
  for (int i = 0; i < 100 && result != SOCKET_ERROR; i++) {
    result = send(client.s, block.data(), static_cast<int>(block.size()), 0);
    if (result == SOCKET_ERROR) error = WSAGetLastError();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(result, SOCKET_ERROR);
  EXPECT_TRUE(error == WSAECONNRESET || error == WSAESHUTDOWN || error == WSAECONNABORTED) << error;
}

TEST_F(W32SockTcpTest, ReuseAddressAndKeepAliveAreFlags) {
  // Windows documents both options as a BOOL; Wine writes only the first of its bytes.
  if (testsupport::RunningUnderWine()) GTEST_SKIP() << "Wine writes these flags as one byte";
  TCPSOCK s;
  for (int option : {SO_REUSEADDR, SO_KEEPALIVE}) {
    int value = -1;
    int size = sizeof(value);
    ASSERT_EQ(getsockopt(s.s, SOL_SOCKET, option, reinterpret_cast<char*>(&value), &size), 0);
    EXPECT_EQ(value, 0) << option;
    BOOL on = 5;  // any non-zero value sets a flag
    ASSERT_EQ(setsockopt(s.s, SOL_SOCKET, option, reinterpret_cast<const char*>(&on), sizeof(on)), 0);
    ASSERT_EQ(getsockopt(s.s, SOL_SOCKET, option, reinterpret_cast<char*>(&value), &size), 0);
    EXPECT_EQ(value, 1) << option;
  }
}

// Known difference: Windows lets a socket with SO_REUSEADDR bind a port that another socket
// listens on; the host refuses, and the stand-in keeps the host's rule. That refusal is the
// stand-in's alone (Wine refuses too, with WSAEACCES).
TEST_F(W32SockTcpTest, ReuseAddressDoesNotTakeAPortAnotherSocketListensOn) {
  TCPSOCK first, second;
  BOOL on = TRUE;
  ASSERT_EQ(setsockopt(first.s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on)), 0);
  int port = Listen(first.s);
  ASSERT_GT(port, 0);
  ASSERT_EQ(setsockopt(second.s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on)), 0);
  SOCKADDR_IN same = Address("127.0.0.1", port);
#if defined(NORVANE_W32_STANDIN)
  EXPECT_EQ(bind(second.s, reinterpret_cast<SOCKADDR*>(&same), sizeof(same)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
#endif

  // Once the listener is gone, even with a connection of it lingering, the port is free again.
  TCPSOCK client;
  ASSERT_EQ(Connect(client.s, port), 0);
  SOCKET accepted = accept(first.s, nullptr, nullptr);
  ASSERT_NE(accepted, INVALID_SOCKET);
  closesocket(accepted);  // the server side closes first and lingers in TIME_WAIT
  closesocket(first.s);
  first.s = INVALID_SOCKET;
  TCPSOCK third;
  ASSERT_EQ(setsockopt(third.s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on)), 0);
  EXPECT_EQ(bind(third.s, reinterpret_cast<SOCKADDR*>(&same), sizeof(same)), 0);
  EXPECT_EQ(listen(third.s, SOMAXCONN), 0);
}

// Exclusive use: no second socket binds the port, whatever option it sets, and a connection
// the listener's side closed first lingers, yet the port is taken again exclusively. The
// stand-in refuses with WSAEADDRINUSE (the host's answer); Wine refuses each with WSAEACCES,
// which Microsoft documents for binds over an exclusive socket. The TCP kind reads both as
// a port in use.
TEST_F(W32SockTcpTest, ExclusiveUseKeepsThePortToItsListenerAndTakesItAgainAfterAClient) {
  BOOL on = TRUE;
  int port = 0;
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    TCPSOCK listener;
    ASSERT_EQ(setsockopt(listener.s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof(on)), 0);
    SOCKADDR_IN any = Address("0.0.0.0", port);
    ASSERT_EQ(bind(listener.s, reinterpret_cast<SOCKADDR*>(&any), sizeof(any)), 0);
    ASSERT_EQ(listen(listener.s, SOMAXCONN), 0);
    int size = sizeof(any);
    ASSERT_EQ(getsockname(listener.s, reinterpret_cast<SOCKADDR*>(&any), &size), 0);
    port = ntohs(any.sin_port);

    for (int option : {0, SO_REUSEADDR, SO_EXCLUSIVEADDRUSE}) {
      SCOPED_TRACE(option);
      TCPSOCK second;
      if (option) {
        ASSERT_EQ(setsockopt(second.s, SOL_SOCKET, option, reinterpret_cast<const char*>(&on), sizeof(on)), 0);
      }
      SOCKADDR_IN same = Address("0.0.0.0", port);
      EXPECT_EQ(bind(second.s, reinterpret_cast<SOCKADDR*>(&same), sizeof(same)), SOCKET_ERROR);
      const int error = WSAGetLastError();
#if defined(NORVANE_W32_STANDIN)
      EXPECT_EQ(error, WSAEADDRINUSE);
#else
      EXPECT_TRUE(error == WSAEACCES || error == WSAEADDRINUSE) << error;
#endif
    }

    TCPSOCK client;
    ASSERT_EQ(Connect(client.s, port), 0);
    SOCKET accepted = accept(listener.s, nullptr, nullptr);
    ASSERT_NE(accepted, INVALID_SOCKET);
    closesocket(accepted);  // the listener's side closes first and lingers
    char byte;
    EXPECT_EQ(recv(client.s, &byte, 1, 0), 0);
  }
}

TEST_F(W32SockTcpTest, ClosingWakesABlockedAcceptOfAnotherThread) {
  TCPSOCK server;
  ASSERT_GT(Listen(server.s), 0);
  std::atomic<SOCKET> result{0};
  std::atomic<int> error{0};
  std::atomic<long> tid{0};
  std::thread acceptor([&] {
    tid = testsupport::ThisThreadId();
    result = accept(server.s, nullptr, nullptr);
    error = WSAGetLastError();
  });
  // Closed once the accept waits: one that started after the close would be refused
  // (WSAENOTSOCK), not woken.
  EXPECT_TRUE(testsupport::WaitFor([&] { return tid.load() && testsupport::ThreadWaitsInCall(tid.load()); }));
  const CLOCK::time_point start = CLOCK::now();
  EXPECT_EQ(closesocket(server.s), 0);
  acceptor.join();
  EXPECT_LT(CLOCK::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(result.load(), INVALID_SOCKET);
  server.s = INVALID_SOCKET;
  // Windows ends the interrupted call with WSAEINTR; Wine with ERROR_OPERATION_ABORTED.
  if (testsupport::RunningUnderWine()) GTEST_SKIP() << "Wine ends the accept with another code";
  EXPECT_EQ(error.load(), WSAEINTR);
}

#if defined(NORVANE_W32_STANDIN)
TEST_F(W32SockTcpTest, TheFaultSeamFailsEachTcpOperationByName) {
  TCPSOCK server, client;
  const char* operations[] = {"listen", "connect", "accept", "send", "recv"};
  for (const char* operation : operations) w32::FailNext(operation, WSAENETDOWN);

  SOCKADDR_IN a = Address("127.0.0.1", 0);
  ASSERT_EQ(bind(server.s, reinterpret_cast<SOCKADDR*>(&a), sizeof(a)), 0);
  int size = sizeof(a);
  ASSERT_EQ(getsockname(server.s, reinterpret_cast<SOCKADDR*>(&a), &size), 0);
  int port = ntohs(a.sin_port);
  EXPECT_EQ(listen(server.s, 5), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENETDOWN);
  ASSERT_EQ(listen(server.s, 5), 0);
  EXPECT_EQ(Connect(client.s, port), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENETDOWN);
  ASSERT_EQ(Connect(client.s, port), 0);
  EXPECT_EQ(accept(server.s, nullptr, nullptr), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAENETDOWN);
  TCPSOCK accepted(accept(server.s, nullptr, nullptr));
  ASSERT_NE(accepted.s, INVALID_SOCKET);
  EXPECT_EQ(send(client.s, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENETDOWN);
  EXPECT_EQ(send(client.s, "y", 1, 0), 1);
  char buffer[4];
  EXPECT_EQ(recv(accepted.s, buffer, sizeof(buffer), 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENETDOWN);
  EXPECT_EQ(recv(accepted.s, buffer, sizeof(buffer), 0), 1);
  EXPECT_EQ(buffer[0], 'y');
}
#endif

TEST(W32SockTcpConversion, AddressToTextPerThread) {
  IN_ADDR a;
  a.s_addr = inet_addr("10.200.3.255");
  char* text = inet_ntoa(a);
  EXPECT_STREQ(text, "10.200.3.255");
  a.s_addr = inet_addr("0.0.0.0");
  EXPECT_STREQ(inet_ntoa(a), "0.0.0.0");
  std::string other;
  std::thread t([&] {
    IN_ADDR b;
    b.s_addr = inet_addr("1.2.3.4");
    other = inet_ntoa(b);
  });
  t.join();
  EXPECT_EQ(other, "1.2.3.4");
  EXPECT_STREQ(text, "0.0.0.0");  // the thread's own buffer, untouched by the other thread
}
