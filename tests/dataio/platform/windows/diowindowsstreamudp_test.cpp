// Tests of the Windows UDP stream on real sockets of 127.0.0.0/8: server and client, both modes, faults, events.
#include "diowindowsstreamudp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diofactory.h"
#include "diostreameventrecorder.h"
#include "diostreamudpconfig.h"
#include "diostreamxevent.h"
#include "diowindowsfactory.h"
#include "testsockets.h"
#include "testsupport.h"
#include "w32testplatform.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xobserver.h"
#include "xpublisher.h"
#include "xthread.h"
#include "xwindowsfactory.h"
#include "xwindowsmutex.h"

namespace {

using testsupport::Address;

/// A test's own socket on 127.0.0.1 with a port the system picked.
class PEER {
 public:
  PEER() : s(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {
    port = testsupport::BindLoopback(s);
  }
  ~PEER() { closesocket(s); }
  PEER(const PEER&) = delete;
  PEER& operator=(const PEER&) = delete;

  bool Send(const std::string& data, const char* ip, int to) {
    SOCKADDR_IN a = Address(ip, to);
    return sendto(s, data.data(), static_cast<int>(data.size()), 0, reinterpret_cast<SOCKADDR*>(&a), sizeof(a)) ==
           static_cast<int>(data.size());
  }

  /// The next datagram within 5 s (with its sender's port); false when none came.
  bool Receive(std::string* data, int* fromport = nullptr) {
    FD_SET reads;
    FD_ZERO(&reads);
    FD_SET(s, &reads);
    timeval wait = {5, 0};
    if (select(0, &reads, nullptr, nullptr, &wait) != 1) return false;
    std::vector<char> buffer(65536);
    SOCKADDR_IN from;
    int size = sizeof(from);
    int n = recvfrom(s, buffer.data(), static_cast<int>(buffer.size()), 0, reinterpret_cast<SOCKADDR*>(&from), &size);
    if (n < 0) return false;
    data->assign(buffer.data(), static_cast<size_t>(n));
    if (fromport) *fromport = ntohs(from.sin_port);
    return true;
  }

  SOCKET s;
  int port = 0;
};

using RECORDER = diotest::EVENTRECORDER;

const std::vector<XDWORD> CONNECTED = {DIOSTREAMXEVENTTYPE_CONNECTED};
const std::vector<XDWORD> UPANDDOWN = {DIOSTREAMXEVENTTYPE_CONNECTED, DIOSTREAMXEVENTTYPE_DISCONNECTED};

std::string Content(XBUFFER* buffer) {
  buffer->SetLocked(true);
  std::string text;
  if (!buffer->IsEmpty()) text.assign(reinterpret_cast<const char*>(buffer->Get()), buffer->GetSize());
  buffer->SetLocked(false);
  return text;
}

/// Sockets started, the Windows factory installed, and a server configuration on a free port
/// in byte-stream mode (as the monitor opens its input).
class DIOWINDOWSSTREAMUDPTest : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
    port = testsupport::FreeUdpPort();
    ASSERT_GT(port, 0);
    config.SetMode(DIOSTREAMMODE_SERVER);
    config.SetRemotePort(port);
    config.SetThreadWaitYield(1);
  }

  void TearDown() override {
    recorder.reset();
    if (stream) {
      stream->Disconnect();
      stream->Close();
      DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
    }
    DIOFACTORY::DelInstance();
#if defined(NORVANE_W32_STANDIN)
    w32::ClearFaults();
#endif
    WSACleanup();
  }

  /// Creates the stream for the configuration, with an event recorder on it.
  DIOWINDOWSSTREAMUDP* Create() {
    stream = static_cast<DIOWINDOWSSTREAMUDP*>(DIOFACTORY::GetInstance()->CreateStreamIO(&config));
    if (stream) recorder = std::make_unique<RECORDER>(stream);
    return stream;
  }

  /// Creates, opens and waits until the worker exchanges.
  bool OpenExchanging() {
    if (!stream && !Create()) return false;
    if (!stream->Open() || !stream->WaitToConnected(5)) return false;
    return testsupport::WaitFor([&] { return stream->GetCurrentState() == DIOWINDOWSSTREAMUDPSTATE_EXCHANGING; });
  }

  /// Ends, closes and deletes the stream with its recorder, for a case that makes another.
  void EndStream() {
    stream->Disconnect();
    stream->Close();
    DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
    stream = nullptr;
    recorder.reset();
  }

  bool WaitForInput(size_t size) {
    return testsupport::WaitFor([&] { return stream->GetInXBuffer()->GetSize() >= size; });
  }

