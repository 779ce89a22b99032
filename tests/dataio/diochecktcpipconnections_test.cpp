// Tests of the pool of probe targets with scripted pings: targets and ids, rounds, round-robin, pauses, waits, failures.
#include "diochecktcpipconnections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "diochecktcpipconnection.h"
#include "diofactory.h"
#include "dioscriptedping.h"
#include "diourl.h"
#include "testsupport.h"
#include "xthread.h"

namespace {

using CLOCK = std::chrono::steady_clock;
using pingtest::SCRIPT;

std::vector<std::u16string> Targets(const std::vector<pingtest::CALL>& calls) {
  std::vector<std::u16string> targets;
  for (const pingtest::CALL& call : calls) targets.push_back(call.target);
  return targets;
}

class DIOCHECKTCPIPCONNECTIONSTest : public testing::Test {
 protected:
  void SetUp() override {
    SCRIPT::Get().Reset();
    ASSERT_TRUE(DIOFACTORY::SetInstance(new pingtest::SCRIPTEDPINGFACTORY()));
  }
  void TearDown() override {
    // A case that failed while a ping was held would otherwise wait here for it forever.
    SCRIPT::Get().hold = false;
    pool.End();
    DIOFACTORY::DelInstance();
  }

  /// Adds the targets; their ids in order.
  std::vector<XDWORD> Add(std::initializer_list<const XCHAR*> urls) {
    std::vector<XDWORD> ids;
    for (const XCHAR* url : urls) {
      XDWORD id = 0;
      EXPECT_TRUE(pool.AddConnection(url, id));
      ids.push_back(id);
    }
    return ids;
  }

  // A target's state is the worker's to write under the pool's lock: a test reads it only while
  // the worker waits in a held ping (its last outcome written before that ping began) or after
  // it has ended.
  void HoldWorker() {
    SCRIPT::Get().hold = true;
    ASSERT_TRUE(testsupport::WaitFor([] { return SCRIPT::Get().held.load() > 0; }));
  }
  void StopWorker() { pool.GetThread()->End(); }

  bool WaitForCalls(size_t count, int milliseconds = 5000) {
    return testsupport::WaitFor([&] { return SCRIPT::Get().Calls().size() >= count; }, milliseconds);
  }

  DIOCHECKTCPIPCONNECTIONS pool;
};

}  // namespace

TEST_F(DIOCHECKTCPIPCONNECTIONSTest, TargetsAreFoundAndDeletedByIdFirstComeFirst) {
  EXPECT_EQ(pool.GetPeriod(), 10);
  EXPECT_FALSE(pool.IsPauseActive());
  EXPECT_EQ(pool.GetThread(), nullptr);  // nothing runs before Ini

  XDWORD id = 77;
  EXPECT_FALSE(pool.AddConnection(u"", id));
  EXPECT_EQ(id, 77u);
  std::vector<XDWORD> ids = Add({u"127.0.0.1/", u"127.0.0.2", u"127.0.0.1"});
  EXPECT_EQ(ids[0], ids[2]);  // the same URL once its separator is gone: not refused
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(pool.GetNConnections(), 3u);
  DIOCHECKTCPIPCONNECTION* first = pool.GetConnection(ids[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::u16string(first->GetURL()->Get()), u"127.0.0.1");
  EXPECT_EQ(pool.GetConnection(12345), nullptr);

  first->IncNChecks();
  EXPECT_TRUE(pool.DeleteConnection(ids[0]));  // the first of the two goes
  DIOCHECKTCPIPCONNECTION* second = pool.GetConnection(ids[0]);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetNChecks(), 0u);
  EXPECT_TRUE(pool.DeleteConnection(ids[0]));
  EXPECT_FALSE(pool.DeleteConnection(ids[0]));
  EXPECT_TRUE(pool.DeleteAllConnections());
  EXPECT_EQ(pool.GetNConnections(), 0u);
  EXPECT_FALSE(pool.WaitToAnyConnectionIsChecked(5));  // no target: at once
}

