// Tests of the worker cycle with a small loopback stream kind: connect, exchange, disconnect, events.
#include "diostreamcycle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diostream.h"
#include "diostreamconfig.h"
#include "diostreamxevent.h"
#include "testsupport.h"
#include "w32testplatform.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xfsmachine.h"
#include "xobserver.h"
#include "xpublisher.h"
#include "xstring.h"
#include "xthread.h"

namespace {

enum LOOPSTATE { IDLE = 0, CONNECTING = 1, CONNECTED = 2, EXCHANGING = 3, DISCONNECTING = 5 };
const int HIGHESTSTATE = 5;

/// A stream kind whose device is a loopback: what the worker sends comes back as received.
/// Its table and actions follow the socket kinds (ready at the first test, at most 10240
/// bytes a cycle, a device failure asks for the disconnecting state).
class LOOPSTREAM : public DIOSTREAM, public XFSMACHINE {
 public:
  LOOPSTREAM() : XFSMACHINE(IDLE) {
    status.store(DIOSTREAMSTATUS_DISCONNECTED);
    AddState(IDLE, CONNECTING, CONNECTING, CONNECTED, CONNECTED, DISCONNECTING, DISCONNECTING, -1);
    AddState(CONNECTING, CONNECTED, CONNECTED, EXCHANGING, EXCHANGING, 4, 4, DISCONNECTING, DISCONNECTING, -1);
    AddState(CONNECTED, CONNECTING, CONNECTING, EXCHANGING, EXCHANGING, 4, 4, DISCONNECTING, DISCONNECTING, -1);
    AddState(EXCHANGING, CONNECTING, CONNECTING, CONNECTED, CONNECTED, 4, 4, DISCONNECTING, DISCONNECTING, -1);
    AddState(DISCONNECTING, CONNECTING, CONNECTING, CONNECTED, CONNECTED, EXCHANGING, EXCHANGING, 4, 4, -1);
    thread = XFACTORY::GetInstance()->CreateThread(9, u"LOOPSTREAM::LOOPSTREAM", ThreadConnection, this);
  }
  ~LOOPSTREAM() override { XFACTORY::GetInstance()->DeleteThread(9, thread); }

  DIOSTREAMCONFIG* GetConfig() override { return config; }
  bool SetConfig(DIOSTREAMCONFIG* c) override {
    if (!c) return false;
    config = c;
    return true;
  }
  bool Open() override {
    if (!thread) return false;
    SetEvent(CONNECTING);
    status.store(DIOSTREAMSTATUS_CONNECTING);
    ResetXBuffers();
    ResetConnectionStatistics();
    return thread->Ini(true);
  }
  bool Disconnect() override { return DIOSTREAMCYCLE::Disconnect(this, this, thread, DISCONNECTING); }
  bool Close() override {
    if (!thread) return false;
    thread->End();
    return true;
  }

  XTHREAD* GetThread() { return thread; }
  void SetStatus(XBYTE s) { status.store(s); }

  // What the test can make the device do.
  std::atomic<bool> failnext{false};     ///< the next exchange fails
  std::atomic<bool> selfevents{false};   ///< each exchange asks for its own state again
  std::atomic<bool> holdexchange{false}; ///< the next exchange waits for `release`
  std::atomic<bool> inexchange{false};
  std::atomic<bool> release{false};
  std::atomic<int> cycles{0};

  static void ThreadConnection(void* param) {
    LOOPSTREAM* stream = static_cast<LOOPSTREAM*>(param);
    stream->cycles++;
    switch (DIOSTREAMCYCLE::Step(stream, stream, HIGHESTSTATE, DISCONNECTING)) {
      case DIOSTREAMCYCLESTEP_ENTRY: stream->Entry(stream->GetCurrentState()); break;
      case DIOSTREAMCYCLESTEP_STEADY: stream->Steady(stream->GetCurrentState()); break;
      default: break;
    }
  }

