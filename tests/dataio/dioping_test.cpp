// Tests of DIOPING: requests and the checks a reply must pass (over a scripted ICMP stream), and pings of loopback.
#include "dioping.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dioicmpflood.h"
#include "dioicmptestsupport.h"
#include "diofactory.h"
#include "diostreamicmp.h"
#include "diostreamicmpconfig.h"
#include "diowindowsfactory.h"
#include "testsupport.h"
#include "xbuffer.h"
#include "xobserver.h"
#include "xpublisher.h"

namespace {

using CLOCK = std::chrono::steady_clock;
using icmptest::Bytes;

long long MillisecondsSince(CLOCK::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - start).count();
}

/// `Do(5, 100, true)` on a thread of its own, timed, so that the test can keep packets coming
/// until the ping has come back.
class TIMEDPING {
 public:
  explicit TIMEDPING(DIOPING* ping)
      : thread([this, ping] {
          const CLOCK::time_point start = CLOCK::now();
          answered = ping->Do(5, 100, true);
          took = MillisecondsSince(start);
          done = true;
        }) {}
  ~TIMEDPING() { Join(); }

  /// Until the ping has come back; `guardms` only guards against a hang.
  void WaitForEnd(long long guardms) const {
    const CLOCK::time_point guard = CLOCK::now();
    while (!done && MillisecondsSince(guard) < guardms) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  void Join() {
    if (thread.joinable()) thread.join();
  }

  bool answered = true;
  long long took = -1;

 private:
  std::atomic<bool> done{false};
  std::thread thread;  // last: it starts once the fields it writes are there
};

/// An ICMP stream without a socket: what the ping sends is handed to a responder, and what
/// the responder delivers arrives as received packets.
class SCRIPTEDICMP : public DIOSTREAMICMP {
 public:
  using RESPONDER = std::function<void(const Bytes& request, SCRIPTEDICMP& stream)>;

  SCRIPTEDICMP(RESPONDER responder, bool connects) : responder(std::move(responder)), connects(connects) {}
  ~SCRIPTEDICMP() override { Close(); }

  bool Open() override {
    status.store(connects ? DIOSTREAMSTATUS_CONNECTED : DIOSTREAMSTATUS_DISCONNECTED);
    if (connects) worker = std::thread([this] { Loop(); });
    return true;
  }
  bool Disconnect() override {
    status.store(DIOSTREAMSTATUS_DISCONNECTED);
    return true;
  }
  bool Close() override {
    stop = true;
    if (worker.joinable()) worker.join();
    return true;
  }
  /// Whether Close was called: a responder that keeps delivering ends then.
  bool Stopping() const { return stop.load(); }

  /// A packet (IPv4 header first) as the worker of a real stream would queue it.
  void Deliver(const char* sender, const Bytes& packet) {
    bool locked = LockDatagrams();
    AddDatagram(false, XSTRING(sender), packet.data(), static_cast<XDWORD>(packet.size()));
    if (locked) UnLockDatagrams();
    EXPECT_TRUE(inbuffer->Add(packet.data(), static_cast<XDWORD>(packet.size())));
  }