TEST_F(DIOCHECKTCPIPCONNECTIONSTest, OneTargetPerRoundTakesThemInTurnAndWraps) {
  SCRIPT::Get().Answer(u"127.0.0.3", true);
  Add({u"127.0.0.1", u"127.0.0.2", u"127.0.0.3"});
  ASSERT_TRUE(pool.Ini(0, true, true));
  EXPECT_EQ(pool.GetThread()->GetGroupID(), 17);
  EXPECT_EQ(std::u16string(pool.GetThread()->GetName().Get()), u"DIOCHECKTCPIPCONNECTIONS::Ini");
  ASSERT_TRUE(WaitForCalls(7));
  pool.GetThread()->End();

  std::vector<pingtest::CALL> calls = SCRIPT::Get().Calls();
  std::vector<std::u16string> expected = {u"127.0.0.1", u"127.0.0.2", u"127.0.0.3", u"127.0.0.1",
                                          u"127.0.0.2", u"127.0.0.3", u"127.0.0.1"};
  calls.resize(7);
  EXPECT_EQ(Targets(calls), expected);
  for (const pingtest::CALL& call : calls) {
    EXPECT_EQ(call.count, 5);
    EXPECT_EQ(call.pause, 100);
    EXPECT_TRUE(call.stopatfirst);
  }
  // Two targets not answered and one that is: some target is connected.
  EXPECT_TRUE(pool.IsAnyConnected());
  EXPECT_TRUE(pool.IsAnyConnectionChecked());
}

TEST_F(DIOCHECKTCPIPCONNECTIONSTest, ARoundOverAllTargetsStopsAtTheFirstAnsweredOneWhenAsked) {
  struct CASE {
    bool stopatfirst;
    std::vector<std::u16string> round;
  };
  const CASE cases[] = {
      {true, {u"127.0.0.1", u"127.0.0.2"}},
      {false, {u"127.0.0.1", u"127.0.0.2", u"127.0.0.3"}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.stopatfirst);
    SCRIPT::Get().Reset();
    SCRIPT::Get().Answer(u"127.0.0.2", true);
    SCRIPT::Get().Answer(u"127.0.0.3", true);
    Add({u"127.0.0.1", u"127.0.0.2", u"127.0.0.3"});
    ASSERT_TRUE(pool.Ini(0, c.stopatfirst, false));
    ASSERT_TRUE(WaitForCalls(2 * c.round.size()));
    pool.End();

    std::vector<pingtest::CALL> calls = SCRIPT::Get().Calls();
    calls.resize(2 * c.round.size());
    std::vector<std::u16string> expected = c.round;
    expected.insert(expected.end(), c.round.begin(), c.round.end());
    EXPECT_EQ(Targets(calls), expected);
    for (const pingtest::CALL& call : calls) EXPECT_EQ(call.stopatfirst, c.stopatfirst);
  }
}

TEST_F(DIOCHECKTCPIPCONNECTIONSTest, EachTargetKeepsTheOutcomeOfItsLastCheck) {
  std::vector<XDWORD> ids = Add({u"127.0.0.1"});
  SCRIPT::Get().Answer(u"127.0.0.1", true);
  ASSERT_TRUE(pool.Ini(0, true, true));
  ASSERT_TRUE(WaitForCalls(1));
  ASSERT_TRUE(testsupport::WaitFor([&] { return pool.IsAnyConnected(); }));
  DIOCHECKTCPIPCONNECTION* target = pool.GetConnection(ids[0]);
  HoldWorker();
  EXPECT_EQ(target->GetMeanReplyTime(), 7u);
  SCRIPT::Get().hold = false;

  SCRIPT::Get().Answer(u"127.0.0.1", false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return !pool.IsAnyConnected(); }));
  StopWorker();
  EXPECT_EQ(target->GetMeanReplyTime(), 0u);
  EXPECT_GE(target->GetNChecks(), 2u);
}

TEST_F(DIOCHECKTCPIPCONNECTIONSTest, RoundsPauseForThePeriodAndEndCutsAPauseShort) {
  Add({u"127.0.0.1"});
  ASSERT_TRUE(pool.Ini(1, true, true));
  EXPECT_TRUE(pool.IsPauseActive());
  ASSERT_TRUE(WaitForCalls(2, 30000));
  std::vector<pingtest::CALL> calls = SCRIPT::Get().Calls();
  auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(calls[1].when - calls[0].when).count();
  EXPECT_GE(gap, 950);
  EXPECT_LT(gap, 10000);  // only a period read in the wrong unit, as a loaded machine may be late
  EXPECT_TRUE(pool.End());

  // A pause of a minute: End, during it or the round before it, is back long before its end.
  Add({u"127.0.0.1"});
  ASSERT_TRUE(pool.Ini(60, true, true));
  ASSERT_TRUE(WaitForCalls(3, 30000));
  CLOCK::time_point start = CLOCK::now();
  EXPECT_TRUE(pool.End());
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - start).count(), 20000);
  EXPECT_EQ(pool.GetThread(), nullptr);
  EXPECT_EQ(pool.GetNConnections(), 0u);
}

