// Tests of DIODNSRESOLVED: host table, server list and defaults, asking servers in turn, threads, and URLs and UDP clients by name.
#include "diodnsresolved.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "diodnstestserver.h"
#include "diofactory.h"
#include "dioip.h"
#include "diostream.h"
#include "diostreamudpconfig.h"
#include "diourl.h"
#include "diowindowsfactory.h"
#include "sandbox.h"
#include "xstring.h"
#include "testsupport.h"

namespace {

using dnstest::Bytes;

std::string Printed(const DIOIPADDRESS& address) {
  XSTRING text;
  address.GetXString(text);
  std::string out;
  for (XDWORD c = 0; c < text.GetSize(); c++) out += static_cast<char>(text.Get()[c]);
  return out;
}

std::u16string Server(int port) {
  std::string text = "127.0.0.1:" + std::to_string(port);
  return std::u16string(text.begin(), text.end());
}

/// Sockets started, the Windows factory installed, and the process-wide resolver emptied:
/// no servers, no defaults, no hosts, so that nothing is asked but the tests' own servers.
class DIODNSRESOLVEDTest : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
    resolver = DIODNSRESOLVED::GetInstance();
    ASSERT_NE(resolver, nullptr);
    resolver->DeleteAllDefaultDNSServers();
    resolver->DeleteAllDNSServers();
    resolver->DeleteAllHostsResolved();
  }
  void TearDown() override {
    resolver->DeleteAllDNSServers();
    resolver->DeleteAllHostsResolved();
    DIOFACTORY::DelInstance();
    WSACleanup();
  }

  DIODNSRESOLVED* resolver = nullptr;
};

// First in the program: no case before it could have changed the process-wide resolver.
TEST(DIODNSRESOLVEDSandbox, TheProcessWideResolverStartsWithoutDefaultServers) {
  DIODNSRESOLVED* resolver = DIODNSRESOLVED::GetInstance();
  ASSERT_NE(resolver, nullptr);
  EXPECT_EQ(resolver->GetNDefaultDNSServers(), 0u);
  EXPECT_EQ(resolver->GetNDNSServers(), 0u);
}

TEST_F(DIODNSRESOLVEDTest, TheInstanceIsMadeOnceAndKept) {
  EXPECT_EQ(DIODNSRESOLVED::GetInstance(), resolver);
  std::vector<DIODNSRESOLVED*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t c = 0; c < seen.size(); c++) threads.emplace_back([&seen, c] { seen[c] = DIODNSRESOLVED::GetInstance(); });
  for (std::thread& t : threads) t.join();
  for (DIODNSRESOLVED* r : seen) EXPECT_EQ(r, resolver);
}

TEST_F(DIODNSRESOLVEDTest, LocalhostInAnyCaseComesFromTheTable) {
  dnstest::SERVER server(dnstest::AnswerA({10, 1, 2, 3}));
  ASSERT_TRUE(resolver->AddDNSServer(Server(server.Port()).c_str()));
  DIOIP address;
  EXPECT_TRUE(resolver->ResolveURL(u"LOCALHOST", &address, 1, 5));
  EXPECT_EQ(Printed(address), "127.0.0.1");
  EXPECT_EQ(resolver->GetNHostsResolved(), 1u);
  EXPECT_EQ(server.NQueries(), 0);

  // Another resolution keeps the one entry.
  EXPECT_TRUE(resolver->ResolveURL(u"localhost", &address, 1, 5));
  EXPECT_EQ(resolver->GetNHostsResolved(), 1u);
}