  /// Waits until the reader has taken every packet delivered; false when the stream is
  /// closed first, or after a minute (a hang).
  bool WaitUntilTaken() {
    const auto end = CLOCK::now() + std::chrono::minutes(1);
    while (true) {
      bool locked = LockDatagrams();
      const bool left = GetFirstDatagram(false) >= 0;
      if (locked) UnLockDatagrams();
      if (!left) return true;
      if (stop || CLOCK::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  void Loop() {
    while (!stop) {
      Bytes request;
      bool locked = LockDatagrams();
      int index = GetFirstDatagram(true);
      DIOSTREAMICMPDATAGRAM* datagram = GetDatagram(index);
      // A request is queued before its bytes reach the output buffer: it is taken only once
      // they are there, or its flush would wait for bytes that nobody removes.
      if (datagram && outbuffer->GetSize() < datagram->GetData()->GetSize()) datagram = nullptr;
      if (datagram) {
        XBUFFER* data = datagram->GetData();
        request.assign(data->Get(), data->Get() + data->GetSize());
        outbuffer->Extract(nullptr, 0, data->GetSize());
        DeleteDatagram(index);
      }
      if (locked) UnLockDatagrams();
      if (!request.empty()) responder(request, *this);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  RESPONDER responder;
  bool connects;
  std::atomic<bool> stop{false};
  std::thread worker;
};

/// The Windows factory, but ICMP streams are scripted; it keeps what was sent through them.
class SCRIPTEDFACTORY : public DIOWINDOWSFACTORY {
 public:
  DIOSTREAM* CreateStreamIO(DIOSTREAMCONFIG* config) override {
    if (!config || config->GetType() != DIOSTREAMTYPE_ICMP) return nullptr;
    streams++;
    SCRIPTEDICMP* stream = new SCRIPTEDICMP(
        [this](const Bytes& request, SCRIPTEDICMP& s) {
          {
            std::lock_guard<std::mutex> guard(lock);
            requests.push_back(request);
          }
          if (respond) respond(request, s);
        },
        connects);
    stream->SetType(config->GetType());
    stream->SetConfig(config);
    return stream;
  }

  std::vector<Bytes> Requests() {
    std::lock_guard<std::mutex> guard(lock);
    return requests;
  }

  SCRIPTEDICMP::RESPONDER respond;
  bool connects = true;
  std::atomic<int> streams{0};

 private:
  std::mutex lock;
  std::vector<Bytes> requests;
};

/// An IPv4 header of `headersize` bytes (options as zeros) from `source` to 127.0.0.1.
Bytes Header(const char* source, size_t headersize, size_t payloadsize, uint8_t first = 0) {
  Bytes header(headersize, 0);
  header[0] = first ? first : static_cast<uint8_t>(0x40 | (headersize / 4));
  icmptest::Put16(&header[2], static_cast<uint16_t>(headersize + payloadsize));
  header[8] = 61;
  header[9] = 1;
  ULONG from = inet_addr(source);
  ULONG to = inet_addr("127.0.0.1");
  std::memcpy(&header[12], &from, 4);
  std::memcpy(&header[16], &to, 4);
  return header;
}

/// The echo reply a host sends for `request`, behind its IPv4 header.
Bytes EchoReply(const Bytes& request, const char* source = "127.0.0.1", size_t headersize = 20) {
  Bytes message = request;
  message[0] = 0;
  icmptest::SetChecksum(message);
  Bytes packet = Header(source, headersize, message.size());
  packet.insert(packet.end(), message.begin(), message.end());
  return packet;
}

/// Sockets started and the scripted factory installed; the ping aims at 127.0.0.1.
class DIOPINGTest : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    factory = new SCRIPTEDFACTORY();
    ASSERT_TRUE(DIOFACTORY::SetInstance(factory));
    ping = DIOFACTORY::GetInstance()->CreatePing();
    ASSERT_NE(ping, nullptr);
    ping->Set(u"127.0.0.1");
  }
  void TearDown() override {
    if (ping) DIOFACTORY::GetInstance()->DeletePing(ping);
    DIOFACTORY::DelInstance();
    WSACleanup();
  }

  SCRIPTEDFACTORY* factory = nullptr;
  DIOPING* ping = nullptr;
};

/// Records the ping events with the reply each carries.
class PINGRECORDER : public XOBSERVER {
 public:
  explicit PINGRECORDER(DIOPING* ping) : ping(ping) {
    XPUBLISHER::GetInstance()->SubscribeEvent(DIOPING_XEVENTTYPE_DOPING, ping, this);
  }
  ~PINGRECORDER() override { XPUBLISHER::GetInstance()->UnSubscribeEvent(DIOPING_XEVENTTYPE_DOPING, ping, this); }
  bool HandleEvent(XEVENT* event) override {
    DIOPING_XEVENT* pingevent = dynamic_cast<DIOPING_XEVENT*>(event);
    families.push_back(event->GetEventFamily());
    replys.push_back(pingevent ? pingevent->GetPingReply() : nullptr);
    return true;
  }
  DIOPING* ping;
  std::vector<XDWORD> families;
  std::vector<DIOPINGREPLY*> replys;
};

}  // namespace

TEST(DIOPINGCheckSum, IsTheInternetChecksumToBeStoredAsItIs) {
  // The example of RFC 1071: the words 0001 f203 f4f5 f6f7 sum to ddf2, so the checksum
  // bytes in the message are 22 0d.
  const XBYTE example[8] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
  XWORD checksum = DIOPING::CalculateCheckSum(example, sizeof(example));
  XBYTE stored[2];
  std::memcpy(stored, &checksum, 2);
  EXPECT_EQ(stored[0], 0x22);
  EXPECT_EQ(stored[1], 0x0d);

  // An odd last byte counts as a word whose other byte is 0; the finished message sums to 0.
  XBYTE message[7] = {0x08, 0x00, 0x00, 0x00, 0xfe, 0xca, 0x7f};
  checksum = DIOPING::CalculateCheckSum(message, sizeof(message));
  std::memcpy(message + 2, &checksum, 2);
  EXPECT_EQ(DIOPING::CalculateCheckSum(message, sizeof(message)), 0);
  EXPECT_EQ(icmptest::Checksum(message, sizeof(message)), 0);
}

TEST_F(DIOPINGTest, TheReplyListGivesTheMeanTimeAndIsEmptiedWhole) {
  EXPECT_FALSE(ping->WasConnected());
  EXPECT_EQ(ping->CalculateMeanTime(), 0u);
  EXPECT_FALSE(ping->DeleteAllReplys());
  ASSERT_TRUE(ping->AddReply(u"127.0.0.1", 32, 10, 64));
  ASSERT_TRUE(ping->AddReply(u"127.0.0.1", 32, 11, 64));
  ASSERT_TRUE(ping->AddReply(u"127.0.0.1", 32, 13, 64));
  EXPECT_TRUE(ping->WasConnected());
  EXPECT_EQ(ping->CalculateMeanTime(), 11u);
  EXPECT_TRUE(ping->DeleteAllReplys());
  EXPECT_EQ(ping->CalculateMeanTime(), 0u);
  EXPECT_FALSE(ping->WasConnected());

  DIOPING* other = DIOFACTORY::GetInstance()->CreatePing();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->GetInstanceID(), ping->GetInstanceID());
  EXPECT_TRUE(DIOFACTORY::GetInstance()->DeletePing(other));
  EXPECT_FALSE(DIOFACTORY::GetInstance()->DeletePing(nullptr));
}

TEST_F(DIOPINGTest, RequestsCarryTheLayoutTheRepliesAreCheckedAgainst) {
  factory->respond = [](const Bytes& request, SCRIPTEDICMP& s) { s.Deliver("127.0.0.1", EchoReply(request)); };
  PINGRECORDER recorder(ping);
  CLOCK::time_point start = CLOCK::now();
  EXPECT_TRUE(ping->Do(3, 100, false));
  EXPECT_GE(MillisecondsSince(start), 300);  // the pause after each answered request

  std::vector<Bytes> requests = factory->Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (size_t c = 0; c < requests.size(); c++) {
    SCOPED_TRACE(c);
    const Bytes& r = requests[c];
    ASSERT_EQ(r.size(), 49u);
    EXPECT_EQ(r[0], 8);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(icmptest::Checksum(r.data(), r.size()), 0);
    EXPECT_EQ(r[4], 0xFE);
    EXPECT_EQ(r[5], 0xCA);
    EXPECT_EQ(r[6], 2 + c);
    EXPECT_EQ(r[7], 0);
    EXPECT_EQ(r[8], 0);
    XDWORD id = r[9] | r[10] << 8 | r[11] << 16 | static_cast<XDWORD>(r[12]) << 24;
    EXPECT_EQ(id, ping->GetInstanceID());
  }
  EXPECT_NE(Bytes(requests[0].begin() + 17, requests[0].end()), Bytes(requests[1].begin() + 17, requests[1].end()));

  ASSERT_EQ(ping->GetReplys()->GetSize(), 3u);
  DIOPINGREPLY* reply = ping->GetReplys()->Get(0);
  EXPECT_EQ(std::u16string(reply->GetFromIP()->Get()), u"127.0.0.1");
  EXPECT_EQ(reply->GetNBytes(), 32u);
  EXPECT_EQ(reply->GetTTL(), 61);
  EXPECT_LT(reply->GetTimeElapsed(), 1000u);
  ASSERT_EQ(recorder.replys.size(), 3u);
  for (XDWORD c = 0; c < 3; c++) EXPECT_EQ(recorder.replys[c], ping->GetReplys()->Get(c));
  EXPECT_EQ(recorder.families, std::vector<XDWORD>(3, DIOPING_XEVENT_FAMILY));
  EXPECT_EQ(factory->streams.load(), 1);  // one stream for the call
}

TEST_F(DIOPINGTest, StopAtFirstSendsOneRequestAnsweredOrNot) {
  factory->respond = [](const Bytes& request, SCRIPTEDICMP& s) { s.Deliver("127.0.0.1", EchoReply(request)); };
  EXPECT_TRUE(ping->Do(5, 100, true));
  EXPECT_EQ(factory->Requests().size(), 1u);
  EXPECT_EQ(ping->GetReplys()->GetSize(), 1u);

  // Nobody answers: the one request is waited for its second. The pauses are a minute long, so
  // that one taken after an unanswered request shows far beyond the bounds, which only guard
  // against that (and a hang) while a loaded machine may be slow.
  factory->respond = nullptr;
  CLOCK::time_point start = CLOCK::now();
  EXPECT_FALSE(ping->Do(5, 60000, true));
  long long took = MillisecondsSince(start);
  EXPECT_GE(took, 950);
  EXPECT_LT(took, 30000);
  EXPECT_EQ(factory->Requests().size(), 2u);
  EXPECT_EQ(ping->GetReplys()->GetSize(), 0u);  // emptied at the start of the call

  // Without stop-at-first an unanswered request is followed by the next, without a pause.
  start = CLOCK::now();
  EXPECT_FALSE(ping->Do(2, 60000, false));
  EXPECT_EQ(factory->Requests().size(), 4u);
  EXPECT_LT(MillisecondsSince(start), 30000);
}

// Packets that are not the reply keep coming for as long as the ping waits, a backlog of
// 200,000 of them first: the stream keeps only its bound of them (the rest dropped and
// counted), and the wait still ends at its second.
TEST_F(DIOPINGTest, PacketsThatKeepComingNeitherHoldTheWaitNorPileUp) {
  const int BACKLOG = 200000;
  std::atomic<bool> flooding{true};
  std::atomic<XDWORD> most{0};
  std::atomic<int> delivered{0};
  factory->respond = [&](const Bytes& request, SCRIPTEDICMP& s) {
    Bytes altered = request;
    altered[20] ^= 0xFF;  // another payload: passed over
    const Bytes foreign = EchoReply(altered);
    for (int c = 0; c < BACKLOG && !s.Stopping(); c++) {
      s.Deliver("127.0.0.1", foreign);
      if (s.GetNDatagrams() > most) most = s.GetNDatagrams();
      delivered++;
    }
    while (flooding && !s.Stopping()) {
      if (s.GetNDatagrams() < 300) {
        for (int c = 0; c < 300; c++) s.Deliver("127.0.0.1", foreign);
      } else {
        std::this_thread::yield();
      }
    }
  };
  TIMEDPING pinger(ping);
  // A guard against a hang only; then the packets stop, and the wait can end as it did before.
  pinger.WaitForEnd(10000);
  flooding = false;
  pinger.Join();
  EXPECT_FALSE(pinger.answered);
  EXPECT_GE(pinger.took, 900);
  EXPECT_LT(pinger.took, 3000);
  EXPECT_LE(most.load(), static_cast<XDWORD>(DIOSTREAMICMP_MAXDATAGRAMS));
  // Where the whole backlog came within the wait (not so where every lock is slowed), the
  // stream had to drop most of it, and said so.
  if (delivered == BACKLOG) {
    EXPECT_GT(ping->GetNDroppedPackets(), 0u);
  }
}

TEST_F(DIOPINGTest, NothingToSendNoStreamOrNoConnectionGivesFalse) {
  factory->respond = [](const Bytes& request, SCRIPTEDICMP& s) { s.Deliver("127.0.0.1", EchoReply(request)); };
  for (int count : {0, -3}) {
    SCOPED_TRACE(count);
    EXPECT_FALSE(ping->Do(count, 100, false));
    EXPECT_TRUE(factory->Requests().empty());
    EXPECT_EQ(ping->GetReplys()->GetSize(), 0u);
  }

  factory->connects = false;
  CLOCK::time_point start = CLOCK::now();
  EXPECT_FALSE(ping->Do(1, 100, true));
  EXPECT_LT(MillisecondsSince(start), 1000);  // a stream that falls to disconnected ends the wait
  factory->connects = true;

  // A host that does not resolve: nothing is sent (no DNS server is asked in a test).
  ping->Set(u"no.such.host.invalid");
  EXPECT_FALSE(ping->Do(1, 100, true));
  EXPECT_TRUE(factory->Requests().empty());

  // A factory without ICMP streams.
  ping->Set(u"127.0.0.1");
  DIOPING* kept = ping;
  ping = nullptr;
  DIOFACTORY::DelInstance();
  ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOFACTORY()));
  EXPECT_FALSE(kept->Do(1, 100, true));
  delete kept;
  factory = nullptr;
}