  /// True when a socket of the test can take the port (the stream no longer holds it).
  bool PortIsFree() {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    SOCKADDR_IN a = Address("0.0.0.0", port);
    bool free = bind(s, reinterpret_cast<SOCKADDR*>(&a), sizeof(a)) == 0;
    closesocket(s);
    return free;
  }

  int port = 0;
  DIOSTREAMUDPCONFIG config;
  DIOWINDOWSSTREAMUDP* stream = nullptr;
  std::unique_ptr<RECORDER> recorder;
};

TEST_F(DIOWINDOWSSTREAMUDPTest, ServerHearsEveryLocalAddressAndAppendsPayloadsInArrivalOrder) {
  ASSERT_NE(Create(), nullptr);
  EXPECT_TRUE(stream->IsDisconnected());
  EXPECT_EQ(stream->GetType(), DIOSTREAMTYPE_UDP);
  EXPECT_EQ(stream->GetThread()->GetGroupID(), 7);
  EXPECT_EQ(std::u16string(stream->GetThread()->GetName().Get()), u"DIOWINDOWSSTREAMUDP::DIOWINDOWSSTREAMUDP");
  ASSERT_TRUE(OpenExchanging());
  EXPECT_TRUE(stream->IsConnected());

  PEER peer;
  ASSERT_TRUE(peer.Send("abc", "127.0.0.1", port));
  ASSERT_TRUE(WaitForInput(3));
  ASSERT_TRUE(peer.Send("defg", "127.0.0.7", port));
  ASSERT_TRUE(WaitForInput(7));
  EXPECT_EQ(Content(stream->GetInXBuffer()), "abcdefg");
  EXPECT_EQ(stream->GetNDatagrams(), 0u);

  EXPECT_TRUE(stream->Disconnect());
  EXPECT_TRUE(stream->IsDisconnected());
  EXPECT_EQ(recorder->Types(), UPANDDOWN);
  EXPECT_TRUE(stream->Disconnect());  // at status 0: at once
  EXPECT_EQ(recorder->Types(), UPANDDOWN);
}

TEST_F(DIOWINDOWSSTREAMUDPTest, ServerOnALocalIPHearsOnlyThatAddress) {
  if (testsupport::RunningUnderWine()) GTEST_SKIP() << "under Wine a socket bound to 127.0.0.7 also hears 127.0.0.1";
  ASSERT_TRUE(config.GetLocalIP()->Set("127.0.0.7"));
  ASSERT_TRUE(OpenExchanging());
  PEER peer;
  ASSERT_TRUE(peer.Send("elsewhere", "127.0.0.1", port));
  ASSERT_TRUE(peer.Send("here", "127.0.0.7", port));
  // One socket takes datagrams in their order: one heard from 127.0.0.1 would be ahead.
  ASSERT_TRUE(WaitForInput(4));
  EXPECT_EQ(Content(stream->GetInXBuffer()), "here");
}

TEST_F(DIOWINDOWSSTREAMUDPTest, ClientSendsTheOutputBufferInPiecesOf10240Bytes) {
  for (const char16_t* remote : {u"127.0.0.1", u"localhost"}) {
    SCOPED_TRACE(std::string(remote, remote + std::char_traits<char16_t>::length(remote)));
    PEER peer;
    DIOSTREAMUDPCONFIG client;
    client.SetMode(DIOSTREAMMODE_CLIENT);
    client.SetThreadWaitYield(1);
    ASSERT_TRUE(client.SetRemoteURL(remote));
    client.SetRemotePort(peer.port);
    DIOWINDOWSSTREAMUDP* c = static_cast<DIOWINDOWSSTREAMUDP*>(DIOFACTORY::GetInstance()->CreateStreamIO(&client));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->Open());
    ASSERT_TRUE(c->WaitToConnected(5));

    std::string out(25000, '\0');
    for (size_t i = 0; i < out.size(); i++) out[i] = static_cast<char>(i % 251);
    ASSERT_EQ(c->Write(reinterpret_cast<const XBYTE*>(out.data()), 25000), 25000u);
    EXPECT_TRUE(c->WaitToFlushOutXBuffer(5));

    std::string got;
    std::vector<size_t> sizes;
    for (int i = 0; i < 3; i++) {
      std::string piece;
      ASSERT_TRUE(peer.Receive(&piece)) << i;
      sizes.push_back(piece.size());
      got += piece;
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{10240, 10240, 4520}));
    EXPECT_EQ(got, out);

    c->Disconnect();
    c->Close();
    DIOFACTORY::GetInstance()->DeleteStreamIO(c);
  }
}