TEST_F(DIODNSRESOLVEDTest, FixedHostsAnswerWithoutAQuery) {
  dnstest::SERVER server(dnstest::AnswerA({10, 1, 2, 3}));
  ASSERT_TRUE(resolver->AddDNSServer(Server(server.Port()).c_str()));
  ASSERT_TRUE(resolver->AddHostResolved(u"printer.lan", u"10.9.8.7"));
  // No check for an entry of the same host: the first one wins.
  ASSERT_TRUE(resolver->AddHostResolved(u"Printer.LAN", u"10.0.0.0"));
  EXPECT_FALSE(resolver->AddHostResolved(nullptr, u"10.0.0.1"));
  EXPECT_FALSE(resolver->AddHostResolved(u"x", nullptr));

  DIOIP address;
  EXPECT_TRUE(resolver->ResolveURL(u"PRINTER.lan", &address, 1, 5));
  EXPECT_EQ(Printed(address), "10.9.8.7");
  EXPECT_EQ(server.NQueries(), 0);
  // The table was not empty, so no "localhost" entry was added to it.
  EXPECT_EQ(resolver->GetNHostsResolved(), 2u);

  // An entry whose address is no address does not count as an answer.
  ASSERT_TRUE(resolver->AddHostResolved(u"broken.lan", u"not an address"));
  address.Set(1, 1, 1, 1);
  EXPECT_FALSE(resolver->FindHostResolved(u"broken.lan", &address));
  EXPECT_EQ(Printed(address), "1.1.1.1");
  EXPECT_FALSE(resolver->FindHostResolved(u"unknown.lan", &address));
  EXPECT_FALSE(resolver->FindHostResolved(nullptr, &address));

  EXPECT_TRUE(resolver->DeleteAllHostsResolved());
  EXPECT_EQ(resolver->GetNHostsResolved(), 0u);
}

TEST_F(DIODNSRESOLVEDTest, DottedAddressesResolveToThemselves) {
  dnstest::SERVER server(dnstest::AnswerA({10, 1, 2, 3}));
  DIOIP address;
  // With no server at all...
  EXPECT_TRUE(resolver->ResolveURL(u"192.168.1.10", &address, 1, 5));
  EXPECT_EQ(Printed(address), "192.168.1.10");
  // ...and with one, which is not asked.
  ASSERT_TRUE(resolver->AddDNSServer(Server(server.Port()).c_str()));
  EXPECT_TRUE(resolver->ResolveURL(u"10.20.30.40", &address, 1, 5));
  EXPECT_EQ(Printed(address), "10.20.30.40");
  EXPECT_FALSE(resolver->ResolveURL(u"10.20.30", &address, 1, 5));
  EXPECT_EQ(Printed(address), "10.20.30.40");
  EXPECT_EQ(server.NQueries(), 0);
}

TEST_F(DIODNSRESOLVEDTest, NamesFailWithoutServers) {
  DIOIP address;
  address.Set(1, 2, 3, 4);
  EXPECT_FALSE(resolver->ResolveURL(u"host.test", &address, 1, 5));
  EXPECT_EQ(Printed(address), "1.2.3.4");
  EXPECT_EQ(resolver->GetNDNSServers(), 0u);
  EXPECT_FALSE(resolver->ResolveURL(nullptr, &address, 1, 5));
  EXPECT_FALSE(resolver->ResolveURL(u"host.test", nullptr, 1, 5));
}

TEST_F(DIODNSRESOLVEDTest, AServerWithoutAnswerPassesToTheNext) {
  dnstest::SERVER empty([](const Bytes& query, int) { return std::vector<Bytes>{dnstest::Answer(query, {})}; });
  dnstest::SERVER good(dnstest::AnswerA({10, 4, 5, 6}));
  ASSERT_TRUE(resolver->AddDNSServer(Server(empty.Port()).c_str()));
  // A server whose address did not parse is passed over.
  ASSERT_TRUE(resolver->AddDNSServer(u"dns.test:53"));
  ASSERT_TRUE(resolver->AddDNSServer(Server(good.Port()).c_str()));

  DIOIP address;
  EXPECT_TRUE(resolver->ResolveURL(u"host.test", &address, 1, 5));
  EXPECT_EQ(Printed(address), "10.4.5.6");
  EXPECT_EQ(empty.NQueries(), 1);
  EXPECT_EQ(good.NQueries(), 1);

  // The first answer ends the round: a server behind it is not asked.
  dnstest::SERVER later(dnstest::AnswerA({10, 7, 7, 7}));
  ASSERT_TRUE(resolver->AddDNSServer(Server(later.Port()).c_str()));
  EXPECT_TRUE(resolver->ResolveURL(u"host.test", &address, 1, 5));
  EXPECT_EQ(later.NQueries(), 0);
}