namespace {

/// One packet that reaches the ping instead of (or before) the true reply.
struct REPLYCASE {
  const char* what;
  std::function<Bytes(const Bytes& request)> make;
  bool accepted;
};

Bytes Altered(const Bytes& request, size_t offset, bool fixchecksum = true) {
  Bytes message = request;
  message[0] = 0;
  icmptest::SetChecksum(message);
  message[offset] ^= 0x5A;
  if (fixchecksum) icmptest::SetChecksum(message);
  Bytes packet = Header("127.0.0.1", 20, message.size());
  packet.insert(packet.end(), message.begin(), message.end());
  return packet;
}

const REPLYCASE REPLYCASES[] = {
    {"intact", [](const Bytes& r) { return EchoReply(r); }, true},
    {"IPv4 header with options", [](const Bytes& r) { return EchoReply(r, "127.0.0.1", 24); }, true},
    {"payload altered", [](const Bytes& r) { return Altered(r, 30); }, false},
    {"instance id altered", [](const Bytes& r) { return Altered(r, 10); }, false},
    {"checksum wrong", [](const Bytes& r) { return Altered(r, 30, false); }, false},
    {"from another host", [](const Bytes& r) { return EchoReply(r, "127.0.0.2"); }, false},
    {"the request itself", [](const Bytes& r) {
       Bytes packet = Header("127.0.0.1", 20, r.size());
       packet.insert(packet.end(), r.begin(), r.end());
       return packet;
     }, false},
    {"destination unreachable about the request", [](const Bytes& r) {
       Bytes message(8, 0);
       message[0] = 3;
       message[1] = 1;
       Bytes original = Header("127.0.0.1", 20, r.size());
       message.insert(message.end(), original.begin(), original.end());
       message.insert(message.end(), r.begin(), r.end());
       icmptest::SetChecksum(message);
       Bytes packet = Header("127.0.0.1", 20, message.size());
       packet.insert(packet.end(), message.begin(), message.end());
       return packet;
     }, false},
    {"cut short", [](const Bytes& r) {
       Bytes packet = EchoReply(r);
       packet.resize(60);
       return packet;
     }, false},
    {"header length below 20 bytes", [](const Bytes& r) {
       Bytes packet = EchoReply(r);
       packet[0] = 0x44;
       return packet;
     }, false},
    {"header length past the packet", [](const Bytes& r) {
       Bytes packet = EchoReply(r);
       packet[0] = 0x4F;
       return packet;
     }, false},
    {"not IPv4", [](const Bytes& r) {
       Bytes packet = EchoReply(r);
       packet[0] = 0x65;
       return packet;
     }, false},
};

class DIOPINGReplyTest : public DIOPINGTest, public testing::WithParamInterface<REPLYCASE> {};

}  // namespace