TEST_F(DIOWINDOWSSTREAMUDPTest, DatagramModeKeepsEachDatagramWithItsAddressInQueueOrder) {
  PEER peer;
  DIOSTREAMUDPCONFIG& client = config;
  client.SetMode(DIOSTREAMMODE_CLIENT);
  client.SetIsUsedDatagrams(true);
  ASSERT_TRUE(client.SetRemoteURL(u"127.0.0.1"));
  client.SetRemotePort(peer.port);
  ASSERT_TRUE(OpenExchanging());

  // Port 0 and no address: the configured remote. Two datagrams leave in queue order.
  ASSERT_TRUE(stream->AddDatagram(true, u"", 0, reinterpret_cast<const XBYTE*>("first"), 5));
  ASSERT_TRUE(stream->AddDatagram(true, u"127.0.0.1", static_cast<XWORD>(peer.port),
                                  reinterpret_cast<const XBYTE*>("second"), 6));
  std::string got;
  int clientport = 0;
  ASSERT_TRUE(peer.Receive(&got, &clientport));
  EXPECT_EQ(got, "first");
  ASSERT_TRUE(peer.Receive(&got));
  EXPECT_EQ(got, "second");
  EXPECT_TRUE(testsupport::WaitFor([&] { return stream->GetFirstDatagram(true) == -1; }));

  // The answer is queued whole with its sender; nothing reaches the input buffer.
  ASSERT_TRUE(peer.Send("answer", "127.0.0.1", clientport));
  ASSERT_TRUE(testsupport::WaitFor([&] { return stream->GetFirstDatagram(false) != -1; }));
  DIOSTREAMUDPDATAGRAM* in = stream->GetDatagram(stream->GetFirstDatagram(false));
  ASSERT_NE(in, nullptr);
  EXPECT_FALSE(in->IsToSend());
  EXPECT_EQ(std::u16string(in->GetAddress()->Get()), u"127.0.0.1");
  EXPECT_EQ(in->GetPort(), peer.port);
  EXPECT_EQ(in->GetData()->GetSize(), 6u);
  EXPECT_EQ(std::memcmp(in->GetData()->Get(), "answer", 6), 0);
  EXPECT_TRUE(stream->GetInXBuffer()->IsEmpty());
  EXPECT_TRUE(stream->IsConnected());
}

TEST_F(DIOWINDOWSSTREAMUDPTest, AnEmptyDatagramIsSkippedAndTheStreamStaysConnected) {
  for (bool datagrams : {false, true}) {
    SCOPED_TRACE(datagrams ? "datagram mode" : "byte-stream mode");
    config.SetIsUsedDatagrams(datagrams);
    ASSERT_TRUE(OpenExchanging());
    PEER peer;
    ASSERT_TRUE(peer.Send("", "127.0.0.1", port));
    ASSERT_TRUE(peer.Send("after", "127.0.0.1", port));
    if (datagrams) {
      // In their order: an empty datagram kept would be the first.
      ASSERT_TRUE(testsupport::WaitFor([&] { return stream->GetNDatagrams() >= 1; }));
      ASSERT_EQ(stream->GetNDatagrams(), 1u);
      EXPECT_EQ(stream->GetDatagram(0)->GetData()->GetSize(), 5u);
    } else {
      ASSERT_TRUE(WaitForInput(5));
      EXPECT_EQ(Content(stream->GetInXBuffer()), "after");
    }
    EXPECT_TRUE(stream->IsConnected());
    EXPECT_EQ(recorder->Types(), CONNECTED);
    EndStream();
  }
}

TEST_F(DIOWINDOWSSTREAMUDPTest, ADatagramLongerThanTheReceiveBufferIsDroppedWholeAndCounted) {
  ASSERT_TRUE(OpenExchanging());
  PEER peer;
  std::string exact(10240, 'e');
  std::string big(10241, 'b');
  ASSERT_TRUE(peer.Send(exact, "127.0.0.1", port));
  ASSERT_TRUE(peer.Send(big, "127.0.0.1", port));
  ASSERT_TRUE(peer.Send(std::string(30000, 'c'), "127.0.0.1", port));
  ASSERT_TRUE(peer.Send("next", "127.0.0.1", port));
  // "next" comes last: what else were kept of the others would be ahead of it.
  ASSERT_TRUE(WaitForInput(10244));
  EXPECT_EQ(Content(stream->GetInXBuffer()), exact + "next");
  EXPECT_EQ(stream->GetNOversizedDatagrams(), 2u);
  EXPECT_TRUE(stream->IsConnected());
  EXPECT_EQ(recorder->Types(), CONNECTED);
}