TEST_F(DIODNSRESOLVEDTest, NoFurtherServerOnceTheTimeOutHasPassed) {
  // The first server answers without an address after more than a second; with a time-out
  // of 0 s the second is then not asked.
  dnstest::SERVER slow([](const Bytes& query, int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    return std::vector<Bytes>{dnstest::Answer(query, {})};
  });
  dnstest::SERVER good(dnstest::AnswerA({10, 4, 5, 6}));
  ASSERT_TRUE(resolver->AddDNSServer(Server(slow.Port()).c_str()));
  ASSERT_TRUE(resolver->AddDNSServer(Server(good.Port()).c_str()));

  DIOIP address;
  EXPECT_FALSE(resolver->ResolveURL(u"host.test", &address, 1, 0));
  EXPECT_EQ(slow.NQueries(), 1);
  EXPECT_EQ(good.NQueries(), 0);
}

TEST_F(DIODNSRESOLVEDTest, SilentServersHoldAResolutionNoLongerThanItsTimeOutOrItsCut) {
  // Two servers that take every query and never answer.
  dnstest::SOCKETUDP first, second;
  ASSERT_TRUE(resolver->AddDNSServer(Server(first.port).c_str()));
  ASSERT_TRUE(resolver->AddDNSServer(Server(second.port).c_str()));
  std::atomic<bool> cut{false};
  struct CASE {
    const char* name;
    std::function<bool(DIOIP&)> resolve;
    int bound;  ///< milliseconds it may take, then a margin
  } cases[] = {
      // Whole seconds: it ends once more whole seconds than the time-out (0) have passed.
      {"a time-out of whole seconds", [&](DIOIP& ip) { return resolver->ResolveURL(u"host.test", &ip, 1, 0); }, 1000},
      {"a time-out in milliseconds",
       [&](DIOIP& ip) { return resolver->ResolveURLWithin(u"host.test", &ip, 1, 1500); }, 1500},
      {"a URL's time-out in milliseconds", [&](DIOIP& ip) { return DIOURL(u"host.test").ResolveURL(ip, 1500); },
       1500},
      // Cut by another thread once the first server has the query.
      {"a cut", [&](DIOIP& ip) { return resolver->ResolveURLWithin(u"host.test", &ip, 1, 60000, &cut); }, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    cut = false;
    // Queries of the cases before are no sign of this one.
    Bytes stale;
    int staleport = 0;
    while (first.Receive(stale, staleport, 0)) {
    }
    std::thread cutter;
    if (!c.bound) {
      cutter = std::thread([&] {
        Bytes query;
        int from = 0;
        if (first.Receive(query, from, 10000)) cut = true;
      });
    }
    DIOIP ip;
    ip.Set(9, 9, 9, 9);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.resolve(ip));
    const auto took = std::chrono::steady_clock::now() - start;
    if (cutter.joinable()) cutter.join();
    EXPECT_LT(took, std::chrono::milliseconds(c.bound + 2500));  // one silent server alone holds 5 s
    EXPECT_EQ(Printed(ip), "9.9.9.9");
  }
}

struct ServerTextCase {
  const char16_t* text;
  bool result;
  const char* address;
  XWORD port;
};

class DIODNSRESOLVEDServerText : public DIODNSRESOLVEDTest, public testing::WithParamInterface<ServerTextCase> {};