 private:
  void Entry(int state) {
    switch (state) {
      case CONNECTED: DIOSTREAMCYCLE::EnterConnected(this, this, EXCHANGING); break;
      case DISCONNECTING: DIOSTREAMCYCLE::EnterDisconnecting(this, thread); break;
      default: break;
    }
  }

  void Steady(int state) {
    if (state == CONNECTING) {
      status.store(DIOSTREAMSTATUS_CONNECTED);
      SetEvent(CONNECTED);
    } else if (state == EXCHANGING) {
      Exchange();
    }
  }

  void Exchange() {
    if (holdexchange.exchange(false)) {
      inexchange = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      inexchange = false;
    }
    if (failnext.exchange(false)) {
      SetEvent(DISCONNECTING);
      return;
    }
    XBYTE chunk[10240];
    outbuffer->SetLocked(true);
    XDWORD n = outbuffer->GetSize();
    if (n > sizeof(chunk)) n = sizeof(chunk);
    if (n) outbuffer->Get(chunk, n, 0);
    outbuffer->SetLocked(false);
    if (n) {
      outbuffer->Extract(nullptr, 0, n);
      EXPECT_TRUE(inbuffer->Add(chunk, n));
    }
    if (selfevents) SetEvent(EXCHANGING);
  }

  DIOSTREAMCONFIG* config = nullptr;
  XTHREAD* thread = nullptr;
};

/// Records the stream events it receives, in order.
class RECORDER : public XOBSERVER {
 public:
  explicit RECORDER(DIOSTREAM* stream) : stream(stream) {
    for (XDWORD type : TYPES) XPUBLISHER::GetInstance()->SubscribeEvent(type, stream, this);
  }
  ~RECORDER() override {
    for (XDWORD type : TYPES) XPUBLISHER::GetInstance()->UnSubscribeEvent(type, stream, this);
  }
  bool HandleEvent(XEVENT* event) override {
    DIOSTREAMXEVENT* e = static_cast<DIOSTREAMXEVENT*>(event);
    std::lock_guard<std::mutex> guard(lock);
    types.push_back(event->GetEventType());
    families.push_back(event->GetEventFamily());
    streams.push_back(e->GetDIOStream());
    return true;
  }
  std::vector<XDWORD> Types() {
    std::lock_guard<std::mutex> guard(lock);
    return types;
  }
  std::vector<XDWORD> Families() {
    std::lock_guard<std::mutex> guard(lock);
    return families;
  }
  std::vector<DIOSTREAM*> Streams() {
    std::lock_guard<std::mutex> guard(lock);
    return streams;
  }

 private:
  static constexpr XDWORD TYPES[3] = {DIOSTREAMXEVENTTYPE_CONNECTING, DIOSTREAMXEVENTTYPE_CONNECTED,
                                      DIOSTREAMXEVENTTYPE_DISCONNECTED};
  DIOSTREAM* stream;
  std::mutex lock;
  std::vector<XDWORD> types;
  std::vector<XDWORD> families;
  std::vector<DIOSTREAM*> streams;
};

const std::vector<XDWORD> UPANDDOWN = {DIOSTREAMXEVENTTYPE_CONNECTED, DIOSTREAMXEVENTTYPE_DISCONNECTED};

class DIOSTREAMCYCLETest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(stream.GetThread(), nullptr); }
  void TearDown() override {
    stream.Close();
#if defined(NORVANE_W32_STANDIN)
    w32::ClearFaults();
#endif
  }

  LOOPSTREAM stream;
  RECORDER recorder{&stream};
};

