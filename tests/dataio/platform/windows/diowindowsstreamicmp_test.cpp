// Tests of the Windows ICMP stream on real raw sockets of 127.0.0.0/8: client and server, statuses, events, faults.
#include "diowindowsstreamicmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diofactory.h"
#include "dioicmptestsupport.h"
#include "diostreameventrecorder.h"
#include "diostreamicmpconfig.h"
#include "diostreamxevent.h"
#include "diourl.h"
#include "diowindowsfactory.h"
#include "testsupport.h"
#include "w32testplatform.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xobserver.h"
#include "xpublisher.h"
#include "xthread.h"
#include "xtimer.h"

namespace {

using icmptest::Bytes;

/// Records the connected and disconnected events of the stream, in order.
class RECORDER : public diotest::EVENTRECORDER {
 public:
  explicit RECORDER(DIOSTREAM* stream)
      : EVENTRECORDER(stream, {DIOSTREAMXEVENTTYPE_CONNECTED, DIOSTREAMXEVENTTYPE_DISCONNECTED}) {}
};

const std::vector<XDWORD> UPANDDOWN = {DIOSTREAMXEVENTTYPE_CONNECTED, DIOSTREAMXEVENTTYPE_DISCONNECTED};

/// Sockets started, the Windows factory installed, a client configuration for 127.0.0.1.
class DIOWINDOWSSTREAMICMPTest : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    started = true;
    if (!icmptest::Granted()) GTEST_SKIP() << ICMPTEST_SKIPMESSAGE;
    ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
    config.SetMode(DIOSTREAMMODE_CLIENT);
    config.GetRemoteURL()->Set(u"127.0.0.1");
  }

  void TearDown() override {
    recorder.reset();
    if (stream) {
      stream->Disconnect();
      stream->Close();
      DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
    }
    if (DIOFACTORY::GetIsInstanced()) DIOFACTORY::DelInstance();
#if defined(NORVANE_W32_STANDIN)
    w32::ClearFaults();
#endif
    if (started) WSACleanup();
  }

  DIOWINDOWSSTREAMICMP* Create() {
    stream = static_cast<DIOWINDOWSSTREAMICMP*>(DIOFACTORY::GetInstance()->CreateStreamIO(&config));
    if (stream) recorder = std::make_unique<RECORDER>(stream);
    return stream;
  }

  bool OpenExchanging() {
    if (!stream && !Create()) return false;
    if (!stream->Open() || !stream->WaitToConnected(5)) return false;
    return testsupport::WaitFor([&] { return stream->GetCurrentState() == DIOWINDOWSSTREAMICMPSTATE_EXCHANGING; });
  }

  /// The next received packet of `type` carrying `token`, with its sender; others are
  /// taken and passed over (the host's other ICMP traffic reaches a raw socket too).
  bool Next(uint8_t type, const Bytes& token, Bytes* packet, std::string* sender, int milliseconds = 3000) {
    return testsupport::WaitFor(
        [&] {
          XSTRING address;
          XBUFFER data;
          while (stream->ReadDatagram(&address, &data)) {
            Bytes bytes(data.Get(), data.Get() + data.GetSize());
            if (!icmptest::Carries(bytes, type, token)) continue;
            *packet = bytes;
            char* ascii = nullptr;
            address.CreateOEM(ascii);
            *sender = ascii;
            delete[] ascii;
            return true;
          }
          return false;
        },
        milliseconds);
  }

  /// True when, for each token, a received packet of `type` carrying it is in the list; the
  /// packets are looked at where they are and stay there (only the test takes them out).
  bool QueuedCarry(uint8_t type, const std::vector<Bytes>& tokens) {
    std::vector<bool> seen(tokens.size(), false);
    for (int index = 0; DIOSTREAMICMPDATAGRAM* datagram = stream->GetDatagram(index); index++) {
      XBUFFER* data = datagram->GetData();
      if (datagram->IsToSend() || !data || data->IsEmpty()) continue;
      Bytes bytes(data->Get(), data->Get() + data->GetSize());
      for (size_t i = 0; i < tokens.size(); i++) {
        if (!seen[i] && icmptest::Carries(bytes, type, tokens[i])) seen[i] = true;
      }
    }
    return std::find(seen.begin(), seen.end(), false) == seen.end();
  }

  bool started = false;
  DIOSTREAMICMPCONFIG config;
  DIOWINDOWSSTREAMICMP* stream = nullptr;
  std::unique_ptr<RECORDER> recorder;
};

}  // namespace