TEST_P(DIODNSRESOLVEDServerText, ScansAddressAndPort) {
  const ServerTextCase& c = GetParam();
  EXPECT_EQ(resolver->AddDNSServer(c.text), c.result);
  ASSERT_EQ(resolver->GetNDNSServers(), c.result ? 1u : 0u);
  if (!c.result) return;
  DIOIP ip;
  XWORD port = 1;
  ASSERT_TRUE(resolver->GetDNSServer(0, ip, port));
  EXPECT_EQ(Printed(ip), c.address);
  EXPECT_EQ(port, c.port);
  EXPECT_FALSE(resolver->GetDNSServer(1, ip, port));
}

INSTANTIATE_TEST_SUITE_P(Table, DIODNSRESOLVEDServerText,
                         testing::Values(ServerTextCase{u"10.0.0.53", true, "10.0.0.53", 0},
                                         ServerTextCase{u"10.0.0.53:5353", true, "10.0.0.53", 5353},
                                         ServerTextCase{u"10.0.0.53:65535", true, "10.0.0.53", 65535},
                                         // An address that does not parse stays 0.0.0.0 (never asked).
                                         ServerTextCase{u"dns.test", true, "", 0},
                                         ServerTextCase{u"10.0.0.53:65536", false, "", 0},
                                         ServerTextCase{u"10.0.0.53:-1", false, "", 0},
                                         ServerTextCase{nullptr, false, "", 0}));

TEST_F(DIODNSRESOLVEDTest, AServerIsAskedOnItsOwnPort) {
  dnstest::SERVER server(dnstest::AnswerA({10, 1, 2, 3}));
  ASSERT_TRUE(resolver->AddDNSServer(Server(server.Port()).c_str()));
  DIOIP address;
  EXPECT_TRUE(resolver->ResolveURL(u"host.test", &address, 1, 5));
  EXPECT_EQ(Printed(address), "10.1.2.3");
  ASSERT_EQ(server.NQueries(), 1);
  EXPECT_EQ(dnstest::QueryName(server.Queries()[0]), "host.test");
}

TEST_F(DIODNSRESOLVEDTest, AnEmptyServerListIsFilledFromTheDefaults) {
  dnstest::SERVER server(dnstest::AnswerA({10, 1, 2, 3}));
  ASSERT_TRUE(resolver->AddDefaultDNSServer(Server(server.Port()).c_str()));
  EXPECT_EQ(resolver->GetNDefaultDNSServers(), 1u);
  EXPECT_FALSE(resolver->AddDefaultDNSServer(nullptr));

  DIOIP address;
  EXPECT_TRUE(resolver->ResolveURL(u"host.test", &address, 1, 5));
  EXPECT_EQ(Printed(address), "10.1.2.3");
  ASSERT_EQ(resolver->GetNDNSServers(), 1u);
  DIOIP ip;
  XWORD port = 0;
  ASSERT_TRUE(resolver->GetDNSServer(0, ip, port));
  EXPECT_EQ(port, server.Port());
  EXPECT_EQ(server.NQueries(), 1);

  // A list that is not empty is left as it is.
  EXPECT_TRUE(resolver->ResolveURL(u"host.test", &address, 1, 5));
  EXPECT_EQ(resolver->GetNDNSServers(), 1u);
}

// Only read, never asked: no test sends anything off this machine. A developer who exported
// the old test switch to run one test by hand still starts a monitor with these servers.
TEST(DIODNSRESOLVEDDefaults, TwoPublicResolversOnTheDNSPortWhateverTheEnvironment) {
  testsupport::SetEnv("NORVANE_TEST", "1");
  DIODNSRESOLVED own;
  testsupport::UnsetEnv("NORVANE_TEST");
  std::vector<std::u16string> defaults;
  for (XDWORD c = 0; c < own.GetNDefaultDNSServers(); c++) {
    XSTRING server;
    defaults.push_back(own.GetDefaultDNSServer(c, server) ? std::u16string(server.Get(), server.GetSize()) : u"?");
  }
  EXPECT_EQ(defaults, (std::vector<std::u16string>{u"8.8.8.8", u"1.1.1.1"}));
  XSTRING past;
  EXPECT_FALSE(own.GetDefaultDNSServer(2, past));
  EXPECT_EQ(own.GetNDNSServers(), 0u);
  sandbox::KeepResolverLocal(&own);
  EXPECT_EQ(own.GetNDefaultDNSServers(), 0u);
}

