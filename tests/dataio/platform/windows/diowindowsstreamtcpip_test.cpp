// Tests of the Windows TCP/IP stream on real sockets of 127.0.0.0/8: client and server, shared listening socket, failures, events.
#include "diowindowsstreamtcpip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diodnsresolved.h"
#include "diodnstestserver.h"
#include "diofactory.h"
#include "diostreameventrecorder.h"
#include "diostreamtcpipconfig.h"
#include "diostreamxevent.h"
#include "diowindowsfactory.h"
#include "testsockets.h"
#include "testsupport.h"
#include "w32testplatform.h"
#include "xbuffer.h"
#include "xobserver.h"
#include "xpublisher.h"
#include "xthread.h"

namespace {

using testsupport::Address;

/// A listening socket of the test on 127.0.0.1 (port picked by the system) and the one
/// connection it accepts.
class LISTENER {
 public:
  LISTENER() : s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
    port = testsupport::BindLoopback(s);
    listen(s, 8);
  }
  ~LISTENER() {
    if (peer != INVALID_SOCKET) closesocket(peer);
    closesocket(s);
  }
  LISTENER(const LISTENER&) = delete;
  LISTENER& operator=(const LISTENER&) = delete;

  /// Accepts within 5 s; the peer's dotted address in `from`.
  bool Accept(std::string* from = nullptr) {
    FD_SET reads;
    FD_ZERO(&reads);
    FD_SET(s, &reads);
    timeval wait = {5, 0};
    if (select(0, &reads, nullptr, nullptr, &wait) != 1) return false;
    SOCKADDR_IN a;
    int size = sizeof(a);
    peer = accept(s, reinterpret_cast<SOCKADDR*>(&a), &size);
    if (from) *from = inet_ntoa(a.sin_addr);
    return peer != INVALID_SOCKET;
  }

  bool Send(const std::string& data) {
    return send(peer, data.data(), static_cast<int>(data.size()), 0) == static_cast<int>(data.size());
  }

  /// Receives until `size` bytes came or 5 s passed.
  std::string Receive(size_t size) {
    std::string got;
    std::vector<char> buffer(65536);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < size && std::chrono::steady_clock::now() < end) {
      FD_SET reads;
      FD_ZERO(&reads);
      FD_SET(peer, &reads);
      timeval wait = {0, 100000};
      if (select(0, &reads, nullptr, nullptr, &wait) != 1) continue;
      int n = recv(peer, buffer.data(), static_cast<int>(buffer.size()), 0);
      if (n <= 0) break;
      got.append(buffer.data(), static_cast<size_t>(n));
    }
    return got;
  }

  void ClosePeer() {
    closesocket(peer);
    peer = INVALID_SOCKET;
  }

  SOCKET s;
  SOCKET peer = INVALID_SOCKET;
  int port = 0;
};

/// A test's client socket connected (blocking) to 127.0.0.1:`port`.
class CLIENT {
 public:
  explicit CLIENT(int port) : s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
    SOCKADDR_IN a = Address("127.0.0.1", port);
    connected = connect(s, reinterpret_cast<SOCKADDR*>(&a), sizeof(a)) == 0;
  }
  ~CLIENT() { closesocket(s); }
  CLIENT(const CLIENT&) = delete;
  CLIENT& operator=(const CLIENT&) = delete;
  SOCKET s;
  bool connected = false;
};

using RECORDER = diotest::EVENTRECORDER;

const XDWORD CONNECTING = DIOSTREAMXEVENTTYPE_CONNECTING;
const XDWORD CONNECTED = DIOSTREAMXEVENTTYPE_CONNECTED;
const XDWORD DISCONNECTED = DIOSTREAMXEVENTTYPE_DISCONNECTED;

std::string Content(XBUFFER* buffer) {
  buffer->SetLocked(true);
  std::string text;
  if (!buffer->IsEmpty()) text.assign(reinterpret_cast<const char*>(buffer->Get()), buffer->GetSize());
  buffer->SetLocked(false);
  return text;
}

std::string Pattern(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; i++) out[i] = static_cast<char>(i % 251);
  return out;
}

/// True when a test socket can listen on `port` of every address (nobody holds it).
bool PortIsFree(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  BOOL on = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
  SOCKADDR_IN a = Address("0.0.0.0", port);
  bool free = bind(s, reinterpret_cast<SOCKADDR*>(&a), sizeof(a)) == 0 && listen(s, 1) == 0;
  closesocket(s);
  return free;
}

