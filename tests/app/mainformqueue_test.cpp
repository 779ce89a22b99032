// TMainForm's intake: the queue under concurrent readers, the reader threads on a real UDP stream, and WM_COPYDATA.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "diofactory.h"
#include "diostreamudpconfig.h"
#include "diowindowsfactory.h"
#include "diowindowsstreamudp.h"
#include "mainformfixture.h"
#include "testtext.h"
#include "tracepacket.h"
#include "vclcopydata.h"
#include "xbuffer.h"
#include "xthread.h"
#include "xwindowsplatform.h"

using namespace mainformtest;

namespace {

using testsupport::Text;

const XDWORD P = IP(203, 0, 113, 7);
const XDWORD L = IP(192, 168, 1, 20);
const XDWORD SERIAL = 0xFFFFFFFF;
/// The drain's line for `count` bad packets since its last one.
std::u16string PacketsLost(int count) {
  return u"Message lost by packet error [code 2]. " + Wide(std::to_string(count)) + u" lost.";
}

BYTES Join(std::initializer_list<BYTES> parts) {
  BYTES out;
  for (const BYTES& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

BYTES Damaged(BYTES packet) {
  packet[60] ^= 0x01;
  return packet;
}

class MainFormQueueTest : public MainFormPartsTest {
 protected:
  /// The texts of the queued messages, in queue order.
  std::vector<std::u16string> QueuedTexts() {
    std::vector<std::u16string> texts;
    form->GetQueue().Lock();
    for (XDWORD c = 0; c < form->GetQueue().GetMessages().GetSize(); c++) texts.push_back(Text(form->GetQueue().GetMessages().Get(c)->text));
    form->GetQueue().UnLock();
    return texts;
  }
  XDWORD QueueSize() {
    form->GetQueue().Lock();
    XDWORD size = form->GetQueue().GetMessages().GetSize();
    form->GetQueue().UnLock();
    return size;
  }
  /// Hands a block to the window procedure as a WM_COPYDATA; its result.
  std::intptr_t CopyData(const BYTES& block) {
    COPYDATASTRUCT copydata;
    copydata.dwData = 1;
    copydata.cbData = static_cast<DWORD>(block.size());
    copydata.lpData = block.empty() ? nullptr : const_cast<XBYTE*>(block.data());
    return form->Perform(WM_COPYDATA, 0, reinterpret_cast<std::intptr_t>(&copydata));
  }
};

TEST_F(MainFormQueueTest, AddDBGMessageCopiesEveryField) {
  XDATETIME datetime;
  datetime.SetYear(2024);
  datetime.SetMonth(5);
  datetime.SetDay(17);
  datetime.SetMilliSeconds(250);
  XSTRING text(u"Hi");
  ASSERT_TRUE(form->AddDBGMessage(P, L, 0x82, 7, &datetime, &text));
  // The caller's objects are its own again at once.
  text.Set(u"changed");
  datetime.SetYear(1999);
  ASSERT_EQ(form->GetQueue().GetMessages().GetSize(), 1u);
  DBGMESSAGE* message = form->GetQueue().GetMessages().Get(0);
  EXPECT_EQ(message->publicip, P);
  EXPECT_EQ(message->localip, L);
  EXPECT_EQ(message->level, 0x82);
  EXPECT_EQ(message->value, 7u);
  EXPECT_EQ(message->datetime.GetYear(), 2024);
  EXPECT_EQ(message->datetime.GetDay(), 17);
  EXPECT_EQ(message->datetime.GetMilliSeconds(), 250);
  EXPECT_EQ(Text(message->text), u"Hi");
  EXPECT_FALSE(message->IsFromUART());
  EXPECT_EQ(form->GetQueue().GetMessages().GetGrowthStep(), 100000);

  // Without the queue's mutex (a start-up that stopped early) nothing is queued.
  XMUTEX* mutex = form->GetQueue().GetMutex();
  form->GetQueue().SetMutex(nullptr);
  EXPECT_FALSE(form->AddDBGMessage(P, L, 0, 0, &datetime, &text));
  form->GetQueue().SetMutex(mutex);
  EXPECT_EQ(form->GetQueue().GetMessages().GetSize(), 1u);
}

TEST_F(MainFormQueueTest, ConcurrentReadersKeepTheirOwnOrderAndLoseNothing) {
  const int kThreads = 4;
  const int kPerThread = 2000;
  std::atomic<bool> go{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads; t++) {
    readers.emplace_back([&, t]() {
      while (!go) std::this_thread::yield();
      for (int c = 0; c < kPerThread; c++) {
        XDATETIME datetime;
        XSTRING text;
        form->AddDBGMessage(static_cast<XDWORD>(t + 1), static_cast<XDWORD>(c), 0, 0, &datetime, &text);
      }
    });
  }
  go = true;
  // The GUI thread drains meanwhile, as its timer does.
  std::vector<std::pair<XDWORD, XDWORD>> seen;
  auto drain = [&]() {
    form->GetQueue().Lock();
    for (XDWORD c = 0; c < form->GetQueue().GetMessages().GetSize(); c++) {
      DBGMESSAGE* m = form->GetQueue().GetMessages().Get(c);
      seen.emplace_back(m->publicip, m->localip);
    }
    form->DeleteAllDBGMessages();
    form->GetQueue().UnLock();
  };
  while (seen.size() < static_cast<size_t>(kThreads * kPerThread)) {
    drain();
    std::this_thread::yield();
    if (seen.size() < static_cast<size_t>(kThreads * kPerThread) && readers.empty()) break;
  }
  for (auto& r : readers) r.join();
  drain();
  ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kPerThread));
  std::vector<XDWORD> next(kThreads + 1, 0);
  for (auto& [thread, count] : seen) {
    ASSERT_EQ(count, next[thread]) << "thread " << thread;
    next[thread]++;
  }
}

TEST_F(MainFormQueueTest, WindowMessageQueuesThePacketsOfItsBlock) {
  ASSERT_TRUE(form->CreateOriginsTree(true));
  form->SetWindowHook(true);
  // Noise before the packets is skipped; every packet of the block is queued, in order.
  EXPECT_EQ(CopyData(Join({BYTES{1, 2, 3}, Packet(0, IP(1, 1, 1, 1), 0x81, u"first"), Packet(P, L, 0, u"second")})),
            0);
  EXPECT_EQ(QueuedTexts(), (std::vector<std::u16string>{u"first", u"second"}));
  EXPECT_EQ(form->GetQueue().GetMessages().Get(0)->localip, IP(1, 1, 1, 1));
  EXPECT_EQ(form->GetQueue().GetMessages().Get(0)->level, 0x81);
  EXPECT_EQ(form->GetBadPackets(), 0u);

  // A damaged packet and one cut short (nothing follows a block to complete it) are counted for
  // the drain's line; an empty block is not.
  size_t status = StatusLines().size();
  CopyData(Damaged(Packet(P, L, 0, u"damaged")));
  BYTES cut = Packet(P, L, 0, u"cut");
  cut.resize(cut.size() - 1);
  CopyData(cut);
  CopyData(BYTES());
  EXPECT_EQ(form->GetBadPackets(), 2u);
  form->CheckPacketErrors();
  EXPECT_EQ(StatusLines().back(), PacketsLost(2));
  EXPECT_EQ(StatusLines().size(), status + 1);
  EXPECT_EQ(QueueSize(), 2u);

  // While the display is stopped the window's own procedure gets the message: nothing queued.
  form->SetRunning(false);
  CopyData(Packet(P, L, 0, u"stopped"));
  CopyData(Damaged(Packet(P, L, 0, u"damaged")));
  EXPECT_EQ(QueueSize(), 2u);
  EXPECT_EQ(form->GetBadPackets(), 2u);
  form->SetRunning(true);

  // Other messages reach the window's own procedure.
  int activations = 0;
  form->OnActivate = [&](TObject*) { activations++; };
  form->Perform(vclmsg::Activate, 1);
  EXPECT_EQ(activations, 1);

  form->ProcessDBGMessages();
  ORIGIN* windows = form->FindOrigin(0, IP(1, 1, 1, 1));
  ASSERT_NE(windows, nullptr);
  EXPECT_EQ(windows->node->GetText(), u"Windows messages");

  // Without the hook the window no longer takes packets.
  form->SetWindowHook(false);
  CopyData(Packet(P, L, 0, u"unhooked"));
  EXPECT_EQ(QueueSize(), 0u);
  form->Perform(vclmsg::Activate, 1);
  EXPECT_EQ(activations, 2);
}

// A block decodes as a stream does: a bad header costs only itself, every packet behind it
// shows, and a block no stream's input buffer could hold is lost whole, counted.
TEST_F(MainFormQueueTest, WindowMessageBlockDecodesAsAStream) {
  ASSERT_TRUE(form->CreateOriginsTree(true));
  form->GetConfiguration()->SetIsAddTimeMark(false);
  form->GetConfiguration()->SetIsShowIPs(false);
  form->SetWindowHook(true);
  auto header = [](XDWORD size) {
    return BYTES{0xAA, 0xDE, 0xB0, 0x55, static_cast<XBYTE>(size >> 24), static_cast<XBYTE>(size >> 16),
                 static_cast<XBYTE>(size >> 8), static_cast<XBYTE>(size)};
  };

  // A header claiming 1000 bytes, then a good packet: the header is bad, the packet shows.
  CopyData(Join({header(1000), Packet(P, L, 0, u"behind a bad header")}));
  form->ProcessDBGMessages();
  ASSERT_NE(form->FindOrigin(P, L), nullptr);
  EXPECT_EQ(Lines(form->FindOrigin(P, L)->page), std::vector<std::u16string>{u"behind a bad header"});
  EXPECT_EQ(form->GetBadPackets(), 1u);

  // 64 KiB of packets: every one is a line, in order, and none is counted.
  BYTES block;
  std::vector<std::u16string> sent;
  for (int i = 0; block.size() < 64 * 1024; i++) {
    sent.push_back(u"line " + Wide(std::to_string(i)));
    const BYTES packet = Packet(P, IP(10, 0, 0, 1), 0, sent.back());
    block.insert(block.end(), packet.begin(), packet.end());
  }
  CopyData(block);
  EXPECT_EQ(QueuedTexts(), sent);
  form->ProcessDBGMessages();
  ASSERT_NE(form->FindOrigin(P, IP(10, 0, 0, 1)), nullptr);
  EXPECT_EQ(Lines(form->FindOrigin(P, IP(10, 0, 0, 1))->page), sent);
  EXPECT_EQ(form->GetBadPackets(), 1u);

  // A block of the readers' limit or more is one loss, whatever it holds; one byte less decodes.
  BYTES large = Packet(P, L, 0, u"in a large block");
  large.resize(TRACEPACKET_STREAMSIZELIMIT, 0);
  CopyData(large);
  EXPECT_EQ(QueueSize(), 0u);
  EXPECT_EQ(form->GetBadPackets(), 2u);
  large.resize(TRACEPACKET_STREAMSIZELIMIT - 1);
  CopyData(large);
  EXPECT_EQ(QueuedTexts(), std::vector<std::u16string>{u"in a large block"});
  EXPECT_EQ(form->GetBadPackets(), 2u);

  // Headers that wait for bytes a block never brings are each counted, and what lies behind
  // them decodes: two of them in front of a packet cut short, then a whole one.
  const BYTES whole = Packet(P, L, 0, u"last");
  CopyData(Join({header(5000), header(4000), BYTES(whole.begin(), whole.end() - 1)}));
  EXPECT_EQ(form->GetBadPackets(), 5u);
  CopyData(Join({header(5000), whole}));
  EXPECT_EQ(form->GetBadPackets(), 6u);
  EXPECT_EQ(QueuedTexts(), (std::vector<std::u16string>{u"in a large block", u"last"}));
}

// The drain writes the bad packets counted since its last line on its first tick after the
// count changed, and at most once a second.
TEST_F(MainFormQueueTest, PacketErrorsGiveOneLineASecondAtMost) {
  form->SetWindowHook(true);
  auto lostlines = [&]() {
    std::vector<std::u16string> lines;
    for (const auto& line : StatusLines())
      if (line.rfind(u"Message lost by packet error", 0) == 0) lines.push_back(line);
    return lines;
  };
  form->ProcessDBGMessages();
  EXPECT_TRUE(lostlines().empty());  // nothing counted, nothing written

  for (int c = 0; c < 3; c++) CopyData(Damaged(Packet(P, L, 0, u"damaged")));
  // Read before the tick that writes the first line, which takes its own time inside it: a
  // reading after it would make the next line's second look shorter than it is.
  const auto first = std::chrono::steady_clock::now();
  form->ProcessDBGMessages();
  EXPECT_EQ(lostlines(), std::vector<std::u16string>{PacketsLost(3)});

  for (int c = 0; c < 2; c++) CopyData(Damaged(Packet(P, L, 0, u"damaged")));
  form->ProcessDBGMessages();
  if (std::chrono::steady_clock::now() - first < std::chrono::milliseconds(900)) {
    EXPECT_EQ(lostlines().size(), 1u);  // within the second: the two wait
  }
  ASSERT_TRUE(Pump(
      [&]() {
        form->ProcessDBGMessages();
        return lostlines().size() == 2;
      },
      10000));
  EXPECT_GE(std::chrono::steady_clock::now() - first, std::chrono::seconds(1));
  EXPECT_EQ(lostlines().back(), PacketsLost(2));

  // Ticks without new bad packets write nothing; the next one is written when it comes.
  for (int c = 0; c < 100; c++) form->ProcessDBGMessages();
  CopyData(Damaged(Packet(P, L, 0, u"damaged")));
  ASSERT_TRUE(Pump(
      [&]() {
        form->ProcessDBGMessages();
        return lostlines().size() >= 3;
      },
      10000));
  EXPECT_EQ(lostlines(), (std::vector<std::u16string>{PacketsLost(3), PacketsLost(2), PacketsLost(1)}));
}

TEST_F(MainFormQueueTest, PacketFromAnotherProgramReachesThePages) {
  ASSERT_TRUE(form->CreateOriginsTree(true));
  form->GetConfiguration()->SetIsAddTimeMark(false);
  form->GetConfiguration()->SetIsShowIPs(false);
  std::u16string caption = Wide("Norvane queue test " + std::to_string(getpid()));
  form->SetCaption(caption);
  form->SetWindowHook(true);
  BYTES packet = Packet(0, IP(1, 1, 1, 1), 0, u"from a program");
  std::atomic<int> sent{-1};
  std::thread sender([&]() {
    std::intptr_t result = -1;
    bool ok = TCopyDataPort::Send(caption, 0, packet.data(), static_cast<std::uint32_t>(packet.size()), &result);
    sent = ok && result == 0 ? 1 : 0;
  });
  ASSERT_TRUE(Pump([&]() { return sent >= 0; }, 10000));
  sender.join();
  EXPECT_EQ(sent, 1);
  form->ProcessDBGMessages();
  EXPECT_EQ(Lines(form->GetRootOrigin()->page), std::vector<std::u16string>{u"from a program"});
  ORIGIN* windows = form->FindOrigin(0, IP(1, 1, 1, 1));
  ASSERT_NE(windows, nullptr);
  EXPECT_EQ(Lines(windows->page), std::vector<std::u16string>{u"from a program"});
}

/// Sockets, the data I/O factory and a UDP server stream in byte-stream mode on a free port,
/// handed to the window as its open UDP side, with both reader threads running.
class MainFormReaderTest : public MainFormQueueTest {
 protected:
  void SetUp() override {
    MainFormQueueTest::SetUp();
    if (HasFatalFailure()) return;
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
    port = testsupport::FreeUdpPort();
    ASSERT_GT(port, 0);
    config.SetMode(DIOSTREAMMODE_SERVER);
    config.SetRemotePort(port);
    config.SetIsUsedDatagrams(false);
    config.SetSizeBufferSO(10240000);
    config.SetThreadPriority(XTHREADPRIORITY_TIMECRITICAL);
    config.SetThreadWaitYield(0);
    stream = DIOFACTORY::GetInstance()->CreateStreamIO(&config);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->Open());
    ASSERT_TRUE(stream->WaitToConnected(5));
    ASSERT_TRUE(testsupport::WaitFor([&]() {
      return static_cast<DIOWINDOWSSTREAMUDP*>(stream)->GetCurrentState() == DIOWINDOWSSTREAMUDPSTATE_EXCHANGING;
    }));
    sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(sender, INVALID_SOCKET);
    ASSERT_TRUE(form->CreateOriginsTree(true));
    form->GetConfiguration()->SetIsAddTimeMark(false);
    form->GetConfiguration()->SetIsShowIPs(false);
    ASSERT_TRUE(form->CreateReadThreads());
  }

