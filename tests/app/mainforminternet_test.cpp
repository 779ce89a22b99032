// Tests of the internet indicator of a started window: real pings of loopback probe targets, the first result, the 5000-ms timer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "diocheckinternetconnection.h"
#include "diochecktcpipconnections.h"
#include "diodnsresolved.h"
#include "mainformfixture.h"

namespace {

using CLOCK = std::chrono::steady_clock;

long long MillisecondsSince(CLOCK::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - start).count();
}

/// The probe targets are set to loopback addresses here, not only by NORVANE_TEST, so that a
/// run outside ctest pings nothing beyond the machine; the resolver knows no DNS server, so a
/// name resolves nowhere.
class MainFormInternetTest : public mainformtest::MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    SetTargets(u"127.0.0.1", u"127.0.0.2", u"127.0.0.3");
    DIODNSRESOLVED* resolver = DIODNSRESOLVED::GetInstance();
    resolver->DeleteAllHostsResolved();
    resolver->DeleteAllDNSServers();
    resolver->DeleteAllDefaultDNSServers();
  }
  void TearDown() override {
    MainFormTest::TearDown();
    SetTargets(nullptr, nullptr, nullptr);
  }
  static void SetTargets(const XCHAR* first, const XCHAR* second, const XCHAR* third) {
    DIOCHECKINTERNETCONNECTION::SetProbeTarget(0, first);
    DIOCHECKINTERNETCONNECTION::SetProbeTarget(1, second);
    DIOCHECKINTERNETCONNECTION::SetProbeTarget(2, third);
  }
  /// Pings of loopback answer only where the host grants ICMP sockets: raw ones (CAP_NET_RAW)
  /// or, as the sockets fall back to them, ICMP datagram sockets.
  static bool PingsAnswer() {
    for (int type : {SOCK_RAW, SOCK_DGRAM}) {
      int s = socket(AF_INET, type, IPPROTO_ICMP);
      if (s >= 0) {
        close(s);
        return true;
      }
    }
    return false;
  }

  std::u16string Label() { return form->InternetLabel->GetCaption(); }
  int Image() { return form->InternetImage->GetImageIndex(); }
};

TEST_F(MainFormInternetTest, WithoutTheCheckTheIndicatorStaysOffAndTheTimerChangesNothing) {
  Start(Ini());
  EXPECT_EQ(form->internetcheck, nullptr);
  EXPECT_FALSE(form->isinternetactive);
  EXPECT_TRUE(form->InternetUpdateTimer->GetEnabled());
  EXPECT_EQ(form->InternetUpdateTimer->GetInterval(), 5000u);
  // Dynamic DNS not offered: no resolve timer, and the button stays off.
  EXPECT_FALSE(form->ResolvedOriginTimer->GetEnabled());
  EXPECT_FALSE(form->ButtonDNSUpdate->GetEnabled());

  form->InternetUpdateTimerTimer(nullptr);
  EXPECT_FALSE(form->CheckInternet());
  EXPECT_EQ(Label(), u"Internet [x]");
  EXPECT_EQ(Image(), 0);
  EXPECT_FALSE(form->isinternetactive);
}

TEST_F(MainFormInternetTest, AnsweredLoopbackTargetsGiveOnAndTheTimerShowsOffOnceTheTargetsAreGone) {
  CLOCK::time_point start = CLOCK::now();
  Start(Ini("ischeckinternetavailable=yes\n"));
  if (!PingsAnswer()) GTEST_SKIP() << "no ICMP socket on this host";
  // The first target answered: the start-up did not wait out the check's 10 s (with room for a
  // loaded machine).
  EXPECT_LT(MillisecondsSince(start), 9500);
  ASSERT_NE(form->internetcheck, nullptr);
  EXPECT_TRUE(form->isinternetactive);
  EXPECT_EQ(Label(), u"Internet ON");
  EXPECT_EQ(Image(), 2);
  // Started after the check: the remaining start-up ran (timers, sources).
  EXPECT_TRUE(form->InternetUpdateTimer->GetEnabled());
  EXPECT_TRUE(form->isudpopen);

  // The cable pulled: no target has been answered any more. The next timer turn tells.
  DIOCHECKTCPIPCONNECTIONS* pool = form->internetcheck->GetConnections();
  ASSERT_NE(pool, nullptr);
  for (int c = 0; c < DIOCHECKINTERNETCONNECTION_NPROBETARGETS; c++) pool->DeleteConnection(form->internetcheck->GetConnectionID(c));
  EXPECT_EQ(Label(), u"Internet ON");
  EXPECT_TRUE(Pump([&] { return Label() == u"Internet OFF"; }, 15000));  // within a few 5 s periods
  EXPECT_EQ(Image(), 0);
  EXPECT_FALSE(form->isinternetactive);

  Close();
  EXPECT_EQ(form->internetcheck, nullptr);
}

TEST_F(MainFormInternetTest, TargetsThatCannotBeReachedGiveOffAtStartUp) {
  SetTargets(u"no.such.host.invalid", u"no.such.host.invalid", u"no.such.host.invalid");
  CLOCK::time_point start = CLOCK::now();
  Start(Ini("ischeckinternetavailable=yes\n"));
  EXPECT_LT(MillisecondsSince(start), 9000);
  ASSERT_NE(form->internetcheck, nullptr);
  EXPECT_FALSE(form->isinternetactive);
  EXPECT_EQ(Label(), u"Internet OFF");
  EXPECT_EQ(Image(), 0);
  form->InternetUpdateTimerTimer(nullptr);
  EXPECT_EQ(Label(), u"Internet OFF");
}

}  // namespace