TEST_F(DIOSTREAMCYCLETest, ConnectsExchangesAndDisconnectsWithItsEventsInOrder) {
  EXPECT_TRUE(stream.IsDisconnected());
  ASSERT_TRUE(stream.Open());
  ASSERT_TRUE(stream.WaitToConnected(5));
  ASSERT_TRUE(testsupport::WaitFor([&] { return stream.GetCurrentState() == EXCHANGING; }));

  EXPECT_TRUE(stream.WriteStr("hello\r\nworld\r\n"));
  ASSERT_TRUE(stream.WaitToFilledReadingBuffer(14, 5));
  EXPECT_TRUE(stream.WaitToFlushOutXBuffer(5));
  XSTRING line;
  ASSERT_TRUE(stream.ReadStr(line));
  EXPECT_EQ(std::u16string(line.Get()), u"hello");
  ASSERT_TRUE(stream.ReadStr(line));
  EXPECT_EQ(std::u16string(line.Get()), u"world");
  EXPECT_EQ(stream.GetNBytesRead(), 14u);
  EXPECT_EQ(stream.GetNBytesWrite(), 14u);

  EXPECT_TRUE(stream.Disconnect());
  EXPECT_TRUE(stream.IsDisconnected());
  EXPECT_EQ(stream.GetCurrentState(), DISCONNECTING);
  // The thread lives on without calling the worker.
  EXPECT_FALSE(stream.GetThread()->IsRunning());
  EXPECT_EQ(stream.GetThread()->GetStatus(), XTHREADSTATUS_STOP);

  EXPECT_EQ(recorder.Types(), UPANDDOWN);
  EXPECT_EQ(recorder.Families(), std::vector<XDWORD>(2, DIOSTREAMXEVENT_FAMILY));
  EXPECT_EQ(recorder.Streams(), std::vector<DIOSTREAM*>(2, &stream));
}

TEST_F(DIOSTREAMCYCLETest, OpensAgainAfterClose) {
  for (int round = 0; round < 2; round++) {
    ASSERT_TRUE(stream.Open());
    ASSERT_TRUE(stream.WaitToConnected(5)) << round;
    ASSERT_TRUE(testsupport::WaitFor([&] { return stream.GetCurrentState() == EXCHANGING; }));
    stream.Disconnect();
    EXPECT_TRUE(stream.IsDisconnected());
    EXPECT_TRUE(stream.Close());
  }
  std::vector<XDWORD> twice = UPANDDOWN;
  twice.insert(twice.end(), UPANDDOWN.begin(), UPANDDOWN.end());
  EXPECT_EQ(recorder.Types(), twice);
}

TEST_F(DIOSTREAMCYCLETest, ADeviceFailureDisconnectsTheStream) {
  ASSERT_TRUE(stream.Open());
  ASSERT_TRUE(stream.WaitToConnected(5));
  ASSERT_TRUE(testsupport::WaitFor([&] { return stream.GetCurrentState() == EXCHANGING; }));
  stream.failnext = true;
  EXPECT_TRUE(stream.WaitToDisconnected(5));
  EXPECT_TRUE(testsupport::WaitFor([&] { return !stream.GetThread()->IsRunning(); }));
  EXPECT_EQ(recorder.Types(), UPANDDOWN);
  // Nothing left to wait for.
  EXPECT_TRUE(stream.Disconnect());
}

