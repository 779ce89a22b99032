// Tests of the internet indicator of a started window: real pings of loopback probe targets, the first result, the 5000-ms timer.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "diocheckinternetconnection.h"
#include "diochecktcpipconnections.h"
#include "diodnsresolved.h"
#include "mainformfixture.h"
#include "sandbox.h"
#include "testsupport.h"

namespace {

using testsupport::Wide;

using CLOCK = std::chrono::steady_clock;

/// A DNS server on 127.0.0.1 (a port the system picks) that answers every A query with
/// 127.0.0.1 while `answering` holds, and afterwards with no address.
class DNSRESPONDER {
 public:
  DNSRESPONDER() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    worker = std::thread([this] { Run(); });
  }
  ~DNSRESPONDER() {
    stop = true;
    worker.join();
    if (fd >= 0) close(fd);
  }
  DNSRESPONDER(const DNSRESPONDER&) = delete;
  DNSRESPONDER& operator=(const DNSRESPONDER&) = delete;

  int port = 0;
  std::atomic<bool> answering{true};
  std::atomic<int> queries{0};

 private:
  void Run() {
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      unsigned char query[512];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      ssize_t n = recvfrom(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 17) continue;
      queries++;
      // The header with the response flags and the answer count, the question as asked, then
      // an A record that points back at the question's name.
      std::vector<unsigned char> reply(query, query + n);
      reply[2] = 0x81;
      reply[3] = 0x80;
      reply[6] = 0;
      reply[7] = answering ? 1 : 0;
      reply[8] = reply[9] = reply[10] = reply[11] = 0;
      if (answering) {
        const unsigned char record[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
        reply.insert(reply.end(), record, record + sizeof record);
      }
      sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }

  int fd = -1;
  std::atomic<bool> stop{false};
  std::thread worker;
};

long long MillisecondsSince(CLOCK::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - start).count();
}

/// The probe targets are the sandbox's loopback addresses, set again here as the cases change
/// them; the resolver knows no DNS server, so a name resolves nowhere.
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
    sandbox::KeepProbeTargetsLocal();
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
  EXPECT_EQ(form->GetInternetCheck(), nullptr);
  EXPECT_FALSE(form->IsInternetActive());
  EXPECT_TRUE(form->InternetUpdateTimer->GetEnabled());
  EXPECT_EQ(form->InternetUpdateTimer->GetInterval(), 5000u);
  // Dynamic DNS not offered: no resolve timer, and the button stays off.
  EXPECT_FALSE(form->ResolvedOriginTimer->GetEnabled());
  EXPECT_FALSE(form->ButtonDNSUpdate->GetEnabled());

  form->InternetUpdateTimerTimer(nullptr);
  EXPECT_FALSE(form->CheckInternet());
  EXPECT_EQ(Label(), u"Internet [x]");
  EXPECT_EQ(Image(), 0);
  EXPECT_FALSE(form->IsInternetActive());
}

TEST_F(MainFormInternetTest, AnsweredTargetsGiveOnAndTheTimerShowsOffOnceTheirPingsFail) {
  if (!PingsAnswer()) GTEST_SKIP() << "no ICMP socket on this host";
  // The targets are names that a DNS server of the test resolves to loopback until the cable
  // is pulled; from then on it knows no address for them, so every ping of the pool fails, as
  // when the line is gone. No packet leaves the machine.
  {
    DNSRESPONDER dns;
    ASSERT_NE(dns.port, 0);
    const std::u16string server = u"127.0.0.1:" + Wide(std::to_string(dns.port));
    ASSERT_TRUE(DIODNSRESOLVED::GetInstance()->AddDNSServer(server.c_str()));
    SetTargets(u"probe1.test", u"probe2.test", u"probe3.test");

    CLOCK::time_point start = CLOCK::now();
    Start(Ini("ischeckinternetavailable=yes\n"));
    // The first target answered: the start-up did not wait out the check's 10 s. How much
    // sooner it came back is left to the check's own tests, as a loaded machine slows the rest
    // of the start-up.
    EXPECT_LT(MillisecondsSince(start), 10000);
    ASSERT_NE(form->GetInternetCheck(), nullptr);
    EXPECT_TRUE(form->IsInternetActive());
    EXPECT_EQ(Label(), u"Internet ON");
    EXPECT_EQ(Image(), 2);
    // Started after the check: the remaining start-up ran (timers, sources).
    EXPECT_TRUE(form->InternetUpdateTimer->GetEnabled());
    EXPECT_TRUE(form->IsUDPOpen());
    EXPECT_GT(dns.queries.load(), 0);

    // The cable pulled. The pool's rounds follow each other without their 10 s pause, so each
    // target is checked again soon; the next timer turn after the last answered one tells.
    DIOCHECKTCPIPCONNECTIONS* pool = form->GetInternetCheck()->GetConnections();
    ASSERT_NE(pool, nullptr);
    dns.answering = false;
    pool->SetPauseActive(false);
    EXPECT_EQ(Label(), u"Internet ON");
    EXPECT_TRUE(Pump([&] { return Label() == u"Internet OFF"; }, 15000));  // within a few 5 s periods
    EXPECT_EQ(Image(), 0);
    EXPECT_FALSE(form->IsInternetActive());
    EXPECT_EQ(pool->GetNConnections(), static_cast<XDWORD>(DIOCHECKINTERNETCONNECTION_NPROBETARGETS));

    Close();
    EXPECT_EQ(form->GetInternetCheck(), nullptr);
  }
}

TEST_F(MainFormInternetTest, TargetsThatCannotBeReachedGiveOffAtStartUp) {
  SetTargets(u"no.such.host.invalid", u"no.such.host.invalid", u"no.such.host.invalid");
  CLOCK::time_point start = CLOCK::now();
  Start(Ini("ischeckinternetavailable=yes\n"));
  EXPECT_LT(MillisecondsSince(start), 10000);
  ASSERT_NE(form->GetInternetCheck(), nullptr);
  EXPECT_FALSE(form->IsInternetActive());
  EXPECT_EQ(Label(), u"Internet OFF");
  EXPECT_EQ(Image(), 0);
  form->InternetUpdateTimerTimer(nullptr);
  EXPECT_EQ(Label(), u"Internet OFF");
}

}  // namespace