TEST_P(DIOPINGReplyTest, OnlyAnIntactEchoReplyOfTheTargetToThisRequestIsAccepted) {
  const REPLYCASE& c = GetParam();
  factory->respond = [&c](const Bytes& request, SCRIPTEDICMP& s) { s.Deliver("127.0.0.1", c.make(request)); };
  EXPECT_EQ(ping->Do(1, 0, true), c.accepted);
  EXPECT_EQ(ping->GetReplys()->GetSize(), c.accepted ? 1u : 0u);

  // A packet that is passed over does not end the wait: the true reply, sent once the ping has
  // taken that packet, still counts.
  std::atomic<bool> taken{false};
  factory->respond = [&c, &taken](const Bytes& request, SCRIPTEDICMP& s) {
    s.Deliver("127.0.0.1", c.make(request));
    taken = s.WaitUntilTaken();
    s.Deliver("127.0.0.1", EchoReply(request));
  };
  EXPECT_TRUE(ping->Do(1, 0, true));
  EXPECT_EQ(ping->GetReplys()->GetSize(), 1u);
  EXPECT_TRUE(taken);
}

INSTANTIATE_TEST_SUITE_P(Packets, DIOPINGReplyTest, testing::ValuesIn(REPLYCASES),
                         [](const testing::TestParamInfo<REPLYCASE>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; p++) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

namespace {

/// Sockets started and the Windows factory itself installed: real ICMP streams.
class DIOPINGLoopbackTest : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    started = true;
    if (!icmptest::Granted()) GTEST_SKIP() << ICMPTEST_SKIPMESSAGE;
    if (testsupport::RunningUnderWine()) GTEST_SKIP() << ICMPTEST_WINESKIPMESSAGE;
    ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
    ping = DIOFACTORY::GetInstance()->CreatePing();
    ASSERT_NE(ping, nullptr);
  }
  void TearDown() override {
    if (ping) DIOFACTORY::GetInstance()->DeletePing(ping);
    if (DIOFACTORY::GetIsInstanced()) DIOFACTORY::DelInstance();
    if (started) WSACleanup();
  }

  /// How many requests of this ping (its instance id one byte into the echo data) the raw
  /// socket `peer` sees while `run` runs. The socket is read all along, so that the host's
  /// other ICMP traffic cannot fill it meanwhile; the count is taken once a marker request, sent
  /// when `run` has come back, has arrived behind the ping's requests. -1 when it never did.
  int RequestsSeenDuring(icmptest::PEER& peer, const std::function<void()>& run) {
    const XDWORD id = ping->GetInstanceID();
    const Bytes token = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id >> 16),
                         static_cast<uint8_t>(id >> 24)};
    Bytes marktoken;
    const Bytes mark = icmptest::Message(8, 1, &marktoken);
    std::atomic<int> seen{0};
    std::atomic<bool> marked{false};
    std::atomic<bool> ended{false};
    std::thread reader([&] {
      while (!marked && !ended) {
        Bytes packet;
        if (!peer.Receive(8, Bytes(), &packet, 50)) continue;
        const size_t header = static_cast<size_t>(packet[0] & 0x0F) * 4;
        if (icmptest::Carries(packet, 8, marktoken)) {
          marked = true;
        } else if (packet.size() >= header + 13 && std::memcmp(&packet[header + 9], token.data(), 4) == 0) {
          seen++;
        }
      }
    });
    run();
    icmptest::PEER marker;
    const bool sent = marker.Send(mark, "127.0.0.1");
    const auto end = CLOCK::now() + std::chrono::seconds(30);  // a guard against a hang only
    while (sent && !marked && CLOCK::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ended = true;
    reader.join();
    return marked ? seen.load() : -1;
  }

  bool started = false;
  DIOPING* ping = nullptr;
};

}  // namespace