TEST_F(DIOWINDOWSSTREAMICMPTest, AClientEchoesThroughTheRemoteAddressAndKeepsEachPacketWithItsSender) {
  ASSERT_NE(Create(), nullptr);
  EXPECT_EQ(stream->GetType(), DIOSTREAMTYPE_ICMP);
  EXPECT_EQ(stream->GetConfig(), &config);
  EXPECT_TRUE(stream->IsDisconnected());
  EXPECT_EQ(stream->GetThread()->GetGroupID(), 12);
  EXPECT_EQ(std::u16string(stream->GetThread()->GetName().Get()), u"DIOWINDOWSSTREAMICMP::DIOWINDOWSSTREAMICMP");
  EXPECT_EQ(stream->GetThread()->GetWaitYield(), 10u);  // the thread's own default
  ASSERT_TRUE(OpenExchanging());
  EXPECT_EQ(std::u16string(stream->GetRemoteAddress().Get()), u"127.0.0.1");

  Bytes token;
  Bytes request = icmptest::Message(8, 1, &token);
  ASSERT_EQ(stream->Write(request.data(), static_cast<XDWORD>(request.size())), request.size());
  EXPECT_TRUE(stream->WaitToFlushOutXBuffer(3));
  EXPECT_EQ(stream->GetFirstDatagram(true), -1);

  Bytes reply;
  std::string sender;
  ASSERT_TRUE(Next(0, token, &reply, &sender));
  EXPECT_EQ(sender, "127.0.0.1");
  ASSERT_EQ(reply.size(), 20 + request.size());  // the IPv4 header comes with it
  EXPECT_EQ(reply[0], 0x45);
  EXPECT_EQ(icmptest::Checksum(&reply[20], request.size()), 0);
  EXPECT_GE(stream->GetInXBuffer()->GetSize(), reply.size());  // the bytes are in the input buffer too

  // A packet to its own address goes there, not to the remote.
  XSTRING other(u"127.0.0.9");
  request = icmptest::Message(8, 2, &token);
  ASSERT_TRUE(stream->WriteDatagram(&other, request.data(), static_cast<XDWORD>(request.size())));
  ASSERT_TRUE(Next(0, token, &reply, &sender));
  EXPECT_EQ(sender, "127.0.0.9");

  EXPECT_TRUE(stream->Disconnect());
  EXPECT_TRUE(stream->IsDisconnected());
  EXPECT_EQ(recorder->Types(), UPANDDOWN);
  EXPECT_TRUE(stream->Close());
  EXPECT_TRUE(stream->IsDisconnected());
}

TEST_F(DIOWINDOWSSTREAMICMPTest, AServerOnALocalIPHearsPacketsToThatAddress) {
  config.SetMode(DIOSTREAMMODE_SERVER);
  config.GetRemoteURL()->Empty();
  ASSERT_TRUE(config.GetLocalIP()->Set("127.0.0.5"));
  ASSERT_TRUE(OpenExchanging());
  EXPECT_TRUE(stream->GetRemoteAddress().IsEmpty());

  icmptest::PEER peer;
  ASSERT_NE(peer.s, INVALID_SOCKET);
  Bytes token;
  ASSERT_TRUE(peer.Send(icmptest::Message(8, 3, &token), "127.0.0.5"));
  Bytes packet;
  std::string sender;
  ASSERT_TRUE(Next(8, token, &packet, &sender));  // the request itself reached it
  EXPECT_TRUE(stream->IsConnected());
}