  void TearDown() override {
    if (form) {
      // The stream is the test's: given back, once no reader is in it, before the window
      // could delete it.
      form->UseUDPStream(nullptr, false);
      form->UseUARTStream(nullptr, false);
      form->DeleteReadThreads();
    }
    if (sender != INVALID_SOCKET) closesocket(sender);
    if (stream) {
      stream->Disconnect();
      stream->Close();
      DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
    }
    DIOFACTORY::DelInstance();
    WSACleanup();
    MainFormQueueTest::TearDown();
  }

  /// The stream becomes the window's open UDP side (or serial side).
  void Attach(bool asuart) {
    if (asuart)
      form->UseUARTStream(stream, true);
    else
      form->UseUDPStream(stream, true);
  }

  bool Send(const BYTES& datagram) {
    SOCKADDR_IN to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    to.sin_port = htons(static_cast<USHORT>(port));
    return sendto(sender, reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()), 0,
                  reinterpret_cast<SOCKADDR*>(&to), sizeof(to)) == static_cast<int>(datagram.size());
  }

  int port = 0;
  DIOSTREAMUDPCONFIG config;
  DIOSTREAM* stream = nullptr;
  SOCKET sender = INVALID_SOCKET;
};

TEST_F(MainFormReaderTest, PacketsOfOneDatagramReachThePagesInOrder) {
  EXPECT_EQ(form->GetQueue().GetUDPReader()->GetGroupID(), MAINFORM_READTHREADGROUP);
  EXPECT_EQ(Text(form->GetQueue().GetUDPReader()->GetName()), u"TMainForm::ReadUDP");
  EXPECT_EQ(Text(form->GetQueue().GetUARTReader()->GetName()), u"TMainForm::ReadUART");
  Attach(false);
  std::vector<BYTES> packets;
  for (int c = 0; c < 10; c++) packets.push_back(Packet(P, L, 0, Wide("line " + std::to_string(c))));
  BYTES datagram;
  for (const BYTES& p : packets) datagram.insert(datagram.end(), p.begin(), p.end());
  ASSERT_TRUE(Send(datagram));
  ASSERT_TRUE(testsupport::WaitFor([&]() { return QueueSize() == 10; }));
  EXPECT_EQ(stream->GetInXBuffer()->GetSize(), 0u);
  form->ProcessDBGMessages();
  std::vector<std::u16string> expected;
  for (int c = 0; c < 10; c++) expected.push_back(Wide("line " + std::to_string(c)));
  EXPECT_EQ(Lines(form->GetRootOrigin()->page), expected);
  EXPECT_EQ(Lines(form->FindOrigin(P, L)->page), expected);
  EXPECT_EQ(Lines(form->FindOrigin(P, 0)->page), expected);

  // A packet that carries the serial addresses is routed like a serial line.
  ASSERT_TRUE(Send(Packet(SERIAL, SERIAL, 0, u"looks serial")));
  ASSERT_TRUE(testsupport::WaitFor([&]() { return QueueSize() == 1; }));
  form->ProcessDBGMessages();
  EXPECT_EQ(Lines(form->GetUARTOrigin()->page), std::vector<std::u16string>{u"looks serial"});
  EXPECT_EQ(Lines(form->GetRootOrigin()->page).size(), 10u);
}

