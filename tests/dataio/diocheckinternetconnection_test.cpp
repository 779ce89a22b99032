// Tests of the internet check: probe targets, the first wait, states and cuts (scripted pings), and pings of loopback.
#include "diocheckinternetconnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "dioicmpflood.h"
#include "dioicmptestsupport.h"
#include "diochecktcpipconnection.h"
#include "diochecktcpipconnections.h"
#include "diofactory.h"
#include "dioscriptedping.h"
#include "sandbox.h"
#include "testsupport.h"
#include "xdatetime.h"
#include "xstring.h"
#include "xthread.h"

namespace {

using CLOCK = std::chrono::steady_clock;
using pingtest::SCRIPT;

long long MillisecondsSince(CLOCK::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - start).count();
}

std::u16string Probe(int index) {
  XSTRING host;
  if (!DIOCHECKINTERNETCONNECTION::GetProbeTarget(index, host)) return u"?";
  return std::u16string(host.Get(), host.GetSize());
}

/// Scripted pings; the probe targets are the loopback ones the sandbox sets.
class DIOCHECKINTERNETCONNECTIONTest : public testing::Test {
 protected:
  void SetUp() override {
    SCRIPT::Get().Reset();
    ASSERT_TRUE(DIOFACTORY::SetInstance(new pingtest::SCRIPTEDPINGFACTORY()));
    // The previous check's result and the round-robin index are kept once for the process:
    // a test that ended with the connection up would make the next one find a cut.
    DIOCHECKINTERNETCONNECTION::ResetProcessState();
  }
  void TearDown() override {
    sandbox::KeepProbeTargetsLocal();
    DIOFACTORY::DelInstance();
  }
};

}  // namespace

TEST_F(DIOCHECKINTERNETCONNECTIONTest, TheSandboxPointsTheProbeTargetsAtLoopbackAndTheyCanBeReplaced) {
  EXPECT_EQ(Probe(0), u"127.0.0.1");
  EXPECT_EQ(Probe(1), u"127.0.0.2");
  EXPECT_EQ(Probe(2), u"127.0.0.3");
  EXPECT_EQ(Probe(3), u"?");
  EXPECT_EQ(Probe(-1), u"?");

  EXPECT_TRUE(DIOCHECKINTERNETCONNECTION::SetProbeTarget(1, u"127.0.0.9"));
  EXPECT_EQ(Probe(1), u"127.0.0.9");
  EXPECT_FALSE(DIOCHECKINTERNETCONNECTION::SetProbeTarget(3, u"127.0.0.9"));
  std::u16string longhost(300, u'a');
  EXPECT_FALSE(DIOCHECKINTERNETCONNECTION::SetProbeTarget(0, longhost.c_str()));
  EXPECT_EQ(Probe(0), u"127.0.0.1");
}

// The monitor's own targets, whatever the environment holds: a developer who exported the
// old test switch to run one test by hand still starts a monitor that pings them. Only read
// here, never pinged.
TEST_F(DIOCHECKINTERNETCONNECTIONTest, NoEnvironmentVariableChangesTheDefaultProbeTargets) {
  testsupport::SetEnv("NORVANE_TEST", "1");
  for (int c = 0; c < DIOCHECKINTERNETCONNECTION_NPROBETARGETS; c++)
    EXPECT_TRUE(DIOCHECKINTERNETCONNECTION::SetProbeTarget(c, nullptr));
  const std::u16string product[3] = {Probe(0), Probe(1), Probe(2)};
  sandbox::KeepProbeTargetsLocal();
  testsupport::UnsetEnv("NORVANE_TEST");
  EXPECT_EQ(product[0], u"8.8.8.8");
  EXPECT_EQ(product[1], u"8.8.4.4");
  EXPECT_EQ(product[2], u"198.41.0.4");
  EXPECT_EQ(Probe(0), u"127.0.0.1");
}

TEST_F(DIOCHECKINTERNETCONNECTIONTest, TheConstructorReturnsOnceTheFirstTargetIsCheckedAnsweredOrNot) {
  SCRIPT::Get().delay = 300;
  CLOCK::time_point start = CLOCK::now();
  DIOCHECKINTERNETCONNECTION checker(30);
  long long took = MillisecondsSince(start);
  EXPECT_GE(took, 300);
  EXPECT_LT(took, 2000);

  ASSERT_NE(checker.GetConnections(), nullptr);
  EXPECT_EQ(checker.GetConnections()->GetNConnections(), 3u);
  EXPECT_EQ(checker.GetConnections()->GetThread()->GetGroupID(), 17);
  for (int c = 0; c < 3; c++) {
    DIOCHECKTCPIPCONNECTION* target = checker.GetConnections()->GetConnection(checker.GetConnectionID(c));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(std::u16string(target->GetURL()->Get()), Probe(c));
  }
  EXPECT_EQ(checker.GetConnectionID(3), 0u);
  EXPECT_EQ(SCRIPT::Get().Calls()[0].target, u"127.0.0.1");
  EXPECT_TRUE(checker.GetConnections()->IsPauseActive());
}