TEST_F(DIOPINGLoopbackTest, LoopbackAddressesAnswerWithTheirOwnAddress) {
  struct CASE {
    const XCHAR* target;
    const XCHAR* from;
  };
  const CASE cases[] = {{u"127.0.0.1", u"127.0.0.1"}, {u"127.0.0.2", u"127.0.0.2"}, {u"localhost", u"127.0.0.1"}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    ping->Set(c.target);
    ASSERT_TRUE(ping->Do(5, 100, true));
    ASSERT_EQ(ping->GetReplys()->GetSize(), 1u);
    DIOPINGREPLY* reply = ping->GetReplys()->Get(0);
    EXPECT_EQ(std::u16string(reply->GetFromIP()->Get()), std::u16string(c.from));
    EXPECT_EQ(reply->GetNBytes(), 32u);
    EXPECT_GT(reply->GetTTL(), 0);
    EXPECT_LT(reply->GetTimeElapsed(), 1000u);
  }
}

TEST_F(DIOPINGLoopbackTest, EachRequestLeavesOnceAndEveryOneIsAnswered) {
  icmptest::PEER peer;
  ASSERT_NE(peer.s, INVALID_SOCKET);
  // The test's socket sees ICMP only once it has sent something itself.
  Bytes token;
  ASSERT_TRUE(peer.Send(icmptest::Message(8, 1, &token), "127.0.0.1"));
  ping->Set(u"127.0.0.1");
  bool answered = false;
  EXPECT_EQ(RequestsSeenDuring(peer, [&] { answered = ping->Do(3, 50, false); }), 3);
  EXPECT_TRUE(answered);
  EXPECT_EQ(ping->GetReplys()->GetSize(), 3u);
}