TEST_F(MainFormReaderTest, DamagedPacketIsReportedOnTheGuiThreadAndTheNextOneStillArrives) {
  Attach(false);
  ASSERT_TRUE(Send(Join({Damaged(Packet(P, L, 0, u"damaged")), Packet(P, L, 0, u"after")})));
  ASSERT_TRUE(testsupport::WaitFor([&]() { return QueueSize() == 1; }));
  EXPECT_EQ(QueuedTexts(), std::vector<std::u16string>{u"after"});
  // The reader thread touched no control: the drain writes its count.
  ASSERT_TRUE(Pump([&]() {
    form->CheckPacketErrors();
    return !StatusLines().empty() && StatusLines().back() == PacketsLost(1);
  }));
}

// A run of bad packets, whole or cut short, does not hold up the lines behind it: the round
// that meets them goes on, and the drain's one line counts them all.
TEST_F(MainFormReaderTest, BadPacketsDoNotHoldUpTheLinesBehindThem) {
  BYTES cut = Packet(P, L, 0, u"cut");
  cut.resize(30);
  const struct { const char* name; BYTES bad; } cases[] = {
      {"damaged", Damaged(Packet(P, L, 0, u"damaged"))},
      {"cut short", cut},
  };
  Attach(false);
  int lost = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fifty datagrams of ten.
    BYTES datagram;
    for (int i = 0; i < 10; i++) datagram.insert(datagram.end(), c.bad.begin(), c.bad.end());
    for (int i = 0; i < 50; i++) ASSERT_TRUE(Send(datagram));
    ASSERT_TRUE(Send(Packet(P, L, 0, u"behind them")));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return QueueSize() == 1; }, 30000));
    EXPECT_EQ(QueuedTexts(), std::vector<std::u16string>{u"behind them"});
    lost += 500;
    EXPECT_EQ(form->GetBadPackets(), static_cast<XDWORD>(lost));
    form->DeleteAllDBGMessages();
  }
  ASSERT_TRUE(Pump(
      [&]() {
        form->CheckPacketErrors();
        return form->GetBadPacketsWritten() == static_cast<XDWORD>(lost);
      },
      10000));
  std::vector<std::u16string> lines;
  for (const auto& line : StatusLines())
    if (line.rfind(u"Message lost by packet error", 0) == 0) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::u16string>{PacketsLost(1000)}));
}