TEST_F(DIODNSRESOLVEDTest, FirstCallsFromManyThreadsFillTheTablesOnce) {
  dnstest::SERVER server(dnstest::AnswerA({10, 1, 2, 3}));
  ASSERT_TRUE(resolver->AddDefaultDNSServer(Server(server.Port()).c_str()));

  const int NTHREADS = 8;
  std::atomic<int> resolved{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < NTHREADS; c++) {
    threads.emplace_back([&, c] {
      while (!go) std::this_thread::yield();
      DIOIP address;
      std::u16string host = (c % 2) ? u"localhost" : u"host" + std::u16string(1, u'a' + c) + u".test";
      if (resolver->ResolveURL(host.c_str(), &address, 1, 5) &&
          Printed(address) == ((c % 2) ? "127.0.0.1" : "10.1.2.3")) {
        resolved++;
      }
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(resolved, NTHREADS);
  EXPECT_EQ(resolver->GetNHostsResolved(), 1u);
  EXPECT_EQ(resolver->GetNDNSServers(), 1u);
  EXPECT_EQ(server.NQueries(), NTHREADS / 2);
}

TEST_F(DIODNSRESOLVEDTest, URLsResolveThroughTheResolver) {
  dnstest::SERVER server(dnstest::AnswerA({10, 1, 2, 3}));
  ASSERT_TRUE(resolver->AddDNSServer(Server(server.Port()).c_str()));

  XSTRING text(u"stale");
  EXPECT_TRUE(DIOURL(u"host.test").ResolveURL(text));
  EXPECT_EQ(std::u16string(text.Get(), text.GetSize()), u"10.1.2.3");
  DIOIP ip;
  EXPECT_TRUE(DIOURL(u"host.test").ResolveURL(ip));
  EXPECT_EQ(Printed(ip), "10.1.2.3");

  // A server answering 0.0.0.0 gives no address.
  dnstest::SERVER zero(dnstest::AnswerA({0, 0, 0, 0}));
  resolver->DeleteAllDNSServers();
  ASSERT_TRUE(resolver->AddDNSServer(Server(zero.Port()).c_str()));
  EXPECT_FALSE(DIOURL(u"host.test").ResolveURL(text));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(DIOURL(u"host.test").ResolveURL(ip));
  EXPECT_EQ(Printed(ip), "10.1.2.3");
}

TEST_F(DIODNSRESOLVEDTest, AUDPClientReachesAHostByName) {
  dnstest::SOCKETUDP peer;
  dnstest::SERVER server([](const Bytes& query, int) {
    // Only the peer's name is known.
    if (dnstest::QueryName(query) != "peer.test") return std::vector<Bytes>{dnstest::Answer(query, {})};
    return std::vector<Bytes>{dnstest::Answer(query, {dnstest::A({127, 0, 0, 1})})};
  });
  ASSERT_TRUE(resolver->AddDNSServer(Server(server.Port()).c_str()));

  DIOSTREAMUDPCONFIG config;
  config.SetMode(DIOSTREAMMODE_CLIENT);
  ASSERT_TRUE(config.SetRemoteURL(u"peer.test"));
  config.SetRemotePort(peer.port);
  DIOSTREAM* stream = DIOFACTORY::GetInstance()->CreateStreamIO(&config);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(stream->WriteStr("hello by name"));
  EXPECT_TRUE(stream->WaitToFlushOutXBuffer(5));

  Bytes received;
  int from = 0;
  ASSERT_TRUE(peer.Receive(received, from, 5000));
  EXPECT_EQ(std::string(received.begin(), received.end()), "hello by name");
  EXPECT_EQ(server.NQueries(), 1);

  stream->Disconnect();
  stream->Close();
  DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
}

}  // namespace