// Other programs' ICMP traffic reaches the ping's raw socket too: a steady flood of it
// ahead of the replies must neither hide them nor delay them past the wait.
TEST_F(DIOPINGLoopbackTest, AFloodOfOtherIcmpTrafficDoesNotHideTheReplies) {
  if (!icmptest::SeesOtherTraffic()) GTEST_SKIP() << ICMPTEST_RAWSKIPMESSAGE;
  std::atomic<bool> stop{false};
  std::thread flooder([&] {
    icmptest::PEER peer;
    Bytes token;
    const Bytes message = icmptest::Message(42, 1, &token);
    while (!stop) {
      // About 2000 a second: twenty times what one packet per 10 ms cycle could take.
      for (int i = 0; i < 10; i++) peer.Send(message, "127.0.0.1");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  ping->Set(u"127.0.0.1");
  const bool answered = ping->Do(3, 0, false);
  stop = true;
  flooder.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(ping->GetReplys()->GetSize(), 3u);
}


// Anybody may send ICMP packets to the host, with any payload, as fast as they like. Four
// raw-socket senders of foreign echo replies flood a network of the test's own where the
// target stays silent: the request's one second of waiting must still end it, and what the
// stream keeps of the flood is bounded (and counted), not gigabytes.
TEST_F(DIOPINGLoopbackTest, AFloodOfForeignPacketsNeitherHoldsThePingNorGrowsItsMemory) {
  std::string why;
  if (!icmpflood::EnterSilentNetwork(&why)) GTEST_SKIP() << why;
  if (!icmptest::SeesOtherTraffic()) GTEST_SKIP() << ICMPTEST_RAWSKIPMESSAGE;
  ping->Set(u"127.0.0.1");
  const long long before = icmpflood::ResidentBytes();

  icmpflood::FLOOD flood;
  TIMEDPING pinger(ping);
  // A guard against a hang only: the flood goes on until the ping has come back or 20 s.
  pinger.WaitForEnd(20000);
  const long long peak = icmpflood::PeakResidentBytes();
  const long long sent = flood.Sent();
  flood.Stop();
  pinger.Join();

  EXPECT_FALSE(pinger.answered);
  EXPECT_GE(pinger.took, 900);  // it did wait for its reply
  EXPECT_LT(pinger.took, 3000);
  EXPECT_GT(sent, 10000);  // it was a flood
  RecordProperty("dropped", static_cast<int>(ping->GetNDroppedPackets()));
#if ICMPFLOOD_RESIDENTSIZEMEANINGFUL
  EXPECT_LT(peak - before, 64LL * 1024 * 1024);
#else
  (void)peak;
  (void)before;
#endif
}
