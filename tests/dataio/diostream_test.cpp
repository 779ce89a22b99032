// Tests of DIOSTREAM: reads and writes with their counters, lines, buffer resets and the waits.
#include "diostream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "diostreamconfig.h"
#include "testsupport.h"
#include "testtext.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xmutex.h"
#include "xpublisher.h"
#include "xstring.h"
#include "xtimer.h"

namespace {

using testsupport::Text;

/// The base with nothing behind it: no worker, the status is set by the test.
class PLAINSTREAM : public DIOSTREAM {
 public:
  DIOSTREAMCONFIG* GetConfig() override { return config; }
  bool SetConfig(DIOSTREAMCONFIG* c) override {
    if (!c) return false;
    config = c;
    return true;
  }
  bool Open() override { return true; }
  bool Close() override { return true; }
  void SetStatus(XBYTE s) { status.store(s); }
  XMUTEX* GetStreamMutex() { return mutex; }
  /// The waits then read this clock (the stream deletes it).
  void UseWaitClock(XTIMER* clock) {
    XFACTORY::GetInstance()->DeleteTimer(xtimerwait);
    xtimerwait = clock;
  }

 private:
  DIOSTREAMCONFIG* config = nullptr;
};

/// A clock the test moves by hand; it counts the readings each thread takes.
class HANDCLOCK : public XTIMER {
 public:
  XQWORD GetMicroSecondsTickCounter() override {
    std::lock_guard<std::mutex> lock(guard);
    readings[std::this_thread::get_id()]++;
    return now.load();
  }
  int Readings(std::thread::id id) {
    std::lock_guard<std::mutex> lock(guard);
    return readings[id];
  }
  std::atomic<XQWORD> now{0};