/// Sockets started and the Windows factory installed; streams made through it are closed
/// and deleted at the end.
class DIOWINDOWSSTREAMTCPIPTest : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
  }

  void TearDown() override {
    // The recorders go after the streams: a worker may still be posting an event to one.
    for (DIOWINDOWSSTREAMTCPIP* stream : streams) {
      stream->Close();
      DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
    }
    streams.clear();
    recorders.clear();
    DIOFACTORY::DelInstance();
#if defined(NORVANE_W32_STANDIN)
    w32::ClearFaults();
#endif
    WSACleanup();
  }

  /// A stream for `config` (made fast: 1 ms between cycles), with an event recorder.
  DIOWINDOWSSTREAMTCPIP* Create(DIOSTREAMTCPIPCONFIG& config) {
    config.SetThreadWaitYield(1);
    auto* stream = static_cast<DIOWINDOWSSTREAMTCPIP*>(DIOFACTORY::GetInstance()->CreateStreamIO(&config));
    if (!stream) return nullptr;
    streams.push_back(stream);
    recorders.push_back(std::make_unique<RECORDER>(stream));
    return stream;
  }

  RECORDER* Recorder(size_t index) { return recorders[index].get(); }

  static void Client(DIOSTREAMTCPIPCONFIG& config, const XCHAR* url, int port) {
    config.SetMode(DIOSTREAMMODE_CLIENT);
    config.SetRemoteURL(url);
    config.SetRemotePort(port);
  }

  /// A server stream on `port` of `config`, opened, once it has made its listening socket.
  DIOWINDOWSSTREAMTCPIP* OpenServer(DIOSTREAMTCPIPCONFIG& config, int port) {
    config.SetMode(DIOSTREAMMODE_SERVER);
    config.SetRemotePort(port);
    DIOWINDOWSSTREAMTCPIP* stream = Create(config);
    if (!stream || !stream->Open()) return nullptr;
    if (!testsupport::WaitFor([&] { return config.GetHandleMultiServer() != -1; })) return nullptr;
    return stream;
  }

  /// Opens and waits until the stream is disconnected; its last error.
  static int OpenToFailure(DIOWINDOWSSTREAMTCPIP* stream) {
    if (!stream->Open()) return -1;
    if (!stream->WaitToDisconnected(10)) return -2;
    return stream->GetLastDIOError();
  }

  /// A configuration that lives until the fixture's end, after every stream.
  DIOSTREAMTCPIPCONFIG& NewConfig() {
    configs.push_back(std::make_unique<DIOSTREAMTCPIPCONFIG>());
    return *configs.back();
  }

  std::vector<std::unique_ptr<DIOSTREAMTCPIPCONFIG>> configs;
  std::vector<DIOWINDOWSSTREAMTCPIP*> streams;
  std::vector<std::unique_ptr<RECORDER>> recorders;
};

TEST_F(DIOWINDOWSSTREAMTCPIPTest, AClientCarriesBytesBothWaysUntilThePeerCloses) {
  LISTENER listener;
  DIOSTREAMTCPIPCONFIG& config = NewConfig();
  Client(config, u"127.0.0.1", listener.port);
  DIOWINDOWSSTREAMTCPIP* stream = Create(config);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetType(), DIOSTREAMTYPE_TCPIP);
  EXPECT_EQ(stream->GetThread()->GetGroupID(), 8);
  EXPECT_EQ(std::u16string(stream->GetThread()->GetName().Get()), u"DIOWINDOWSSTREAMTCPIP::DIOWINDOWSSTREAMTCPIP");

  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(listener.Accept());
  ASSERT_TRUE(stream->WaitToConnected(5));
  XSTRING remote;
  stream->GetRemoteAddress()->GetXString(remote);
  EXPECT_EQ(std::u16string(remote.Get()), u"127.0.0.1");

  // More than one cycle's worth goes out in order over several cycles.
  const std::string out = Pattern(25000);
  ASSERT_EQ(stream->Write(reinterpret_cast<const XBYTE*>(out.data()), 25000), 25000u);
  EXPECT_EQ(listener.Receive(out.size()), out);
  EXPECT_TRUE(stream->WaitToFlushOutXBuffer(5));

  const std::string in = Pattern(30000);
  ASSERT_TRUE(listener.Send(in));
  ASSERT_TRUE(testsupport::WaitFor([&] { return stream->GetInXBuffer()->GetSize() >= in.size(); }));
  EXPECT_EQ(Content(stream->GetInXBuffer()), in);

  // What the peer sent before closing stays to be read after the disconnection.
  ASSERT_TRUE(listener.Send("last words"));
  listener.ClosePeer();
  EXPECT_TRUE(stream->WaitToDisconnected(5));
  EXPECT_EQ(Content(stream->GetInXBuffer()), in + "last words");
  EXPECT_TRUE(testsupport::WaitFor([&] { return !stream->GetThread()->IsRunning(); }));
  EXPECT_EQ(Recorder(0)->Types(), (std::vector<XDWORD>{CONNECTING, CONNECTED, DISCONNECTED}));
  EXPECT_EQ(stream->GetLastDIOError(), DIOSTREAMERROR_NONE);
  EXPECT_NE(stream->GetSocket(), INVALID_SOCKET);  // kept until Close
  EXPECT_TRUE(stream->Close());
  EXPECT_EQ(stream->GetSocket(), INVALID_SOCKET);
}