// A stream set to take longer datagrams (a DNS client's) takes the longest UDP can carry
// whole; the default above stays for every other stream.
TEST_F(DIOWINDOWSSTREAMUDPTest, AStreamSetToTakeLongDatagramsTakesThemWhole) {
  config.SetIsUsedDatagrams(true);
  config.SetMaxDatagramSize(DIOSTREAMUDPCONFIG_LARGESTDATAGRAMSIZE);
  ASSERT_TRUE(OpenExchanging());
  PEER peer;
  const std::string longest(65507, 'l');  // the most one IPv4 datagram holds
  ASSERT_TRUE(peer.Send(std::string(30000, 'c'), "127.0.0.1", port));
  ASSERT_TRUE(peer.Send(longest, "127.0.0.1", port));
  ASSERT_TRUE(testsupport::WaitFor([&] { return stream->GetNDatagrams() >= 2; }));
  EXPECT_EQ(stream->GetDatagram(0)->GetData()->GetSize(), 30000u);
  EXPECT_EQ(stream->GetDatagram(1)->GetData()->GetSize(), 65507u);
  EXPECT_EQ(stream->GetNOversizedDatagrams(), 0u);
  EXPECT_TRUE(stream->IsConnected());
}

// The worker is held in its first append (the input buffer locked by another thread) while
// a burst overflows the smallest receive queue the system grants; every datagram of the
// burst is then either in the input buffer or counted as dropped.
TEST_F(DIOWINDOWSSTREAMUDPTest, DatagramsTheSystemDroppedAreCounted) {
  config.SetSizeBufferSO(1);
  ASSERT_TRUE(OpenExchanging());
  EXPECT_EQ(stream->GetNDroppedDatagrams(), 0u);
  XBUFFER* input = stream->GetInXBuffer();
  std::atomic<bool> locked{false}, release{false};
  std::thread holder([&] {
    input->SetLocked(true);
    locked = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    input->SetLocked(false);
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return locked.load(); }));
  PEER peer;
  const std::string packet(57, 'p');
  ASSERT_TRUE(peer.Send(packet, "127.0.0.1", port));
  ASSERT_TRUE(testsupport::WaitFor([&] { return stream->GetThread()->IsInFunction(); }));
  const int BURST = 300;
  for (int i = 1; i < BURST; i++) ASSERT_TRUE(peer.Send(packet, "127.0.0.1", port));
  release = true;
  holder.join();
  // Markers after the burst, each sent once the one before has not come within a while: one
  // that finds the queue still full is dropped (and counted) as the burst's were. A marker is
  // three bytes, 'e' and its number; nothing arrives after the last one sent, so once it is
  // in the buffer every datagram sent is either there or lost.
  int sent = 0;
  auto marker = [](int n) { return "e" + std::to_string(10 + n); };
  auto ends_with_last = [&] {
    const std::string text = Content(input);
    return text.size() >= 3 && text.compare(text.size() - 3, 3, marker(sent)) == 0;
  };
  while (sent < 50) {
    ++sent;
    ASSERT_TRUE(peer.Send(marker(sent), "127.0.0.1", port));
    if (testsupport::WaitFor(ends_with_last, 200)) break;
  }
  ASSERT_TRUE(testsupport::WaitFor(ends_with_last)) << sent << " markers sent";
  const std::string text = Content(input);
  XDWORD arrived = 0;
  while (text.size() >= 3 * (arrived + 1) && text[text.size() - 3 * (arrived + 1)] == 'e') arrived++;
  ASSERT_EQ((text.size() - 3 * arrived) % 57, 0u);
  const XDWORD taken = static_cast<XDWORD>((text.size() - 3 * arrived) / 57);
  EXPECT_LT(taken, static_cast<XDWORD>(BURST));
#if defined(NORVANE_W32_STANDIN)
  // The count comes with the datagrams taken after the loss, and the worker reads it after it
  // has kept them: it is waited for, as the last thing the worker does with them.
  const XDWORD lost = static_cast<XDWORD>(BURST) + static_cast<XDWORD>(sent) - arrived - taken;
  EXPECT_TRUE(testsupport::WaitFor([&] { return stream->GetNDroppedDatagrams() == lost; }))
      << stream->GetNDroppedDatagrams() << " counted, " << lost << " lost";
  EXPECT_GT(stream->GetNDroppedDatagrams(), 0u);
#else
  EXPECT_EQ(stream->GetNDroppedDatagrams(), 0u);  // Windows Sockets keeps no such count
#endif
  EXPECT_TRUE(stream->IsConnected());

  // A new Open starts from 0 again.
  stream->Disconnect();
  ASSERT_TRUE(stream->Close());
  ASSERT_TRUE(OpenExchanging());
  EXPECT_EQ(stream->GetNDroppedDatagrams(), 0u);
}