TEST_F(DIOCHECKINTERNETCONNECTIONTest, CutsAreOpenedWhenTheConnectionGoesAndClosedWhenItComesBack) {
  DIOCHECKINTERNETCONNECTION checker(30);
  DIOCHECKTCPIPCONNECTIONS* pool = checker.GetConnections();
  pool->SetPauseActive(false);  // rounds back to back, so that a change shows at once

  // Down from the start: no cut, as the connection was never seen.
  EXPECT_FALSE(checker.Check());
  EXPECT_TRUE(checker.GetConnectionCuts()->IsEmpty());

  // Up: still no cut. Only the third target answers.
  SCRIPT::Get().Answer(u"127.0.0.3", true);
  ASSERT_TRUE(testsupport::WaitFor([&] { return pool->IsAnyConnected(); }));
  EXPECT_TRUE(checker.Check());
  EXPECT_TRUE(checker.GetConnectionCuts()->IsEmpty());

  // Down: one open cut, and no more while it stays down.
  SCRIPT::Get().AnswerAll(false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return !pool->IsAnyConnected(); }));
  EXPECT_FALSE(checker.Check());
  EXPECT_FALSE(checker.Check());
  ASSERT_EQ(checker.GetConnectionCuts()->GetSize(), 1u);
  DIOCHECKTCPIPCONNECTION_CUT* cut = checker.GetConnectionCuts()->Get(0);
  EXPECT_EQ(cut->GetDuration(), -1);
  EXPECT_GT(cut->GetStartDateTime()->GetYear(), 2000);  // the local time when it began

  // Back after a while: the cut gets its whole seconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  SCRIPT::Get().AnswerAll(true);
  ASSERT_TRUE(testsupport::WaitFor([&] { return pool->IsAnyConnected(); }));
  EXPECT_TRUE(checker.Check());
  EXPECT_TRUE(checker.Check());
  ASSERT_EQ(checker.GetConnectionCuts()->GetSize(), 1u);
  EXPECT_GE(cut->GetDuration(), 2);
  EXPECT_LE(cut->GetDuration(), 4);
}

TEST_F(DIOCHECKINTERNETCONNECTIONTest, CheckAnswersAtOnceWithTheLatestStateWhileAPingRuns) {
  SCRIPT::Get().AnswerAll(true);
  DIOCHECKINTERNETCONNECTION checker(30);
  DIOCHECKTCPIPCONNECTIONS* pool = checker.GetConnections();
  ASSERT_TRUE(testsupport::WaitFor([&] { return pool->IsAnyConnected(); }));
  EXPECT_TRUE(checker.Check());

  // A ping does not end (a silent or unroutable target) while the window asks: the next one,
  // or the one still running when the hold begins. Whatever fails below, the hold ends before
  // the checker, whose worker must finish its ping to end.
  struct RELEASE {
    ~RELEASE() { SCRIPT::Get().hold = false; }
  } release;
  SCRIPT::Get().hold = true;
  pool->SetPauseActive(false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return SCRIPT::Get().held.load() > 0; }));
  std::atomic<bool> answered{false};
  bool state = false;
  std::thread window([&] {
    state = checker.Check();
    answered = true;
  });
  const bool returned = testsupport::WaitFor([&] { return answered.load(); });
  SCRIPT::Get().hold = false;
  window.join();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(state);  // what the last finished pings said
  EXPECT_TRUE(checker.GetConnectionCuts()->IsEmpty());
}

TEST_F(DIOCHECKINTERNETCONNECTIONTest, TheNewest250CutsAreKept) {
  DIOCHECKINTERNETCONNECTION checker(30);
  EXPECT_FALSE(checker.DeleteAllConnectionCuts());
  EXPECT_FALSE(checker.AddConnectionCut(nullptr));
  DIOCHECKTCPIPCONNECTION_CUT cut;
  cut.GetStartDateTime()->SetYear(2020);
  for (int c = 0; c <= 250; c++) {
    cut.SetDuration(c);
    ASSERT_TRUE(checker.AddConnectionCut(&cut));
  }
  XVECTOR<DIOCHECKTCPIPCONNECTION_CUT*>* cuts = checker.GetConnectionCuts();
  ASSERT_EQ(cuts->GetSize(), 250u);
  EXPECT_EQ(cuts->Get(0)->GetDuration(), 1);
  EXPECT_EQ(cuts->Get(249)->GetDuration(), 250);
  EXPECT_EQ(cuts->Get(0)->GetStartDateTime()->GetYear(), 2020);
  EXPECT_NE(cuts->Get(0), &cut);  // a copy is kept
  EXPECT_TRUE(checker.DeleteAllConnectionCuts());
  EXPECT_TRUE(cuts->IsEmpty());
}