TEST_F(DIOWINDOWSSTREAMTCPIPTest, ALargeTransferArrivesWholeAndInOrder) {
  // With 100 ms between cycles, one block of 10240 bytes per cycle would need minutes for
  // this; the worker takes what the socket holds each cycle.
  LISTENER listener;
  DIOSTREAMTCPIPCONFIG& config = NewConfig();
  Client(config, u"127.0.0.1", listener.port);
  DIOWINDOWSSTREAMTCPIP* stream = Create(config);
  ASSERT_NE(stream, nullptr);
  config.SetThreadWaitYield(100);
  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(listener.Accept());
  ASSERT_TRUE(stream->WaitToConnected(5));

  const std::string sent = Pattern(24 * 1024 * 1024 + 7);
  std::thread sender([&] {
    listener.Send(sent);
    listener.ClosePeer();
  });
  std::string got;
  std::vector<XBYTE> block(65536);
  auto giveup = std::chrono::steady_clock::now() + std::chrono::minutes(1);  // a hang, not a pace
  while (std::chrono::steady_clock::now() < giveup) {
    XDWORD n = stream->Read(block.data(), static_cast<XDWORD>(block.size()));
    if (n) {
      got.append(reinterpret_cast<const char*>(block.data()), n);
      continue;
    }
    if (!stream->IsConnected() && stream->GetInXBuffer()->IsEmpty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sender.join();
  ASSERT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
  EXPECT_EQ(Recorder(0)->Types(), (std::vector<XDWORD>{CONNECTING, CONNECTED, DISCONNECTED}));
}

TEST_F(DIOWINDOWSSTREAMTCPIPTest, AClientReopensAfterCloseOnAFreshWorker) {
  LISTENER listener;
  DIOSTREAMTCPIPCONFIG& config = NewConfig();
  Client(config, u"localhost", listener.port);
  DIOWINDOWSSTREAMTCPIP* stream = Create(config);
  ASSERT_NE(stream, nullptr);
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(stream->Open());
    ASSERT_TRUE(listener.Accept());
    ASSERT_TRUE(stream->WaitToConnected(5));
    std::string text = "round" + std::to_string(round);
    ASSERT_TRUE(stream->WriteStr(text.c_str()));
    EXPECT_EQ(listener.Receive(text.size()), text);
    EXPECT_TRUE(stream->Disconnect());
    EXPECT_TRUE(stream->Close());
    EXPECT_EQ(listener.Receive(1), "");  // the connection is closed
    listener.ClosePeer();
  }
}

TEST_F(DIOWINDOWSSTREAMTCPIPTest, AClientWithALocalIPConnectsFromIt) {
  LISTENER listener;
  DIOSTREAMTCPIPCONFIG& config = NewConfig();
  Client(config, u"127.0.0.1", listener.port);
  ASSERT_TRUE(config.GetLocalIP()->Set("127.0.0.7"));
  DIOWINDOWSSTREAMTCPIP* stream = Create(config);
  ASSERT_TRUE(stream->Open());
  std::string from;
  ASSERT_TRUE(listener.Accept(&from));
  EXPECT_EQ(from, "127.0.0.7");
  EXPECT_TRUE(stream->WaitToConnected(5));
}

TEST_F(DIOWINDOWSSTREAMTCPIPTest, ClientFailuresAndTheirLastErrors) {
  LISTENER listener;
  struct CASE {
    const char* name;
    const XCHAR* url;
    const char* fault;  ///< an operation of the stand-in made to fail once, or null
    DWORD error;
    int lasterror;
    std::vector<XDWORD> events;
    bool socketkept;  ///< a connect was issued: its socket stays until Close
  };
  const CASE cases[] = {
      {"empty remote", u"", nullptr, 0, DIOSTREAMERROR_NONE, {DISCONNECTED}, false},
      {"host not resolved", u"no-such-host.invalid", nullptr, 0, DIOSTREAMERROR_HOSTNOTRESOLVED, {DISCONNECTED}, false},
      {"socket", u"127.0.0.1", "socket", WSAEMFILE, DIOSTREAMERROR_SOCKET, {DISCONNECTED}, false},
      {"keep-alive", u"127.0.0.1", "setsockopt", WSAENOBUFS, DIOSTREAMERROR_SOCKET, {DISCONNECTED}, false},
      {"address in use", u"127.0.0.1", "connect", WSAEADDRINUSE, DIOSTREAMERROR_ADDRESSINUSE, {DISCONNECTED}, false},
      // A connect that never started has no outcome to wait for.
      {"connect refused at once", u"127.0.0.1", "connect", WSAENETUNREACH, DIOSTREAMERROR_SOCKET, {DISCONNECTED}, false},
      {"readiness", u"127.0.0.1", "select", WSAENETDOWN, DIOSTREAMERROR_NONE, {CONNECTING, DISCONNECTED}, true},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    const CASE& c = cases[i];
    SCOPED_TRACE(c.name);
    DIOSTREAMTCPIPCONFIG& config = NewConfig();
    Client(config, c.url, listener.port);
#if !defined(NORVANE_W32_STANDIN)
    if (c.fault) continue;  // the stand-in's fault seam only
#endif
    DIOWINDOWSSTREAMTCPIP* stream = Create(config);
    ASSERT_NE(stream, nullptr);
#if defined(NORVANE_W32_STANDIN)
    if (c.fault) w32::FailNext(c.fault, c.error);
#endif
    EXPECT_EQ(OpenToFailure(stream), c.lasterror);
    EXPECT_EQ(Recorder(i)->Types(), c.events);
    // A failed step closes its socket at once.
    EXPECT_EQ(stream->GetSocket() != INVALID_SOCKET, c.socketkept);
    EXPECT_FALSE(stream->WaitToConnected(1));
#if defined(NORVANE_W32_STANDIN)
    w32::ClearFaults();
#endif
  }
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
TEST_F(DIOWINDOWSSTREAMTCPIPTest, AClientWithAnEmptyRemoteMakesNoSocket) {
  DIOSTREAMTCPIPCONFIG& config = NewConfig();
  Client(config, u"", 80);
  DIOWINDOWSSTREAMTCPIP* stream = Create(config);
  w32::FailNext("socket", WSAEMFILE);
  EXPECT_EQ(OpenToFailure(stream), DIOSTREAMERROR_NONE);
  // The fault is still waiting for the first socket call.
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEMFILE);
}
#endif

TEST_F(DIOWINDOWSSTREAMTCPIPTest, CloseEndsAResolutionUnderWayInTheWorker) {
  // The only name server takes the query and never answers: alone it would hold the worker 5 s.
  dnstest::SOCKETUDP silent;
  DIODNSRESOLVED* resolver = DIODNSRESOLVED::GetInstance();
  resolver->DeleteAllDefaultDNSServers();
  resolver->DeleteAllDNSServers();
  const std::string server = "127.0.0.1:" + std::to_string(silent.port);
  ASSERT_TRUE(resolver->AddDNSServer(std::u16string(server.begin(), server.end()).c_str()));

  DIOSTREAMTCPIPCONFIG& config = NewConfig();
  Client(config, u"silent.test", 80);
  DIOWINDOWSSTREAMTCPIP* stream = Create(config);
  ASSERT_TRUE(stream->Open());
  dnstest::Bytes query;
  int from = 0;
  const bool asked = silent.Receive(query, from, 10000);  // the worker is resolving now
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(stream->Close());
  const auto took = std::chrono::steady_clock::now() - start;
  resolver->DeleteAllDNSServers();
  ASSERT_TRUE(asked);
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_TRUE(stream->IsDisconnected());
  EXPECT_EQ(stream->GetSocket(), INVALID_SOCKET);
}

// The host shows a refused connect as writable; the stream must not take it for a connection.
TEST_F(DIOWINDOWSSTREAMTCPIPTest, ARefusedConnectEndsDisconnectedNeverConnected) {
  int port = 0;
  {
    LISTENER gone;
    port = gone.port;
  }
  DIOSTREAMTCPIPCONFIG& config = NewConfig();
  Client(config, u"127.0.0.1", port);
  DIOWINDOWSSTREAMTCPIP* stream = Create(config);
  ASSERT_TRUE(stream->Open());
  EXPECT_FALSE(stream->WaitToConnected(5));
  EXPECT_TRUE(stream->IsDisconnected());
  EXPECT_EQ(Recorder(0)->Types(), (std::vector<XDWORD>{CONNECTING, DISCONNECTED}));
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
TEST_F(DIOWINDOWSSTREAMTCPIPTest, AReceiveFailureDuringTheExchangeDisconnects) {
  LISTENER listener;
  DIOSTREAMTCPIPCONFIG& config = NewConfig();
  Client(config, u"127.0.0.1", listener.port);
  DIOWINDOWSSTREAMTCPIP* stream = Create(config);
  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(listener.Accept());
  ASSERT_TRUE(stream->WaitToConnected(5));
  ASSERT_TRUE(testsupport::WaitFor([&] { return stream->GetCurrentState() == DIOWINDOWSSTREAMTCPIPSTATE_EXCHANGING; }));
  w32::FailNext("recv", WSAECONNRESET);
  ASSERT_TRUE(listener.Send("x"));
  EXPECT_TRUE(stream->WaitToDisconnected(5));
  EXPECT_EQ(Recorder(0)->Types(), (std::vector<XDWORD>{CONNECTING, CONNECTED, DISCONNECTED}));
}
#endif

TEST_F(DIOWINDOWSSTREAMTCPIPTest, AServerAcceptsOneClientAndExchanges) {
  const int port = testsupport::FreeTcpPort();
  ASSERT_GT(port, 0);
  DIOSTREAMTCPIPCONFIG& config = NewConfig();
  DIOWINDOWSSTREAMTCPIP* stream = OpenServer(config, port);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(config.GetCounterMultiServer(), 1);
  EXPECT_FALSE(stream->IsConnected());

  CLIENT client(port);
  ASSERT_TRUE(client.connected);
  ASSERT_TRUE(stream->WaitToConnected(5));
  XSTRING remote;
  stream->GetRemoteAddress()->GetXString(remote);
  EXPECT_EQ(std::u16string(remote.Get()), u"127.0.0.1");
  ASSERT_EQ(send(client.s, "ping", 4, 0), 4);
  ASSERT_TRUE(testsupport::WaitFor([&] { return stream->GetInXBuffer()->GetSize() >= 4; }));
  EXPECT_EQ(Content(stream->GetInXBuffer()), "ping");
  ASSERT_TRUE(stream->WriteStr("pong"));
  char buffer[8] = {};
  EXPECT_EQ(recv(client.s, buffer, sizeof(buffer), 0), 4);
  EXPECT_EQ(std::string(buffer, 4), "pong");
  EXPECT_EQ(Recorder(0)->Types(), (std::vector<XDWORD>{CONNECTED}));

  EXPECT_TRUE(stream->Close());
  EXPECT_EQ(config.GetHandleMultiServer(), -1);
  EXPECT_EQ(config.GetCounterMultiServer(), 0);
  EXPECT_TRUE(PortIsFree(port));
}

TEST_F(DIOWINDOWSSTREAMTCPIPTest, APortOutsideSixteenBitsIsRefusedNotCut) {
  const int port = testsupport::FreeTcpPort();
  ASSERT_GT(port, 0);
  struct CASE {
    int mode;
    int port;  // port + 65536 would be cut to the free port itself
  } cases[] = {{DIOSTREAMMODE_SERVER, port + 65536}, {DIOSTREAMMODE_SERVER, -1}, {DIOSTREAMMODE_CLIENT, port + 65536}};
  LISTENER listener;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.port);
    DIOSTREAMTCPIPCONFIG& config = NewConfig();
    config.SetMode(static_cast<XBYTE>(c.mode));
    if (c.mode == DIOSTREAMMODE_CLIENT) config.SetRemoteURL(u"127.0.0.1");
    config.SetRemotePort(c.mode == DIOSTREAMMODE_CLIENT ? listener.port + 65536 : c.port);
    DIOWINDOWSSTREAMTCPIP* stream = Create(config);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->Open());
    EXPECT_FALSE(stream->GetThread()->IsRunning());
    EXPECT_EQ(config.GetHandleMultiServer(), -1);
  }
  EXPECT_TRUE(PortIsFree(port));
}