 private:
  std::mutex guard;
  std::map<std::thread::id, int> readings;
};

std::string Bytes(XBUFFER* b) {
  return b->GetSize() ? std::string(reinterpret_cast<const char*>(b->Get()), b->GetSize()) : std::string();
}

void Put(XBUFFER* b, const std::string& bytes) {
  EXPECT_TRUE(b->Add(reinterpret_cast<const XBYTE*>(bytes.data()), static_cast<XDWORD>(bytes.size())));
}

TEST(DIOSTREAM, StartsConnectingWithEmptyBuffersAndItsTimers) {
  PLAINSTREAM stream;
  EXPECT_EQ(stream.GetConnectStatus(), DIOSTREAMSTATUS_CONNECTING);
  EXPECT_FALSE(stream.IsConnected());
  EXPECT_FALSE(stream.IsDisconnected());
  ASSERT_NE(stream.GetInXBuffer(), nullptr);
  ASSERT_NE(stream.GetOutXBuffer(), nullptr);
  EXPECT_NE(stream.GetInXBuffer(), stream.GetOutXBuffer());
  EXPECT_NE(stream.GetXTimerConnection(), nullptr);
  EXPECT_NE(stream.GetXTimerNotActivity(), nullptr);
  EXPECT_FALSE(stream.IsBlockRead());
  EXPECT_FALSE(stream.IsBlockWrite());
  EXPECT_EQ(stream.GetType(), 0);
  EXPECT_EQ(stream.GetNBytesRead(), 0u);
  EXPECT_EQ(stream.GetNBytesWrite(), 0u);
  EXPECT_TRUE(stream.IsFlushOutXBuffer());
  // The input buffer has its own lock, so the worker and a reader can share it.
  EXPECT_TRUE(stream.GetInXBuffer()->SetLocked(true));
  EXPECT_TRUE(stream.GetInXBuffer()->SetLocked(false));
}

TEST(DIOSTREAM, RegistersItsThreeEventTypesForItsLifetime) {
  XPUBLISHER* publisher = XPUBLISHER::GetInstance();
  XDWORD before = publisher->GetNRegistrations();
  {
    PLAINSTREAM stream;
    EXPECT_EQ(publisher->GetNRegistrations(), before + 3);
    // Registered already: a second registration of the same pair is refused.
    EXPECT_FALSE(stream.RegisterEvent(0x3002));
  }
  EXPECT_EQ(publisher->GetNRegistrations(), before);
}

TEST(DIOSTREAM, ReadTakesFromTheFrontAndCounts) {
  PLAINSTREAM stream;
  Put(stream.GetInXBuffer(), std::string(30, 'x'));
  XBYTE buffer[100];
  EXPECT_EQ(stream.Read(buffer, 100), 30u);
  EXPECT_TRUE(stream.GetInXBuffer()->IsEmpty());
  EXPECT_EQ(stream.GetNBytesRead(), 30u);
  EXPECT_EQ(stream.Read(buffer, 100), 0u);
  EXPECT_EQ(stream.GetNBytesRead(), 30u);

  Put(stream.GetInXBuffer(), "abcdef");
  EXPECT_EQ(stream.Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "abcd");
  EXPECT_EQ(Bytes(stream.GetInXBuffer()), "ef");
  EXPECT_EQ(stream.GetNBytesRead(), 34u);
}

TEST(DIOSTREAM, ReadIntoABufferTakesAtMostItsSize) {
  PLAINSTREAM stream;
  XBUFFER into(false);

  // Empty input: nothing happens to the caller's buffer.
  into.Resize(5);
  EXPECT_EQ(stream.Read(into), 0u);
  EXPECT_EQ(into.GetSize(), 5u);

  Put(stream.GetInXBuffer(), "abc");
  EXPECT_EQ(stream.Read(into), 3u);
  EXPECT_EQ(Bytes(&into), "abc");

  Put(stream.GetInXBuffer(), "defgh");
  into.Resize(2);
  EXPECT_EQ(stream.Read(into), 2u);
  EXPECT_EQ(Bytes(&into), "de");
  EXPECT_EQ(Bytes(stream.GetInXBuffer()), "fgh");

  // A caller's buffer of size 0 asks for nothing and comes back empty.
  into.Resize(0);
  EXPECT_EQ(stream.Read(into), 0u);
  EXPECT_EQ(Bytes(stream.GetInXBuffer()), "fgh");
}

TEST(DIOSTREAM, WriteQueuesAndCountsWriteStrDropsTheTerminator) {
  PLAINSTREAM stream;
  const XBYTE bytes[] = {1, 2, 3};
  EXPECT_EQ(stream.Write(bytes, 3), 3u);
  EXPECT_EQ(stream.Write(nullptr, 3), 0u);
  EXPECT_EQ(stream.Write(bytes, 0), 0u);
  EXPECT_EQ(stream.GetNBytesWrite(), 3u);
  EXPECT_FALSE(stream.IsFlushOutXBuffer());

  EXPECT_TRUE(stream.ResetOutXBuffer());
  EXPECT_TRUE(stream.WriteStr("GET /"));
  EXPECT_FALSE(stream.WriteStr(""));
  EXPECT_FALSE(stream.WriteStr(static_cast<const char*>(nullptr)));
  // The 16-bit form sends the low byte of each character.
  XSTRING text(u" \u0141x");
  EXPECT_TRUE(stream.WriteStr(text));
  EXPECT_EQ(Bytes(stream.GetOutXBuffer()), "GET / Ax");
  EXPECT_EQ(stream.GetNBytesWrite(), 11u);

  XBUFFER more(false);
  Put(&more, "yz");
  EXPECT_EQ(stream.Write(more), 2u);
  EXPECT_EQ(Bytes(stream.GetOutXBuffer()), "GET / Axyz");
}

struct LineCase {
  const char* input;  // what is in the input buffer
  XBYTE status;
  bool result;
  const char16_t* line;
  const char* left;  // what stays in the input buffer
};

class DIOSTREAMReadStr : public testing::TestWithParam<LineCase> {};

TEST_P(DIOSTREAMReadStr, TakesOneLineWithItsEnd) {
  const LineCase& c = GetParam();
  PLAINSTREAM stream;
  stream.SetStatus(c.status);
  Put(stream.GetInXBuffer(), std::string(c.input));
  XSTRING line(u"previous");
  EXPECT_EQ(stream.ReadStr(line), c.result);
  EXPECT_EQ(Text(line), c.line);
  EXPECT_EQ(Bytes(stream.GetInXBuffer()), c.left);
}

const XBYTE UP = DIOSTREAMSTATUS_CONNECTED;
const XBYTE DOWN = DIOSTREAMSTATUS_DISCONNECTED;

INSTANTIATE_TEST_SUITE_P(
    Table, DIOSTREAMReadStr,
    testing::Values(LineCase{"abc\r\ndef", UP, true, u"abc", "def"},
                    LineCase{"abc", UP, false, u"previous", "abc"},
                    LineCase{"a\n\nb", UP, true, u"a", "b"},
                    LineCase{"a\n\rb", UP, true, u"a", "b"},
                    LineCase{"a\r\rb", UP, true, u"a", "b"},
                    LineCase{"a\rb", UP, true, u"a", "b"},
                    LineCase{"\r\nrest", UP, true, u"", "rest"},
                    LineCase{"a\n", UP, true, u"a", ""},
                    // A CR at the end may be the first half of CR LF: not a line yet...
                    LineCase{"abc\r", UP, false, u"previous", "abc\r"},
                    LineCase{"abc\r", DIOSTREAMSTATUS_CONNECTING, false, u"previous", "abc\r"},
                    // ...unless no LF can come any more.
                    LineCase{"abc\r", DOWN, true, u"abc", ""}));

TEST(DIOSTREAM, ReadStrTextEndsAtAZeroByte) {
  PLAINSTREAM stream;
  stream.SetStatus(UP);
  Put(stream.GetInXBuffer(), std::string("ab\0cd\nnext", 10));
  XSTRING line;
  EXPECT_TRUE(stream.ReadStr(line));
  EXPECT_EQ(Text(line), u"ab");
  EXPECT_EQ(Bytes(stream.GetInXBuffer()), "next");
}

TEST(DIOSTREAM, ReadStrWithCRAndLFInTwoArrivalsGivesOneLine) {
  PLAINSTREAM stream;
  stream.SetStatus(DIOSTREAMSTATUS_CONNECTED);
  XSTRING line;
  Put(stream.GetInXBuffer(), "HTTP/1.0 200 OK\r");
  EXPECT_FALSE(stream.ReadStr(line));
  Put(stream.GetInXBuffer(), "\nServer: x\r");
  EXPECT_TRUE(stream.ReadStr(line));
  EXPECT_EQ(Text(line), u"HTTP/1.0 200 OK");
  EXPECT_FALSE(stream.ReadStr(line));
  Put(stream.GetInXBuffer(), "\n\r");
  EXPECT_TRUE(stream.ReadStr(line));
  EXPECT_EQ(Text(line), u"Server: x");
  // The empty line that ends the header is there only once its LF is.
  EXPECT_FALSE(stream.ReadStr(line));
  Put(stream.GetInXBuffer(), "\nbody");
  EXPECT_TRUE(stream.ReadStr(line));
  EXPECT_EQ(Text(line), u"");
  EXPECT_FALSE(stream.ReadStr(line));
  EXPECT_EQ(Bytes(stream.GetInXBuffer()), "body");
  EXPECT_EQ(stream.GetNBytesRead(), 30u);
}

TEST(DIOSTREAM, ReadStrTakesALoneCROnceNothingCameBehindIt) {
  PLAINSTREAM stream;
  stream.SetStatus(DIOSTREAMSTATUS_CONNECTED);
  XSTRING line;
  auto next = [&] { return testsupport::WaitFor([&] { return stream.ReadStr(line); }); };

  // A device that ends its lines with CR and then waits: the line comes without more bytes.
  Put(stream.GetInXBuffer(), "hello\r");
  EXPECT_FALSE(stream.ReadStr(line));  // the CR may still get its LF
  ASSERT_TRUE(next());
  EXPECT_EQ(Text(line), u"hello");
  EXPECT_EQ(Bytes(stream.GetInXBuffer()), "");

  // The LF of a CR LF that came after all is the rest of that line end, not an empty line.
  Put(stream.GetInXBuffer(), "\nnext\r\n");
  EXPECT_TRUE(stream.ReadStr(line));
  EXPECT_EQ(Text(line), u"next");

  // Only an LF right behind is taken along: the next line, even an empty one, stays a line.
  Put(stream.GetInXBuffer(), "one\r");
  ASSERT_TRUE(next());
  EXPECT_EQ(Text(line), u"one");
  Put(stream.GetInXBuffer(), "two\rthree\r");
  EXPECT_TRUE(stream.ReadStr(line));
  EXPECT_EQ(Text(line), u"two");
  ASSERT_TRUE(next());
  EXPECT_EQ(Text(line), u"three");
  Put(stream.GetInXBuffer(), "\r");
  ASSERT_TRUE(next());
  EXPECT_EQ(Text(line), u"");
  EXPECT_EQ(stream.GetNBytesRead(), 28u);
}

TEST(DIOSTREAM, ResetsEmptyBuffersAndStatistics) {
  PLAINSTREAM stream;
  Put(stream.GetInXBuffer(), "in");
  Put(stream.GetOutXBuffer(), "out");
  XBYTE b[2];
  stream.Read(b, 2);
  EXPECT_EQ(stream.Write(b, 2), 2u);
  EXPECT_TRUE(stream.ResetXBuffers());
  EXPECT_TRUE(stream.GetInXBuffer()->IsEmpty());
  EXPECT_TRUE(stream.GetOutXBuffer()->IsEmpty());

  stream.GetXTimerConnection()->AddSeconds(100);
  stream.GetXTimerNotActivity()->AddSeconds(100);
  EXPECT_TRUE(stream.ResetConnectionStatistics());
  EXPECT_EQ(stream.GetNBytesRead(), 0u);
  EXPECT_EQ(stream.GetNBytesWrite(), 0u);
  EXPECT_LT(stream.GetXTimerConnection()->GetMeasureSeconds(), 100u);
  EXPECT_LT(stream.GetXTimerNotActivity()->GetMeasureSeconds(), 100u);

  // Bytes that move restart the no-activity timer.
  stream.GetXTimerNotActivity()->AddSeconds(100);
  EXPECT_EQ(stream.Write(b, 1), 1u);
  EXPECT_LT(stream.GetXTimerNotActivity()->GetMeasureSeconds(), 100u);
}

TEST(DIOSTREAM, WaitToConnectedEndsAtOnceOnDisconnectedAndOnConnect) {
  PLAINSTREAM stream;
  stream.SetStatus(DIOSTREAMSTATUS_DISCONNECTED);
  EXPECT_FALSE(stream.WaitToConnected(5));
  EXPECT_EQ(stream.GetXTimerConnection()->GetMeasureSeconds(), 0u);

  stream.SetStatus(DIOSTREAMSTATUS_CONNECTING);
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stream.SetStatus(DIOSTREAMSTATUS_CONNECTED);
  });
  EXPECT_TRUE(stream.WaitToConnected(30));
  worker.join();
  EXPECT_TRUE(stream.IsConnected());
  EXPECT_FALSE(stream.WaitToDisconnected(1));
  stream.SetStatus(DIOSTREAMSTATUS_DISCONNECTED);
  EXPECT_TRUE(stream.WaitToDisconnected(1));
}