// The worker sleeps a second between its cycles, so what one cycle takes can be seen: a
// burst that waits in the socket arrives whole in the next cycle, in arrival order, with its
// boundaries and senders (datagram mode), an empty and an oversized datagram among it left out.
TEST_F(DIOWINDOWSSTREAMUDPTest, OneCycleTakesEveryDatagramThatIsWaiting) {
  const size_t SIZES[] = {10240, 1, 3000, 57, 10241, 0, 700, 57};
  const int BURST = 48;
  for (bool datagrams : {false, true}) {
    SCOPED_TRACE(datagrams ? "datagram mode" : "byte-stream mode");
    config.SetIsUsedDatagrams(datagrams);
    config.SetSizeBufferSO(4000000);
    ASSERT_TRUE(OpenExchanging());
    stream->GetThread()->SetWaitYield(1000);
    PEER first, second;
    // A datagram the worker has taken: once its cycle is over, the next one is a second away.
    ASSERT_TRUE(first.Send("sync", "127.0.0.1", port));
    if (datagrams) {
      ASSERT_TRUE(testsupport::WaitFor([&] { return stream->GetNDatagrams() == 1; }));
      ASSERT_TRUE(stream->DeleteDatagram(0));
    } else {
      ASSERT_TRUE(WaitForInput(4));
      stream->GetInXBuffer()->Empty();
    }
    // The burst goes once that cycle is over: sent while it still reads, its first datagrams
    // would be taken by it.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !stream->GetThread()->IsInFunction(); }));

    std::string expected;
    std::vector<std::pair<std::string, int>> sent;
    for (int i = 0; i < BURST; i++) {
      std::string payload(SIZES[i % 8], static_cast<char>('a' + i % 26));
      if (!payload.empty()) payload[0] = static_cast<char>(i);
      PEER& from = i % 2 ? second : first;
      ASSERT_TRUE(from.Send(payload, "127.0.0.1", port)) << i;
      if (payload.empty() || payload.size() > DIOSTREAMUDP_MAXDATAGRAMSIZE) continue;
      expected += payload;
      sent.emplace_back(payload, from.port);
    }

    // The round that took the first of the burst has taken all of it once the worker is seen
    // out of its function: the next round is a second away.
    if (datagrams) {
      ASSERT_TRUE(testsupport::WaitFor([&] { return stream->GetNDatagrams() > 0; }));
    } else {
      ASSERT_TRUE(WaitForInput(1));
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return !stream->GetThread()->IsInFunction(); }));
    if (datagrams) {
      ASSERT_EQ(stream->GetNDatagrams(), sent.size());
      for (size_t i = 0; i < sent.size(); i++) {
        DIOSTREAMUDPDATAGRAM* got = stream->GetDatagram(static_cast<int>(i));
        ASSERT_NE(got, nullptr);
        EXPECT_FALSE(got->IsToSend());
        EXPECT_EQ(got->GetPort(), sent[i].second) << i;
        EXPECT_EQ(Content(got->GetData()), sent[i].first) << i;
      }
    } else {
      ASSERT_EQ(stream->GetInXBuffer()->GetSize(), expected.size());
      EXPECT_EQ(Content(stream->GetInXBuffer()), expected);
    }
    EXPECT_EQ(stream->GetNOversizedDatagrams(), static_cast<XDWORD>(BURST / 8));
    EXPECT_EQ(stream->GetNDroppedDatagrams(), 0u);
    EXPECT_TRUE(stream->IsConnected());
    stream->GetThread()->SetWaitYield(1);
    stream->Disconnect();
    stream->Close();
    DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
    stream = nullptr;
    recorder.reset();
  }
}