TEST_F(DIOWINDOWSSTREAMTCPIPTest, ServerStreamsOfOneConfigurationShareOneListeningSocket) {
  const int port = testsupport::FreeTcpPort();
  DIOSTREAMTCPIPCONFIG& config = NewConfig();
  config.SetMode(DIOSTREAMMODE_SERVER);
  config.SetRemotePort(port);
  DIOWINDOWSSTREAMTCPIP* first = Create(config);
  DIOWINDOWSSTREAMTCPIP* second = Create(config);
  ASSERT_TRUE(first->Open());
  ASSERT_TRUE(second->Open());
  ASSERT_TRUE(testsupport::WaitFor([&] { return config.GetCounterMultiServer() == 2 && config.GetHandleMultiServer() != -1; }));
  const int handle = config.GetHandleMultiServer();

  // Two clients, one for each stream, whichever takes which.
  CLIENT one(port), two(port);
  ASSERT_TRUE(one.connected && two.connected);
  ASSERT_TRUE(first->WaitToConnected(5));
  ASSERT_TRUE(second->WaitToConnected(5));
  EXPECT_EQ(config.GetHandleMultiServer(), handle);

  // Closing the first keeps the socket for the second; closing the second closes it.
  EXPECT_TRUE(first->Close());
  EXPECT_EQ(config.GetCounterMultiServer(), 1);
  EXPECT_EQ(config.GetHandleMultiServer(), handle);
  EXPECT_FALSE(PortIsFree(port));
  EXPECT_TRUE(second->Close());
  EXPECT_EQ(config.GetCounterMultiServer(), 0);
  EXPECT_EQ(config.GetHandleMultiServer(), -1);
  EXPECT_TRUE(PortIsFree(port));

  // Opened again, a server makes a new listening socket.
  ASSERT_TRUE(first->Open());
  ASSERT_TRUE(testsupport::WaitFor([&] { return config.GetHandleMultiServer() != -1; }));
  CLIENT three(port);
  EXPECT_TRUE(three.connected);
  EXPECT_TRUE(first->WaitToConnected(5));
}