TEST_F(MainFormReaderTest, SerialReaderQueuesWithTheSerialAddresses) {
  Attach(true);
  ASSERT_TRUE(Send(Join({Packet(P, L, 0x84, u"from the board"), Packet(0, 0, 0, u"second")})));
  ASSERT_TRUE(testsupport::WaitFor([&]() { return QueueSize() == 2; }));
  form->GetQueue().Lock();
  for (XDWORD c = 0; c < 2; c++) {
    EXPECT_TRUE(form->GetQueue().GetMessages().Get(c)->IsFromUART());
  }
  EXPECT_EQ(form->GetQueue().GetMessages().Get(0)->level, 0x84);
  form->GetQueue().UnLock();
  form->ProcessDBGMessages();
  EXPECT_EQ(Lines(form->GetUARTOrigin()->page), (std::vector<std::u16string>{u"from the board", u"second"}));
  EXPECT_EQ(form->GetRootOrigin()->page->GetLines()->GetCount(), 0);
}

TEST_F(MainFormReaderTest, StoppedDisplayDropsPacketsOnePerRound) {
  form->SetRunning(false);
  BYTES datagram;
  for (int c = 0; c < 5; c++) {
    BYTES p = Packet(P, L, 0, u"dropped");
    datagram.insert(datagram.end(), p.begin(), p.end());
  }
  ASSERT_TRUE(Send(datagram));
  ASSERT_TRUE(testsupport::WaitFor([&]() { return stream->GetInXBuffer()->GetSize() == datagram.size(); }));
  // The rounds are the test's own, so that each is seen: the reader's thread is held (out of its
  // function, so no round of its own is under way) and each call is one round.
  ASSERT_TRUE(form->GetQueue().GetUDPReader()->Run(false));
  ASSERT_TRUE(testsupport::WaitFor([&]() { return !form->GetQueue().GetUDPReader()->IsInFunction(); }));
  Attach(false);
  const XDWORD packet = static_cast<XDWORD>(datagram.size() / 5);
  for (int left = 4; left >= 0; left--) {
    TMainForm::ReadUDP(form);
    EXPECT_EQ(stream->GetInXBuffer()->GetSize(), static_cast<XDWORD>(left) * packet);
    EXPECT_EQ(QueueSize(), 0u);
  }
  ASSERT_TRUE(form->GetQueue().GetUDPReader()->Run(true));

  form->SetRunning(true);
  ASSERT_TRUE(Send(Packet(P, L, 0, u"running again")));
  ASSERT_TRUE(testsupport::WaitFor([&]() { return QueueSize() == 1; }));
  EXPECT_EQ(QueuedTexts(), std::vector<std::u16string>{u"running again"});
}