TEST_F(DIOCHECKTCPIPCONNECTIONSTest, WaitingForAFirstCheckLiftsThePause) {
  ASSERT_TRUE(pool.Ini(30, true, true));
  std::vector<XDWORD> ids = Add({u"127.0.0.1"});
  ASSERT_TRUE(WaitForCalls(1));
  // The worker pauses for 30 s now: no second check of the first target comes before the
  // check of the next one (below), which must come after.

  // A new target that nobody checked yet: the wait lets the worker go on at once, long before
  // the 30 s are out.
  EXPECT_TRUE(pool.DeleteConnection(ids[0]));
  Add({u"127.0.0.2"});
  CLOCK::time_point start = CLOCK::now();
  ASSERT_TRUE(pool.WaitToAnyConnectionIsChecked(25));
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - start).count(), 20000);
  EXPECT_TRUE(pool.IsPauseActive());
  const std::vector<std::u16string> targets = Targets(SCRIPT::Get().Calls());
  ASSERT_GE(targets.size(), 2u);
  EXPECT_EQ(targets[0], u"127.0.0.1");
  EXPECT_EQ(targets[1], u"127.0.0.2");
}

TEST_F(DIOCHECKTCPIPCONNECTIONSTest, WithoutAPingObjectNothingIsEverChecked) {
  DIOFACTORY::DelInstance();
  ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOFACTORY()));  // makes no pings
  Add({u"127.0.0.1"});
  EXPECT_FALSE(pool.Ini(1, true, true));
  CLOCK::time_point start = CLOCK::now();
  EXPECT_FALSE(pool.WaitToAnyConnectionIsChecked(1));
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - start).count(), 950);
  EXPECT_FALSE(pool.IsAnyConnected());
  EXPECT_TRUE(SCRIPT::Get().Calls().empty());
}

TEST_F(DIOCHECKTCPIPCONNECTIONSTest, QuestionsAboutTheTargetsNeverWaitForAPingUnderWay) {
  SCRIPT::Get().Answer(u"127.0.0.1", true);
  std::vector<XDWORD> ids = Add({u"127.0.0.1", u"127.0.0.2"});
  SCRIPT::Get().hold = true;
  ASSERT_TRUE(pool.Ini(0, true, true));
  ASSERT_TRUE(WaitForCalls(1));  // the ping of 127.0.0.1 has begun and does not end

  // Every question, and the deletion of the very target being pinged, is answered meanwhile.
  std::atomic<bool> answered{false};
  bool connected = true, checked = true;
  std::thread asker([&] {
    connected = pool.IsAnyConnected();
    checked = pool.IsAnyConnectionChecked();
    pool.DeleteConnection(ids[0]);
    answered = true;
  });
  const bool returned = testsupport::WaitFor([&] { return answered.load(); });
  SCRIPT::Get().hold = false;
  asker.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(connected);  // the latest known state: nothing checked yet
  EXPECT_FALSE(checked);

  // The deleted target's answer goes nowhere; only the other one is checked from now on.
  size_t before = SCRIPT::Get().Calls().size();
  ASSERT_TRUE(WaitForCalls(before + 2));
  StopWorker();
  std::vector<pingtest::CALL> calls = SCRIPT::Get().Calls();
  for (size_t c = before; c < calls.size(); c++) EXPECT_EQ(calls[c].target, u"127.0.0.2");
  EXPECT_EQ(pool.GetNConnections(), 1u);
  EXPECT_FALSE(pool.IsAnyConnected());
  EXPECT_GE(pool.GetConnection(ids[1])->GetNChecks(), 1u);
}

TEST_F(DIOCHECKTCPIPCONNECTIONSTest, ARoundOverAllTargetsPingsWithoutTheLockAndRecordsEachOutcome) {
  SCRIPT::Get().Answer(u"127.0.0.2", true);
  std::vector<XDWORD> ids = Add({u"127.0.0.1", u"127.0.0.2"});
  SCRIPT::Get().hold = true;
  ASSERT_TRUE(pool.Ini(0, false, false));
  ASSERT_TRUE(WaitForCalls(1));
  std::atomic<bool> answered{false};
  std::thread asker([&] {
    pool.IsAnyConnected();
    answered = true;
  });
  const bool returned = testsupport::WaitFor([&] { return answered.load(); });
  SCRIPT::Get().hold = false;
  asker.join();
  EXPECT_TRUE(returned);
  ASSERT_TRUE(testsupport::WaitFor([&] { return pool.IsAnyConnected(); }));
  StopWorker();
  EXPECT_FALSE(pool.GetConnection(ids[0])->IsConnected());
  EXPECT_EQ(pool.GetConnection(ids[1])->GetMeanReplyTime(), 7u);
}