// The server that closed its connection first leaves it lingering on the port (TIME_WAIT);
// a server opened again at once must still take the port, and while it listens nobody else
// may bind it, not even with address reuse.
TEST_F(DIOWINDOWSSTREAMTCPIPTest, AServerReopenedOnItsPortRightAfterServingAClientStillOpens) {
  const int port = testsupport::FreeTcpPort();
  ASSERT_GT(port, 0);
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    DIOSTREAMTCPIPCONFIG& config = NewConfig();
    DIOWINDOWSSTREAMTCPIP* stream = OpenServer(config, port);
    ASSERT_NE(stream, nullptr);

    SOCKET other = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL on = TRUE;
    setsockopt(other, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
    SOCKADDR_IN any = Address("0.0.0.0", port);
    EXPECT_EQ(bind(other, reinterpret_cast<SOCKADDR*>(&any), sizeof(any)), SOCKET_ERROR);
    closesocket(other);

    CLIENT client(port);
    ASSERT_TRUE(client.connected);
    ASSERT_TRUE(stream->WaitToConnected(5));
    ASSERT_EQ(send(client.s, "hello", 5, 0), 5);
    ASSERT_TRUE(testsupport::WaitFor([&] { return stream->GetInXBuffer()->GetSize() >= 5; }));
    EXPECT_EQ(Recorder(round)->Types(), (std::vector<XDWORD>{CONNECTED}));
    EXPECT_TRUE(stream->Close());  // the server's side closes first
    char byte;
    EXPECT_EQ(recv(client.s, &byte, 1, 0), 0);
  }
}