TEST_F(DIOSTREAMCYCLETest, ADisconnectRequestSurvivesTheWorkersOwnEvents) {
  stream.selfevents = true;
  ASSERT_TRUE(stream.Open());
  ASSERT_TRUE(stream.WaitToConnected(5));
  ASSERT_TRUE(testsupport::WaitFor([&] { return stream.GetCurrentState() == EXCHANGING; }));

  // Catch the worker inside an exchange, let the disconnect's event land, then let the
  // exchange overwrite it with its own event.
  stream.holdexchange = true;
  ASSERT_TRUE(testsupport::WaitFor([&] { return stream.inexchange.load(); }));
  std::thread disconnecter([&] { stream.Disconnect(); });
  ASSERT_TRUE(testsupport::WaitFor([&] { return stream.GetEvent() == DISCONNECTING; }));
  stream.release = true;

  EXPECT_TRUE(stream.WaitToDisconnected(5));
  disconnecter.join();
  EXPECT_TRUE(stream.IsDisconnected());
  EXPECT_EQ(recorder.Types(), UPANDDOWN);
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
TEST_F(DIOSTREAMCYCLETest, DisconnectDoesNotWaitForAWorkerThatNeverStarted) {
  w32::FailNext("CreateThread", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(stream.Open());
  EXPECT_EQ(stream.GetConnectStatus(), DIOSTREAMSTATUS_CONNECTING);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(stream.Disconnect());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(DIOSTREAMCYCLE_DISCONNECTTIMEOUT));
  EXPECT_TRUE(stream.IsDisconnected());
  EXPECT_TRUE(recorder.Types().empty());

  // The request does not linger: the next Open connects.
  ASSERT_TRUE(stream.Open());
  EXPECT_TRUE(stream.WaitToConnected(5));
  EXPECT_TRUE(testsupport::WaitFor([&] { return stream.GetCurrentState() == EXCHANGING; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(stream.IsConnected());
}
#endif

TEST_F(DIOSTREAMCYCLETest, DisconnectOfADisconnectedStreamReturnsAtOnce) {
  EXPECT_TRUE(stream.IsDisconnected());
  EXPECT_TRUE(stream.Disconnect());
  EXPECT_EQ(stream.GetEvent(), 0);
}

// The cycle's decisions, driven by hand from the test thread (the worker thread is not started).
TEST_F(DIOSTREAMCYCLETest, StepAppliesOnePendingEventPerCycle) {
  // No event: the steady action of the current state.
  EXPECT_EQ(DIOSTREAMCYCLE::Step(&stream, &stream, HIGHESTSTATE, DISCONNECTING), DIOSTREAMCYCLESTEP_STEADY);
  EXPECT_EQ(stream.GetCurrentState(), IDLE);

  // An event above the highest state ends the cycle and stays pending.
  stream.SetEvent(HIGHESTSTATE + 1);
  EXPECT_EQ(DIOSTREAMCYCLE::Step(&stream, &stream, HIGHESTSTATE, DISCONNECTING), DIOSTREAMCYCLESTEP_NONE);
  EXPECT_EQ(stream.GetEvent(), HIGHESTSTATE + 1);
  EXPECT_EQ(stream.GetCurrentState(), IDLE);

  // An event of the table is applied and cleared; the entry action is due.
  stream.SetEvent(CONNECTING);
  EXPECT_EQ(DIOSTREAMCYCLE::Step(&stream, &stream, HIGHESTSTATE, DISCONNECTING), DIOSTREAMCYCLESTEP_ENTRY);
  EXPECT_EQ(stream.GetCurrentState(), CONNECTING);
  EXPECT_EQ(stream.GetEvent(), 0);

  // An event the current state does not list keeps the state, and the entry action still runs.
  stream.SetEvent(CONNECTING);
  EXPECT_EQ(DIOSTREAMCYCLE::Step(&stream, &stream, HIGHESTSTATE, DISCONNECTING), DIOSTREAMCYCLESTEP_ENTRY);
  EXPECT_EQ(stream.GetCurrentState(), CONNECTING);
  EXPECT_EQ(DIOSTREAMCYCLE::Step(&stream, &stream, HIGHESTSTATE, DISCONNECTING), DIOSTREAMCYCLESTEP_STEADY);
}

TEST_F(DIOSTREAMCYCLETest, CommonEntryActionsPostAndMoveOn) {
  stream.SetStatus(DIOSTREAMSTATUS_CONNECTED);
  DIOSTREAMCYCLE::EnterConnected(&stream, &stream, EXCHANGING);
  EXPECT_EQ(stream.GetEvent(), EXCHANGING);

  ASSERT_TRUE(stream.GetThread()->Ini(false));
  ASSERT_TRUE(stream.GetThread()->Run(true));
  DIOSTREAMCYCLE::EnterDisconnecting(&stream, stream.GetThread());
  EXPECT_FALSE(stream.GetThread()->IsRunning());
  EXPECT_TRUE(stream.IsDisconnected());
  EXPECT_EQ(recorder.Types(), UPANDDOWN);
}

}  // namespace