// The 10 s are the pool's period, which the wait takes unless given another (here 1 s).
TEST_F(DIOCHECKINTERNETCONNECTIONTest, WithoutPingObjectsTheConstructorWaitsItsTenSecondsAndNothingIsReachable) {
  DIOFACTORY::DelInstance();
  ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOFACTORY()));  // makes no pings
  CLOCK::time_point start = CLOCK::now();
  DIOCHECKINTERNETCONNECTION checker(30, 1);
  long long took = MillisecondsSince(start);
  EXPECT_GE(took, 990);
  EXPECT_LT(took, 10000);
  EXPECT_EQ(checker.GetConnections()->GetPeriod(), 10);
  EXPECT_FALSE(checker.Check());
  EXPECT_TRUE(checker.GetConnectionCuts()->IsEmpty());
}

TEST(DIOCHECKINTERNETCONNECTIONLoopback, RealPingsOfLoopbackTargetsAnswerAndUnknownHostsDoNot) {
  DIOCHECKINTERNETCONNECTION::ResetProcessState();
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  if (!icmptest::Granted()) {
    WSACleanup();
    GTEST_SKIP() << ICMPTEST_SKIPMESSAGE;
  }
  if (testsupport::RunningUnderWine()) {
    WSACleanup();
    GTEST_SKIP() << ICMPTEST_WINESKIPMESSAGE;
  }
  ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
  {
    DIOCHECKINTERNETCONNECTION checker(30);  // the sandbox's loopback targets
    EXPECT_TRUE(checker.Check());
    DIOCHECKTCPIPCONNECTION* first = checker.GetConnections()->GetConnection(checker.GetConnectionID(0));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsConnected());
    EXPECT_EQ(first->GetNChecks(), 1u);
  }
  for (int c = 0; c < 3; c++) DIOCHECKINTERNETCONNECTION::SetProbeTarget(c, u"no.such.host.invalid");
  {
    CLOCK::time_point start = CLOCK::now();
    DIOCHECKINTERNETCONNECTION checker(30);
    EXPECT_LT(MillisecondsSince(start), 8000);
    EXPECT_FALSE(checker.Check());
    EXPECT_EQ(checker.GetConnectionCuts()->GetSize(), 1u);  // it was up a moment ago
  }
  sandbox::KeepProbeTargetsLocal();
  DIOFACTORY::DelInstance();
  WSACleanup();
}

// The check built as the monitor builds it, flooded with foreign ICMP packets during its
// first ping in a network of the test's own where its targets stay silent: the first check
// still ends, and deleting it (the window's close) while the flood goes on returns at once.
TEST(DIOCHECKINTERNETCONNECTIONLoopback, AFloodDoesNotHoldItsDeletionNorGrowItsMemory) {
  DIOCHECKINTERNETCONNECTION::ResetProcessState();
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  std::string why;
  if (testsupport::RunningUnderWine()) why = ICMPTEST_WINESKIPMESSAGE;
  if (why.empty() && !icmptest::Granted()) why = ICMPTEST_SKIPMESSAGE;
  if (why.empty()) icmpflood::EnterSilentNetwork(&why);
  if (why.empty() && !icmptest::SeesOtherTraffic()) why = ICMPTEST_RAWSKIPMESSAGE;
  if (!why.empty()) {
    WSACleanup();
    GTEST_SKIP() << why;
  }
  ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
  const long long before = icmpflood::ResidentBytes();
  long long deleting = -1;
  {
    icmpflood::FLOOD flood;
    DIOCHECKINTERNETCONNECTION* checker = new DIOCHECKINTERNETCONNECTION(30);  // the sandbox's loopback targets
    EXPECT_FALSE(checker->Check());
    CLOCK::time_point start = CLOCK::now();
    delete checker;
    deleting = MillisecondsSince(start);
    EXPECT_GT(flood.Sent(), 10000);  // it was a flood
  }
  const long long peak = icmpflood::PeakResidentBytes();
  EXPECT_LT(deleting, 3000);
#if ICMPFLOOD_RESIDENTSIZEMEANINGFUL
  EXPECT_LT(peak - before, 64LL * 1024 * 1024);
#else
  (void)peak;
  (void)before;
#endif
  sandbox::KeepProbeTargetsLocal();
  DIOFACTORY::DelInstance();
  WSACleanup();
}