TEST_F(DIOWINDOWSSTREAMTCPIPTest, AServerThatCannotListenSaysWhyAndLeavesNoSocket) {
  LISTENER holder;  // listens on the port already
  struct CASE {
    const char* name;
    const char* fault;
    DWORD error;
    int lasterror;
  };
  const CASE cases[] = {
      {"port in use", nullptr, 0, DIOSTREAMERROR_ADDRESSINUSE},
      // Windows' answer for a port another socket holds exclusively.
      {"bind refused", "bind", WSAEACCES, DIOSTREAMERROR_ADDRESSINUSE},
      {"bind in use", "bind", WSAEADDRINUSE, DIOSTREAMERROR_ADDRESSINUSE},
      {"listen", "listen", WSAENOBUFS, DIOSTREAMERROR_SOCKET},
      {"reuse", "setsockopt", WSAENOBUFS, DIOSTREAMERROR_SOCKET},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    DIOSTREAMTCPIPCONFIG& config = NewConfig();
    config.SetMode(DIOSTREAMMODE_SERVER);
    config.SetRemotePort(c.fault ? testsupport::FreeTcpPort() : holder.port);
#if !defined(NORVANE_W32_STANDIN)
    if (c.fault) continue;  // the stand-in's fault seam only
#endif
    DIOWINDOWSSTREAMTCPIP* stream = Create(config);
#if defined(NORVANE_W32_STANDIN)
    if (c.fault) w32::FailNext(c.fault, c.error);
#endif
    EXPECT_EQ(OpenToFailure(stream), c.lasterror);
    EXPECT_EQ(config.GetHandleMultiServer(), -1);
    EXPECT_TRUE(stream->Close());
    EXPECT_EQ(config.GetCounterMultiServer(), 0);
#if defined(NORVANE_W32_STANDIN)
    w32::ClearFaults();
#endif
  }
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
// A server stream that failed to make the listening socket must not keep it open for good
// once the streams that did make it are closed.
TEST_F(DIOWINDOWSSTREAMTCPIPTest, AFailedServerStreamDoesNotKeepTheListeningSocketOpen) {
  const int port = testsupport::FreeTcpPort();
  DIOSTREAMTCPIPCONFIG& config = NewConfig();
  config.SetMode(DIOSTREAMMODE_SERVER);
  config.SetRemotePort(port);
  DIOWINDOWSSTREAMTCPIP* failed = Create(config);
  w32::FailNext("socket", WSAEMFILE);
  EXPECT_EQ(OpenToFailure(failed), DIOSTREAMERROR_SOCKET);
  EXPECT_TRUE(failed->Close());  // while there is no listening socket yet
  EXPECT_EQ(config.GetCounterMultiServer(), 0);

  DIOWINDOWSSTREAMTCPIP* good = Create(config);
  ASSERT_TRUE(good->Open());
  ASSERT_TRUE(testsupport::WaitFor([&] { return config.GetHandleMultiServer() != -1; }));
  EXPECT_EQ(config.GetCounterMultiServer(), 1);
  EXPECT_TRUE(good->Close());
  EXPECT_EQ(config.GetHandleMultiServer(), -1);
  EXPECT_TRUE(PortIsFree(port));
}
#endif

TEST_F(DIOWINDOWSSTREAMTCPIPTest, DisconnectOfAServerWaitingForAClientEndsIt) {
  DIOSTREAMTCPIPCONFIG& config = NewConfig();
  config.SetMode(DIOSTREAMMODE_SERVER);
  config.SetRemotePort(testsupport::FreeTcpPort());
  DIOWINDOWSSTREAMTCPIP* stream = Create(config);
  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(testsupport::WaitFor([&] { return config.GetHandleMultiServer() != -1; }));
  EXPECT_TRUE(stream->Disconnect());
  EXPECT_TRUE(stream->IsDisconnected());
  EXPECT_TRUE(stream->Disconnect());  // at status 0: at once
  EXPECT_EQ(Recorder(0)->Types(), (std::vector<XDWORD>{DISCONNECTED}));
}

}  // namespace