TEST_F(DIOWINDOWSSTREAMICMPTest, OtherIcmpTrafficWhileConnectingDoesNotKeepAClientFromConnecting) {
  // A raw socket is offered every ICMP packet of the host; a client that held one would
  // never pass its readiness test (writable and not readable).
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    icmptest::PEER peer;
    Bytes token;
    while (!stop) {
      peer.Send(icmptest::Message(8, 4, &token), "127.0.0.1");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  bool connected = OpenExchanging();
  stop = true;
  flood.join();
  EXPECT_TRUE(connected);
}

TEST_F(DIOWINDOWSSTREAMICMPTest, APacketLongerThanTheBufferIsDroppedAndTheStreamGoesOn) {
  ASSERT_TRUE(OpenExchanging());
  Bytes bigtoken, token;
  Bytes big = icmptest::Message(8, 5, &bigtoken, DIOSTREAMICMP_MAXPACKETSIZE);  // its reply is longer
  ASSERT_EQ(stream->Write(big.data(), static_cast<XDWORD>(big.size())), big.size());
  ASSERT_TRUE(stream->WaitToFlushOutXBuffer(3));
  Bytes small = icmptest::Message(8, 6, &token);
  ASSERT_EQ(stream->Write(small.data(), static_cast<XDWORD>(small.size())), small.size());

  Bytes reply;
  std::string sender;
  ASSERT_TRUE(Next(0, token, &reply, &sender));
  EXPECT_TRUE(stream->IsConnected());
  EXPECT_FALSE(Next(0, bigtoken, &reply, &sender, 100));
}

TEST_F(DIOWINDOWSSTREAMICMPTest, FailuresEndTheStreamForGood) {
  struct CASE {
    const char* what;
    const char* operation;  ///< the operation made to fail, or null
    bool connectsfirst;
    bool noremote;
  };
  const CASE cases[] = {
      {"socket refused", "socket", false, false},
      {"bind refused", "bind", false, false},
      {"non-blocking mode refused", "ioctlsocket", false, false},
      {"select fails", "select", false, false},
      {"receive fails", "recvfrom", true, false},
      {"send fails", "sendto", true, false},
      {"a packet with nowhere to go", nullptr, true, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
#if !defined(NORVANE_W32_STANDIN)
    if (c.operation) continue;  // the stand-in's fault seam only
#endif
    if (c.noremote) config.GetRemoteURL()->Empty();
    config.GetLocalIP()->Set("127.0.0.1");  // so that bind is called
    ASSERT_NE(Create(), nullptr);
    Bytes token;
    Bytes request = icmptest::Message(8, 7, &token);
    if (c.connectsfirst) {
      ASSERT_TRUE(OpenExchanging());
#if defined(NORVANE_W32_STANDIN)
      if (c.operation) w32::FailNext(c.operation, WSAENETDOWN);
#endif
      ASSERT_EQ(stream->Write(request.data(), static_cast<XDWORD>(request.size())), request.size());
    } else {
#if defined(NORVANE_W32_STANDIN)
      w32::FailNext(c.operation, WSAEACCES);
#endif
      ASSERT_TRUE(stream->Open());
      EXPECT_FALSE(stream->WaitToConnected(5));
    }
    EXPECT_TRUE(stream->WaitToDisconnected(5));
    EXPECT_TRUE(testsupport::WaitFor([&] { return !stream->GetThread()->IsRunning(); }));
    std::vector<XDWORD> expected = c.connectsfirst ? UPANDDOWN : std::vector<XDWORD>{DIOSTREAMXEVENTTYPE_DISCONNECTED};
    EXPECT_EQ(recorder->Types(), expected);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(stream->IsDisconnected());

    EXPECT_TRUE(stream->Close());
    recorder.reset();
    DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
    stream = nullptr;
#if defined(NORVANE_W32_STANDIN)
    w32::ClearFaults();
#endif
    config.GetRemoteURL()->Set(u"127.0.0.1");
  }
}

TEST_F(DIOWINDOWSSTREAMICMPTest, ReopensAfterCloseAndRefusesToOpenWithoutAConfiguration) {
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(OpenExchanging());
    Bytes token;
    Bytes request = icmptest::Message(8, static_cast<uint16_t>(10 + round), &token);
    ASSERT_EQ(stream->Write(request.data(), static_cast<XDWORD>(request.size())), request.size());
    Bytes reply;
    std::string sender;
    ASSERT_TRUE(Next(0, token, &reply, &sender));
    EXPECT_TRUE(stream->Disconnect());
    EXPECT_TRUE(stream->Close());
  }

  DIOWINDOWSSTREAMICMP bare;
  EXPECT_TRUE(bare.IsDisconnected());
  EXPECT_FALSE(bare.Open());
  EXPECT_TRUE(bare.IsDisconnected());
  EXPECT_EQ(bare.IsReadyConnect(INVALID_SOCKET), -1);
  EXPECT_TRUE(bare.Disconnect());
  EXPECT_TRUE(bare.Close());
}

// The worker sleeps a second between its cycles, so what one cycle takes can be seen: a
// burst of other ICMP traffic that waits in the socket is taken whole in the next cycle,
// each packet stamped with the time it was taken, not the time it is read.
TEST_F(DIOWINDOWSSTREAMICMPTest, OneCycleTakesEveryPacketWaitingAndStampsIt) {
  if (!icmptest::SeesOtherTraffic()) GTEST_SKIP() << ICMPTEST_RAWSKIPMESSAGE;
  config.SetMode(DIOSTREAMMODE_SERVER);
  config.GetRemoteURL()->Empty();
  ASSERT_TRUE(OpenExchanging());
  stream->GetThread()->SetWaitYield(1000);
  XTIMER* timer = XFACTORY::GetInstance()->CreateTimer();
  ASSERT_NE(timer, nullptr);
  icmptest::PEER peer;
  Bytes token, packet;
  std::string sender;
  ASSERT_TRUE(peer.Send(icmptest::Message(42, 1, &token), "127.0.0.1"));
  ASSERT_TRUE(Next(42, token, &packet, &sender));  // its cycle is over, the next a second away

  const int BURST = 60;
  std::vector<Bytes> tokens(BURST);
  const XQWORD before = timer->GetMicroSecondsTickCounter();
  for (int i = 0; i < BURST; i++) {
    ASSERT_TRUE(peer.Send(icmptest::Message(42, static_cast<uint16_t>(i), &tokens[i]), "127.0.0.1")) << i;
  }
  // `taken` is read once every packet of the burst is in the list (looked at in place, not
  // taken out), so each was stamped before it.
  ASSERT_TRUE(testsupport::WaitFor([&] { return QueuedCarry(42, tokens); }));
  const XQWORD taken = timer->GetMicroSecondsTickCounter();
  // A stamp made when a packet is read below would lie 100 ms and more past `taken`.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  int found = 0;
  XSTRING address;
  XBUFFER data;
  XQWORD stamp = 0;
  while (stream->ReadDatagram(&address, &data, &stamp)) {
    Bytes bytes(data.Get(), data.Get() + data.GetSize());
    for (int i = found; i < BURST; i++) {
      if (!icmptest::Carries(bytes, 42, tokens[i])) continue;
      EXPECT_EQ(i, found) << "out of order";
      EXPECT_GE(stamp, before) << i;
      EXPECT_LE(stamp, taken) << i;  // read 100 ms and more after that
      found = i + 1;
      break;
    }
  }
  EXPECT_EQ(found, BURST);
  XFACTORY::GetInstance()->DeleteTimer(timer);
  stream->GetThread()->SetWaitYield(0);
}