// An idle worker waits longer for its socket; what a caller asks for still wakes it. Each
// round: the stream has been idle for a while, then a Write (byte-stream mode) or a queued
// datagram (datagram mode) must reach the peer, and a Disconnect must end the stream.
TEST_F(DIOWINDOWSSTREAMUDPTest, AnIdleWorkerStillSendsAndDisconnectsWhenAsked) {
  for (bool datagrams : {false, true}) {
    SCOPED_TRACE(datagrams ? "datagram mode" : "byte-stream mode");
    PEER peer;
    config.SetMode(DIOSTREAMMODE_CLIENT);
    config.SetIsUsedDatagrams(datagrams);
    ASSERT_TRUE(config.SetRemoteURL(u"127.0.0.1"));
    config.SetRemotePort(peer.port);
    config.SetThreadWaitYield(0);  // as the monitor runs it
    ASSERT_TRUE(OpenExchanging());
    for (int round = 0; round < 20; round++) {
      if (round % 5 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::string text = "write" + std::to_string(round);
      if (datagrams) {
        ASSERT_TRUE(stream->AddDatagram(true, u"", 0, reinterpret_cast<const XBYTE*>(text.data()),
                                        static_cast<XDWORD>(text.size())));
      } else {
        ASSERT_EQ(stream->Write(reinterpret_cast<const XBYTE*>(text.data()), static_cast<XDWORD>(text.size())),
                  text.size());
      }
      std::string got;
      ASSERT_TRUE(peer.Receive(&got)) << round;
      EXPECT_EQ(got, text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::atomic<bool> done{false};
    std::thread disconnecter([&] {
      stream->Disconnect();
      done = true;
    });
    EXPECT_TRUE(testsupport::WaitFor([&] { return done.load(); }, 5000));
    disconnecter.join();
    EXPECT_TRUE(stream->IsDisconnected());
    EXPECT_EQ(recorder->Types(), UPANDDOWN);
    stream->Close();
    DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
    stream = nullptr;
    recorder.reset();
  }
}

TEST_F(DIOWINDOWSSTREAMUDPTest, APortOutsideSixteenBitsIsRefusedNotCut) {
  // port + 65536 would be cut to the free port itself; -1 to 65535.
  for (int wrong : {port + 65536, -1, 65536}) {
    SCOPED_TRACE(wrong);
    config.SetRemotePort(wrong);
    if (!stream) {
      ASSERT_NE(Create(), nullptr);
    }
    EXPECT_FALSE(stream->Open());
    EXPECT_TRUE(stream->IsDisconnected());
    EXPECT_TRUE(PortIsFree());
    EXPECT_EQ(stream->GetThread()->IsRunning(), false);
  }
  // The same stream opens once the port is one.
  config.SetRemotePort(port);
  ASSERT_TRUE(OpenExchanging());
  EXPECT_FALSE(PortIsFree());
}

// A server needs a port that senders know: port 0 (a fresh configuration's, or an endpoint
// without one) does not open, where a client's port 0 still does.
TEST_F(DIOWINDOWSSTREAMUDPTest, AServerOnPortZeroDoesNotOpen) {
  struct CASE {
    const char16_t* endpoint;  // null: the port is set to 0 directly
  };
  const CASE cases[] = {{nullptr}, {u"127.0.0.1"}, {u"127.0.0.1:0"}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.endpoint ? "endpoint" : "SetRemotePort(0)");
    DIOSTREAMUDPCONFIG fresh;
    fresh.SetMode(DIOSTREAMMODE_SERVER);
    if (c.endpoint) {
      ASSERT_TRUE(fresh.SetRemoteURL(c.endpoint));
    }
    EXPECT_EQ(fresh.GetRemotePort(), 0);
    DIOSTREAM* server = DIOFACTORY::GetInstance()->CreateStreamIO(&fresh);
    ASSERT_NE(server, nullptr);
    EXPECT_FALSE(server->Open());
    EXPECT_TRUE(server->IsDisconnected());
    EXPECT_FALSE(static_cast<DIOWINDOWSSTREAMUDP*>(server)->GetThread()->IsRunning());
    server->Close();
    DIOFACTORY::GetInstance()->DeleteStreamIO(server);
  }

  // A client on port 0 opens as before (its datagrams name their port).
  config.SetMode(DIOSTREAMMODE_CLIENT);
  config.SetRemotePort(0);
  ASSERT_TRUE(OpenExchanging());
  stream->Disconnect();
  stream->Close();

  // The server opens once its port is one.
  config.SetMode(DIOSTREAMMODE_SERVER);
  config.SetRemotePort(port);
  ASSERT_TRUE(OpenExchanging());
  EXPECT_FALSE(PortIsFree());
}

TEST_F(DIOWINDOWSSTREAMUDPTest, OpensCloseAndReopensOnTheSamePort) {
  PEER peer;
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(OpenExchanging());
    EXPECT_FALSE(PortIsFree());
    std::string text = "round" + std::to_string(round);
    ASSERT_TRUE(peer.Send(text, "127.0.0.1", port));
    ASSERT_TRUE(WaitForInput(text.size()));
    EXPECT_EQ(Content(stream->GetInXBuffer()), text);  // Open emptied what came before
    if (round != 1) stream->Disconnect();  // the second round closes without disconnecting
    EXPECT_TRUE(stream->Close());
    EXPECT_TRUE(PortIsFree());
  }
  std::vector<XDWORD> expected;
  for (int round = 0; round < 3; round++) {
    expected.push_back(DIOSTREAMXEVENTTYPE_CONNECTED);
    if (round != 1) expected.push_back(DIOSTREAMXEVENTTYPE_DISCONNECTED);
  }
  EXPECT_EQ(recorder->Types(), expected);
}

TEST_F(DIOWINDOWSSTREAMUDPTest, DeletingWithoutCloseStillFreesThePort) {
  ASSERT_TRUE(OpenExchanging());
  stream->Disconnect();
  recorder.reset();
  DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
  stream = nullptr;
  EXPECT_TRUE(PortIsFree());
}

TEST_F(DIOWINDOWSSTREAMUDPTest, ReadinessOfAClientHoldingAnUnreadDatagram) {
  ASSERT_NE(Create(), nullptr);
  PEER holder, sender;
  ASSERT_TRUE(sender.Send("unread", "127.0.0.1", holder.port));
  FD_SET reads;
  FD_ZERO(&reads);
  FD_SET(holder.s, &reads);
  timeval wait = {5, 0};
  ASSERT_EQ(select(0, &reads, nullptr, nullptr, &wait), 1);
  PEER empty;

  struct CASE {
    XBYTE mode;
    SOCKET socket;
    int ready;
  };
  const CASE cases[] = {
      {DIOSTREAMMODE_CLIENT, holder.s, 0},  // readable: not ready, the status stays connecting
      {DIOSTREAMMODE_CLIENT, empty.s, 1},
      {DIOSTREAMMODE_SERVER, holder.s, 1},
      {DIOSTREAMMODE_SERVER, empty.s, 1},
      {DIOSTREAMMODE_CLIENT, INVALID_SOCKET, -1},
  };
  for (const CASE& c : cases) {
    config.SetMode(c.mode);
    EXPECT_EQ(stream->IsReadyConnect(c.socket), c.ready) << int(c.mode) << " " << c.socket;
  }
}

// The stand-in's fault seam drives these two.
#if defined(NORVANE_W32_STANDIN)
TEST_F(DIOWINDOWSSTREAMUDPTest, ASocketFailureDisconnectsForGood) {
  struct CASE {
    const char* operation;
    bool connectsfirst;
  };
  const CASE cases[] = {
      {"socket", false}, {"bind", false}, {"ioctlsocket", false}, {"select", false}, {"recvfrom", true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.operation);
    ASSERT_NE(Create(), nullptr);
    PEER peer;
    if (c.connectsfirst) {
      ASSERT_TRUE(OpenExchanging());
      w32::FailNext(c.operation, WSAENETDOWN);
      ASSERT_TRUE(peer.Send("x", "127.0.0.1", port));
    } else {
      w32::FailNext(c.operation, WSAENETDOWN);
      ASSERT_TRUE(stream->Open());
    }
    EXPECT_TRUE(stream->WaitToDisconnected(5));
    EXPECT_TRUE(testsupport::WaitFor([&] { return !stream->GetThread()->IsRunning(); }));
    std::vector<XDWORD> expected = c.connectsfirst ? UPANDDOWN : std::vector<XDWORD>{DIOSTREAMXEVENTTYPE_DISCONNECTED};
    EXPECT_EQ(recorder->Types(), expected);
    // It does not come back by itself.
    ASSERT_TRUE(peer.Send("y", "127.0.0.1", port));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(stream->IsDisconnected());

    stream->Close();
    recorder.reset();
    DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
    stream = nullptr;
    w32::ClearFaults();
  }
}

// Windows reports an ICMP port-unreachable drawn by an earlier send (or a time-to-live that
// ran out) as the next recvfrom's error: the socket itself is fine and the next datagram comes.
TEST_F(DIOWINDOWSSTREAMUDPTest, AResetReportedByRecvfromIsNoDatagramAndTheStreamStaysConnected) {
  const DWORD errors[] = {WSAECONNRESET, WSAENETRESET};
  for (XBYTE mode : {DIOSTREAMMODE_SERVER, DIOSTREAMMODE_CLIENT}) {
    for (DWORD error : errors) {
      SCOPED_TRACE(testing::Message() << "mode " << int(mode) << ", error " << error);
      PEER peer;
      config.SetMode(mode);
      if (mode == DIOSTREAMMODE_CLIENT) {
        ASSERT_TRUE(config.SetRemoteURL(u"127.0.0.1"));
        config.SetRemotePort(peer.port);
      }
      ASSERT_TRUE(OpenExchanging());
      int to = port;
      if (mode == DIOSTREAMMODE_CLIENT) {
        // The client's port is the one its first datagram came from.
        ASSERT_EQ(stream->Write(reinterpret_cast<const XBYTE*>("q"), 1), 1u);
        std::string query;
        ASSERT_TRUE(peer.Receive(&query, &to));
      }
      w32::FailNext("recvfrom", error);
      ASSERT_TRUE(peer.Send("after", "127.0.0.1", to));
      ASSERT_TRUE(WaitForInput(5));
      EXPECT_EQ(Content(stream->GetInXBuffer()), "after");
      EXPECT_TRUE(stream->IsConnected());
      EXPECT_EQ(recorder->Types(), CONNECTED);
      EndStream();
      w32::ClearFaults();
    }
  }
}

#endif

TEST_F(DIOWINDOWSSTREAMUDPTest, ABoundPortMakesTheServerFail) {
  SOCKET holder = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKADDR_IN a = Address("127.0.0.1", port);
  ASSERT_EQ(bind(holder, reinterpret_cast<SOCKADDR*>(&a), sizeof(a)), 0);
  ASSERT_NE(Create(), nullptr);
  ASSERT_TRUE(stream->Open());
  EXPECT_TRUE(stream->WaitToDisconnected(5));
  EXPECT_FALSE(stream->WaitToConnected(1));
  closesocket(holder);
}

/// A mutex of the Windows kind that counts the threads waiting to lock it, so that a test
/// sees a worker stop at a lock the test holds.
class WATCHEDMUTEX : public XMUTEX {
 public:
  WATCHEDMUTEX() : mutex(new XWINDOWSMUTEX()) {}
  ~WATCHEDMUTEX() override { delete mutex; }
  bool Lock() override {
    waiting++;
    bool ok = mutex->Lock();
    waiting--;
    if (ok) lastlocked = this;
    return ok;
  }
  bool UnLock() override { return mutex->UnLock(); }
  int Waiting() const { return waiting.load(); }

  /// The last mutex of this kind the calling thread locked.
  static thread_local WATCHEDMUTEX* lastlocked;

 private:
  XMUTEX* mutex;
  std::atomic<int> waiting{0};
};
thread_local WATCHEDMUTEX* WATCHEDMUTEX::lastlocked = nullptr;

/// The Windows factory, whose mutexes are WATCHEDMUTEX; installed over the running one for
/// its life.
class WATCHINGFACTORY : public XWINDOWSFACTORY {
 public:
  WATCHINGFACTORY() : previous(XFACTORY::GetInstance()) { XFACTORY::SetInstance(this); }
  ~WATCHINGFACTORY() override { XFACTORY::SetInstance(previous); }
  XMUTEX* CreateMutex() override { return new WATCHEDMUTEX(); }
  bool DeleteMutex(XMUTEX* mutex) override {
    delete mutex;
    return true;
  }
  WATCHINGFACTORY(const WATCHINGFACTORY&) = delete;
  WATCHINGFACTORY& operator=(const WATCHINGFACTORY&) = delete;

 private:
  XFACTORY* previous;
};

// Close must not release the socket under a worker that End gave up on after 10 s. The
// worker is held inside a cycle by keeping the input buffer locked from another thread
// while a datagram arrives.
// End gives up after its time-out (here 100 ms instead of 10 s); Close still waits.
TEST_F(DIOWINDOWSSTREAMUDPTest, CloseWaitsForAWorkerThatOutlivedEnd) {
  WATCHINGFACTORY factory;  // the stream's buffers take their mutexes from it
  ASSERT_TRUE(OpenExchanging());
  stream->GetThread()->SetEndTimeOut(100);
  XBUFFER* input = stream->GetInXBuffer();
  std::atomic<WATCHEDMUTEX*> inputmutex{nullptr};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    input->SetLocked(true);
    inputmutex = WATCHEDMUTEX::lastlocked;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    input->SetLocked(false);
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return inputmutex.load() != nullptr; }));
  PEER peer;
  ASSERT_TRUE(peer.Send("held", "127.0.0.1", port));
  // The worker took the datagram and waits to append it: it cannot end before the holder
  // lets go.
  const bool waits = testsupport::WaitFor([&] { return inputmutex.load()->Waiting() > 0; });

  std::atomic<bool> closed{false};
  std::thread closer([&] {
    if (waits) stream->Close();
    closed = true;
  });
  // Long past End's time-out: a Close that did not wait for the worker would be back.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(waits);
  EXPECT_FALSE(closed.load());
  EXPECT_FALSE(PortIsFree());  // the worker's socket is still open

  release = true;
  holder.join();
  EXPECT_TRUE(testsupport::WaitFor([&] { return closed.load(); }));
  closer.join();
  EXPECT_TRUE(PortIsFree());
  EXPECT_EQ(Content(input), "held");
  EndStream();  // while the factory that made its mutexes is installed
}

}  // namespace