TEST(DIOSTREAM, WaitsTimeOutInWholeSeconds) {
  PLAINSTREAM stream;
  XTIMER* timer = stream.GetXTimerConnection();

  EXPECT_FALSE(stream.WaitToConnected(1));  // stays connecting
  EXPECT_GE(timer->GetMeasureMilliSeconds(), 1000u);

  stream.SetStatus(DIOSTREAMSTATUS_CONNECTED);
  EXPECT_FALSE(stream.WaitToDisconnected(1));
  EXPECT_GE(timer->GetMeasureMilliSeconds(), 1000u);

  auto start = std::chrono::steady_clock::now();
  Put(stream.GetInXBuffer(), "abc");
  EXPECT_FALSE(stream.WaitToFilledReadingBuffer(5, 1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(stream.GetInXBuffer()->GetSize(), 3u);
  EXPECT_TRUE(stream.WaitToFilledReadingBuffer(3, 1));
  EXPECT_TRUE(stream.WaitToFilledReadingBuffer(0, 0));
}

TEST(DIOSTREAM, WaitToFilledReadingBufferWithoutLimitsReturnsOnTheFirstByte) {
  PLAINSTREAM stream;
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    EXPECT_TRUE(stream.WaitToFilledReadingBuffer(-1, -1));
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_FALSE(returned.load());
  Put(stream.GetInXBuffer(), "x");
  waiter.join();
  EXPECT_TRUE(returned.load());
}

TEST(DIOSTREAM, WaitToFlushOutXBufferDiscardsWhatWasNotSent) {
  PLAINSTREAM stream;
  EXPECT_TRUE(stream.WaitToFlushOutXBuffer(1));

  Put(stream.GetOutXBuffer(), "never sent");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(stream.WaitToFlushOutXBuffer(1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(stream.GetOutXBuffer()->IsEmpty());

  // A sender that drains the buffer ends the wait.
  Put(stream.GetOutXBuffer(), "sent");
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stream.GetOutXBuffer()->Extract(nullptr, 0, 4);
  });
  EXPECT_TRUE(stream.WaitToFlushOutXBuffer(-1));
  sender.join();
}

// Two waiters on one stream: the second, which waits for the stream's mutex meanwhile, does
// not move the first one's deadline, and each times out after its own seconds.
TEST(DIOSTREAM, EveryWaitKeepsItsOwnDeadline) {
  for (bool reading : {true, false}) {
    SCOPED_TRACE(reading ? "WaitToFilledReadingBuffer" : "WaitToFlushOutXBuffer");
    PLAINSTREAM stream;
    HANDCLOCK* clock = new HANDCLOCK;
    stream.UseWaitClock(clock);
    if (!reading) Put(stream.GetOutXBuffer(), "never sent");
    auto wait = [&] { return reading ? stream.WaitToFilledReadingBuffer(1, 2) : stream.WaitToFlushOutXBuffer(2); };
    std::atomic<bool> firstdone{false}, seconddone{false};
    bool first = true, second = true;
    std::thread a([&] {
      first = wait();
      firstdone = true;
    });
    // Its start and at least one test of the time: the first waiter is polling. (No ASSERT
    // while the waiters live: the clock must still be moved on to let them go.)
    EXPECT_TRUE(testsupport::WaitFor([&] { return clock->Readings(a.get_id()) >= 2; }));
    clock->now = 1500000;
    std::thread b([&] {
      second = wait();
      seconddone = true;
    });
    EXPECT_TRUE(testsupport::WaitFor([&] { return clock->Readings(b.get_id()) >= 1; }));
    clock->now = 2000000;  // the first waiter's 2 s are over, the second's not
    EXPECT_TRUE(testsupport::WaitFor([&] { return firstdone.load(); }));
    if (reading) {
      // The second now polls with half a second gone.
      EXPECT_TRUE(testsupport::WaitFor([&] { return clock->Readings(b.get_id()) >= 2; }));
      EXPECT_FALSE(seconddone.load());
    }
    clock->now = 3500000;  // lets every wait end, whatever happened above
    a.join();
    b.join();
    EXPECT_FALSE(first);
    EXPECT_EQ(second, !reading);  // the first flush discarded what was not sent
  }
}

// Two waiters on one stream's connection: one waits 2 s while the other waits 1 s again and
// again, restarting the connection timer each time. The 2 s wait still ends after its own 2 s,
// and the timer measures from the start of the latest wait.
TEST(DIOSTREAM, ConnectionWaitsKeepTheirOwnDeadlineWhileAnotherWaits) {
  struct CASE {
    const char* name;
    XBYTE status;  // a status the wait does not end on
    bool (DIOSTREAM::*wait)(int);
  };
  const CASE cases[] = {
      {"WaitToConnected", DIOSTREAMSTATUS_CONNECTING, &DIOSTREAM::WaitToConnected},
      {"WaitToDisconnected", DIOSTREAMSTATUS_CONNECTED, &DIOSTREAM::WaitToDisconnected},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    PLAINSTREAM stream;
    stream.SetStatus(c.status);
    std::atomic<bool> longdone{false};
    bool longresult = true;
    std::chrono::steady_clock::duration longtook{};
    std::thread longwaiter([&] {
      auto start = std::chrono::steady_clock::now();
      longresult = (stream.*c.wait)(2);
      longtook = std::chrono::steady_clock::now() - start;
      longdone = true;
    });
    // The other loops on its 1 s wait until the long one has returned (30 s guard a hang).
    auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int shortwaits = 0;
    XDWORD sincelatest = 0;
    while (!longdone.load() && std::chrono::steady_clock::now() < guard) {
      EXPECT_FALSE((stream.*c.wait)(1));
      sincelatest = stream.GetXTimerConnection()->GetMeasureMilliSeconds();
      shortwaits++;
    }
    EXPECT_TRUE(longdone.load());
    longwaiter.join();
    EXPECT_FALSE(longresult);
    EXPECT_GE(longtook, std::chrono::seconds(2));
    EXPECT_GE(shortwaits, 1);
    // Right after a 1 s wait the shared timer measures from that wait's start.
    EXPECT_GE(sincelatest, 1000u);
  }
}

TEST(DIOSTREAM, TwoWaitersOnOneStreamWaitOneAfterTheOther) {
  PLAINSTREAM stream;
  HANDCLOCK* clock = new HANDCLOCK;  // shows when a waiter has begun its wait
  stream.UseWaitClock(clock);
  std::atomic<int> order{0};
  int first = 0, second = 0;
  std::atomic<bool> aholds{false};
  std::thread a([&] {
    // The first waiter keeps the stream's (re-entrant) mutex until it has consumed what it
    // waited for, so the second cannot see that byte between the end of the wait and the
    // removal.
    XMUTEX* mutex = stream.GetStreamMutex();
    ASSERT_TRUE(mutex->Lock());
    aholds = true;
    stream.WaitToFilledReadingBuffer(1, -1);
    first = ++order;
    stream.GetInXBuffer()->Extract(nullptr, 0, 1);  // consumes what it waited for
    mutex->UnLock();
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return aholds.load(); }));
  std::thread b([&] {
    stream.WaitToFilledReadingBuffer(1, -1);
    second = ++order;
  });
  // The second has begun its wait (it takes its start time before the mutex the first holds).
  EXPECT_TRUE(testsupport::WaitFor([&] { return clock->Readings(b.get_id()) >= 1; }));
  Put(stream.GetInXBuffer(), "1");
  a.join();
  Put(stream.GetInXBuffer(), "2");
  b.join();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

}  // namespace