TEST_F(MainFormReaderTest, RunShowsOnlyPacketsThatArriveAfterIt) {
  form->ButtonStopClick(form->ButtonStop);
  ASSERT_FALSE(form->IsRunning());
  BYTES datagram;
  for (int c = 0; c < 50; c++) {
    BYTES p = Packet(P, L, 0, u"sent while stopped");
    datagram.insert(datagram.end(), p.begin(), p.end());
  }
  ASSERT_TRUE(Send(datagram));
  ASSERT_TRUE(testsupport::WaitFor([&]() { return stream->GetInXBuffer()->GetSize() == datagram.size(); }));
  // The stream is the window's; its reader is held off until Run, so nothing drops meanwhile.
  form->UseUDPStream(stream, false);

  form->ButtonStopClick(form->ButtonRun);
  ASSERT_TRUE(form->IsRunning());
  EXPECT_EQ(stream->GetInXBuffer()->GetSize(), 0u);
  form->UseUDPStream(stream, true);
  ASSERT_TRUE(Send(Packet(P, L, 0, u"sent after Run")));
  ASSERT_TRUE(testsupport::WaitFor([&]() { return QueueSize() >= 1; }));
  EXPECT_EQ(QueuedTexts(), std::vector<std::u16string>{u"sent after Run"});
  form->ProcessDBGMessages();
  EXPECT_EQ(Lines(form->GetRootOrigin()->page), std::vector<std::u16string>{u"sent after Run"});
}

TEST_F(MainFormReaderTest, ClosedSideIsNotRead) {
  ASSERT_TRUE(Send(Packet(P, L, 0, u"waits")));
  ASSERT_TRUE(testsupport::WaitFor([&]() { return stream->GetInXBuffer()->GetSize() > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(QueueSize(), 0u);
  EXPECT_GT(stream->GetInXBuffer()->GetSize(), 0u);
  Attach(false);
  ASSERT_TRUE(testsupport::WaitFor([&]() { return QueueSize() == 1; }));
}

}  // namespace
