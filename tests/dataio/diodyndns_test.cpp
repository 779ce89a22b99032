// Tests of the dynamic-DNS client against local servers: the update request and its answer words, the public-IP check page and its fallback, the change check.
#include "diodyndns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "diodnsresolved.h"
#include "diodnstestserver.h"
#include "dioip.h"
#include "dioscraperwebfixture.h"
#include "dioscraperwebpublicip.h"
#include "diowebclient.h"

namespace {

using scrapertest::Narrow;
using scrapertest::Text;
using scrapertest::Wide;

/// A client whose endpoints are the local server.
class DIODYNDNSTest : public scrapertest::WEBTEST {
 protected:
  void SetUp() override {
    WEBTEST::SetUp();
    dyndns = std::make_unique<DIODYNDNS>();
    dyndns->GetCheckIPURL()->Set(Wide(Local("/")).c_str());
    dyndns->GetUpdateHost()->Set(Wide("127.0.0.1:" + std::to_string(server->Port())).c_str());
    dyndns->GetLogin()->Set(u"user");
    dyndns->GetPassword()->Set(u"s3cret");
  }
  void TearDown() override {
    dyndns.reset();
    WEBTEST::TearDown();
  }
  /// The fallback's description, pointing at a server of its own.
  void DescribeFallback(httptest::SERVER& other) {
    WriteDescription("ws_publicip.xml", "PUBLICIP",
                     Source("127.0.0.1:" + std::to_string(other.Port()) + "/", "HTML", HTMLValue("IP", 1, "[", "]")));
  }

  std::unique_ptr<DIODYNDNS> dyndns;
};

TEST(DIODYNDNSAnswer, TheFirstWordOfTheTableInOrderGivesTheCode) {
  struct CASE {
    const char16_t* answer;
    int code;
  } cases[] = {
      {u"good 1.2.3.4", 0},   {u"nochg 1.2.3.4", 1}, {u"GOOD 1.2.3.4", 0},     {u"NoChg", 1},
      {u"badsys", 2},         {u"badagent", 3},      {u"badauth 911", 4},      {u"!donator", 5},
      {u"notfqdn", 6},        {u"nohost", 7},        {u"!yours", 8},           {u"abuse", 9},
      {u"numhost", 10},       {u"dnserr", 11},       {u"911", 12},             {u"", 254},
      {u"unknown words", 254}, {u"nochg good", 0},
  };
  DIODYNDNS dyndns;
  for (const CASE& c : cases) EXPECT_EQ(dyndns.GetError(XSTRING(c.answer)), c.code) << Narrow(c.answer);
}

TEST(DIODYNDNSDefaults, TheEndpointsAreSettingsWithDefaults) {
  DIODYNDNS dyndns;
  EXPECT_EQ(std::u16string(dyndns.GetCheckIPURL()->Get()), DIODYNDNS_DEFAULTCHECKIPURL);
  EXPECT_EQ(std::u16string(dyndns.GetUpdateHost()->Get()), DIODYNDNS_DEFAULTUPDATEHOST);
}

TEST_F(DIODYNDNSTest, AnUpdateSendsTheRemoteUpdateRequestWithBasicAuthorization) {
  server->Queue(httptest::Response(200, "nochg 1.2.3.4"));
  DIOIP address;
  address.Set(1, 2, 3, 4);
  EXPECT_EQ(dyndns->Update(XSTRING(u"host.example.net"), address, 5), DIODYNDNS_ERROR_NOCHG);
  ASSERT_EQ(server->Requests().size(), 1u);
  const std::string request = server->Requests()[0];
  EXPECT_EQ(request.rfind("GET /nic/update?hostname=host.example.net&myip=1.2.3.4&wildcard=NOCHG&mx=NOCHG&backmx=NOCHG "
                          "HTTP/1.0\r\n",
                          0),
            0u)
      << request;
  EXPECT_NE(request.find("\r\nUser-Agent: Mozilla 5.0\r\n"), std::string::npos);
  // "user:s3cret" in Base64.
  EXPECT_NE(request.find("\r\nAuthorization: Basic dXNlcjpzM2NyZXQ=\r\n"), std::string::npos) << request;
  EXPECT_EQ(request.find("s3cret"), std::string::npos);

  server->Queue(httptest::Response(200, "good 1.2.3.4"));
  EXPECT_EQ(dyndns->Update(XSTRING(u"host.example.net"), address, 5), DIODYNDNS_ERROR_GOOD);
}

TEST_F(DIODYNDNSTest, TheCheckPageAndTheUpdateGoToTheirOwnPorts) {
  DIODNSRESOLVED::GetInstance()->AddHostResolved(u"moved.example.net", u"1.2.3.4");
  httptest::SERVER update;
  struct CASE {
    const char* name;
    std::string updatehost;
    XBYTE code;
  } cases[] = {
      {"another port", "127.0.0.1:" + std::to_string(update.Port()), DIODYNDNS_ERROR_GOOD},
      // No port: 80, never the check page's port, and its credentials with it.
      {"no port", "127.0.0.1", DIODYNDNS_ERROR_REQUESTFAILED},
  };
  int checks = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    dyndns->GetUpdateHost()->Set(Wide(c.updatehost).c_str());
    server->Queue(httptest::Response(200, "<body>Current IP Address: 5.6.7.8</body>"));
    update.Queue(httptest::Response(200, "good 5.6.7.8"));
    bool changed = false;
    DIOIP newaddress;
    ASSERT_TRUE(dyndns->IsChangedPublicIP(XSTRING(u"moved.example.net"), changed, &newaddress, 5));
    ASSERT_TRUE(changed);
    EXPECT_EQ(dyndns->Update(XSTRING(u"moved.example.net"), newaddress, 2), c.code);
    // The check page's server is asked again after: an update that went there would be one
    // connection more than the check pages it answered.
    server->Queue(httptest::Response(200, "<body>Current IP Address: 5.6.7.8</body>"));
    ASSERT_TRUE(dyndns->GetPublicIP(&newaddress, 5));
    checks += 2;
    EXPECT_EQ(server->Connections(), checks);
    for (const std::string& request : server->Requests()) {
      EXPECT_EQ(request.rfind("GET / HTTP/1.0\r\n", 0), 0u) << request;
      EXPECT_EQ(request.find("Authorization"), std::string::npos) << request;
    }
  }
  ASSERT_EQ(update.Requests().size(), 1u);
  EXPECT_EQ(update.Requests()[0].rfind("GET /nic/update?hostname=moved.example.net&myip=5.6.7.8&", 0), 0u);
  EXPECT_NE(update.Requests()[0].find("\r\nAuthorization: Basic dXNlcjpzM2NyZXQ=\r\n"), std::string::npos);
}

TEST_F(DIODYNDNSTest, TheNoAddressSendsAnEmptyMyIP) {
  server->Queue(httptest::Response(200, "good"));
  DIOIP none;
  EXPECT_EQ(dyndns->Update(XSTRING(u"host.example.net"), none, 5), DIODYNDNS_ERROR_GOOD);
  ASSERT_EQ(server->Requests().size(), 1u);
  EXPECT_EQ(server->Requests()[0].rfind("GET /nic/update?hostname=host.example.net&myip=&wildcard=NOCHG", 0), 0u);
}

TEST_F(DIODYNDNSTest, AFailedRequestIs255AndAnAnswerWithoutAWordIs254) {
  DIOIP address;
  address.Set(1, 2, 3, 4);
  server->Queue(httptest::Response(401, "badauth"));
  EXPECT_EQ(dyndns->Update(XSTRING(u"host.example.net"), address, 5), DIODYNDNS_ERROR_REQUESTFAILED);
  // No response queued: the server closes without answering.
  EXPECT_EQ(dyndns->Update(XSTRING(u"host.example.net"), address, 1), DIODYNDNS_ERROR_REQUESTFAILED);
  server->Queue(httptest::Response(200, ""));
  EXPECT_EQ(dyndns->Update(XSTRING(u"host.example.net"), address, 5), DIODYNDNS_ERROR_UNKNOWN);
}

TEST_F(DIODYNDNSTest, TextsThatWouldChangeWhereTheRequestGoesAreNotSent) {
  DIOIP address;
  address.Set(1, 2, 3, 4);
  for (const char16_t* host : {u"a.example.net&myip=6.6.6.6", u"a b", u"a#b", u"a/b", u"a?b", u"a\\b"}) {
    EXPECT_EQ(dyndns->Update(XSTRING(host), address, 5), DIODYNDNS_ERROR_REQUESTFAILED) << Narrow(host);
  }
  // Basic authorization cannot tell a login holding ':' from its password.
  dyndns->GetLogin()->Set(u"us:er");
  EXPECT_FALSE(DIODYNDNS::IsValidLogin(*dyndns->GetLogin()));
  EXPECT_EQ(dyndns->Update(XSTRING(u"host.example.net"), address, 5), DIODYNDNS_ERROR_REQUESTFAILED);
  EXPECT_EQ(server->Connections(), 0);
}

TEST_F(DIODYNDNSTest, EveryPasswordTravelsOnlyInTheAuthorizationLineToTheUpdateHost) {
  struct CASE {
    const char16_t* login;
    const char16_t* password;
    std::string base64;  // login ":" password
  } cases[] = {
      {u"user", u"top\\secret", "dXNlcjp0b3Bcc2VjcmV0"},
      {u"user", u"p@ss", "dXNlcjpwQHNz"},
      {u"user", u"pa/ss", "dXNlcjpwYS9zcw=="},
      {u"user", u"a:b", "dXNlcjphOmI="},
      {u"user", u"x@y/z\\w:v", "dXNlcjp4QHkvelx3OnY="},
      {u"us@er", u"s3cret", "dXNAZXI6czNjcmV0"},
      {u"do\\main", u"s3cret", "ZG9cbWFpbjpzM2NyZXQ="},
  };
  DIOIP address;
  address.Set(1, 2, 3, 4);
  for (const CASE& c : cases) {
    SCOPED_TRACE(Narrow(c.password));
    dyndns->GetLogin()->Set(c.login);
    dyndns->GetPassword()->Set(c.password);
    EXPECT_TRUE(DIODYNDNS::IsValidLogin(*dyndns->GetLogin()));
    size_t before = server->Requests().size();
    server->Queue(httptest::Response(200, "good 1.2.3.4"));
    EXPECT_EQ(dyndns->Update(XSTRING(u"host.example.net"), address, 5), DIODYNDNS_ERROR_GOOD);
    ASSERT_EQ(server->Requests().size(), before + 1);
    const std::string request = server->Requests().back();
    EXPECT_EQ(request, "GET /nic/update?hostname=host.example.net&myip=1.2.3.4&wildcard=NOCHG&mx=NOCHG&backmx=NOCHG "
                       "HTTP/1.0\r\nHost: 127.0.0.1:" +
                           std::to_string(server->Port()) +
                           "\r\nUser-Agent: Mozilla 5.0\r\nAuthorization: Basic " + c.base64 +
                           "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(request.find(Narrow(c.password)), std::string::npos);
  }
}

TEST_F(DIODYNDNSTest, CredentialsAboveLatin1AreNotSentAndLatin1OnesGoByteForByte) {
  struct CASE {
    const char16_t* login;
    const char16_t* password;
    XBYTE code;
    const char* base64;  ///< of the bytes sent, or null when nothing may be sent
  } cases[] = {
      {u"user", u"p\u0141ss", DIODYNDNS_ERROR_REQUESTFAILED, nullptr},  // its low byte is 'A'
      {u"user", u"\u20AC", DIODYNDNS_ERROR_REQUESTFAILED, nullptr},
      {u"\u0175ser", u"s3cret", DIODYNDNS_ERROR_REQUESTFAILED, nullptr},
      {u"user", u"p\u00E4ss\u00FF", DIODYNDNS_ERROR_GOOD, "dXNlcjpw5HNz/w=="},      // "user:p" E4 "ss" FF
      {u"j\u00FCrgen", u"s3cret", DIODYNDNS_ERROR_GOOD, "avxyZ2VuOnMzY3JldA=="},  // "j" FC "rgen:s3cret"
  };
  DIOIP address;
  address.Set(1, 2, 3, 4);
  int requests = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(Narrow(c.login) + ":" + Narrow(c.password));
    dyndns->GetLogin()->Set(c.login);
    dyndns->GetPassword()->Set(c.password);
    EXPECT_EQ(DIODYNDNS::IsLatin1(*dyndns->GetLogin()) && DIODYNDNS::IsLatin1(*dyndns->GetPassword()),
              c.base64 != nullptr);
    server->Queue(httptest::Response(200, "good 1.2.3.4"));
    EXPECT_EQ(dyndns->Update(XSTRING(u"host.example.net"), address, 5), c.code);
    if (!c.base64) {
      // The response stays queued: the next update that is sent takes it.
      dyndns->GetLogin()->Set(u"user");
      dyndns->GetPassword()->Set(u"s3cret");
      EXPECT_EQ(dyndns->Update(XSTRING(u"host.example.net"), address, 5), DIODYNDNS_ERROR_GOOD);
    }
    requests++;
    EXPECT_EQ(server->Connections(), requests);
    ASSERT_EQ(server->Requests().size(), static_cast<size_t>(requests));
    const std::string expected =
        std::string("\r\nAuthorization: Basic ") + (c.base64 ? c.base64 : "dXNlcjpzM2NyZXQ=") + "\r\n";
    EXPECT_NE(server->Requests().back().find(expected), std::string::npos) << server->Requests().back();
  }
}

TEST_F(DIODYNDNSTest, ThePublicAddressLiesBetweenTheMarksOfTheCheckPage) {
  struct CASE {
    std::string page;
    bool found;
    std::string address;
  } cases[] = {
      {"<html><body>Current IP Address: 5.6.7.8</body></html>", true, "5.6.7.8"},
      {"<HTML><BODY>current ip address: 5.6.7.8\r\n</BODY></HTML>", true, "5.6.7.8"},
      {"<body>Current IP Address: </body>", false, "9.9.9.9"},
      {"<body>Current IP Address: 5.6.7.8", false, "9.9.9.9"},
      {"<body>Current IP Address: not.an.address.x</body>", false, "9.9.9.9"},
      // A number above 255 is no address: not folded to its low byte (1.2.3.44).
      {"<body>Current IP Address: 1.2.3.300</body>", false, "9.9.9.9"},
      {"</body>Current IP Address: 5.6.7.8", false, "9.9.9.9"},
      // Dotted texts with an empty field are no address (not 0.0.0.0, 1.0.3.4 or 1.2.3.0).
      {"<body>Current IP Address: ...</body>", false, "9.9.9.9"},
      {"<body>Current IP Address: 1..3.4</body>", false, "9.9.9.9"},
      {"<body>Current IP Address: 1.2.3.</body>", false, "9.9.9.9"},
  };
  httptest::SERVER fallback;
  DescribeFallback(fallback);
  for (const CASE& c : cases) {
    server->Queue(httptest::Response(200, c.page));
    DIOIP address;
    address.Set(9, 9, 9, 9);
    EXPECT_EQ(dyndns->GetPublicIP(&address, 5), c.found) << c.page;
    EXPECT_EQ(Text(address), c.address) << c.page;
  }
  ASSERT_FALSE(server->Requests().empty());
  EXPECT_EQ(server->Requests()[0].rfind("GET / HTTP/1.0\r\n", 0), 0u);
  EXPECT_NE(server->Requests()[0].find("\r\nUser-Agent: Mozilla 5.0\r\n"), std::string::npos);
  // A page that was fetched decides: the scraper is never asked.
  EXPECT_EQ(fallback.Connections(), 0);
}

TEST_F(DIODYNDNSTest, WhenTheCheckPageCannotBeFetchedTheScraperAnswers) {
  httptest::SERVER fallback;
  DescribeFallback(fallback);
  server->Queue(httptest::Response(503, "Current IP Address: 1.1.1.1</body>"));
  fallback.Queue(httptest::Response(200, "[ 5.6.7.8 ]"));
  DIOIP address;
  ASSERT_TRUE(dyndns->GetPublicIP(&address, 5));
  EXPECT_EQ(Text(address), "5.6.7.8");
  EXPECT_EQ(fallback.Connections(), 1);

  // Neither gives an address: false.
  server->Queue(httptest::Response(404, ""));
  fallback.Queue(httptest::Response(404, ""));
  EXPECT_FALSE(dyndns->GetPublicIP(&address, 5));
  EXPECT_EQ(fallback.Connections(), 2);
}

TEST_F(DIODYNDNSTest, TheHostNameIsComparedWithThePublicAddress) {
  DIODNSRESOLVED::GetInstance()->AddHostResolved(u"same.example.net", u"5.6.7.8");
  DIODNSRESOLVED::GetInstance()->AddHostResolved(u"moved.example.net", u"1.2.3.4");
  const std::string page = "<body>Current IP Address: 5.6.7.8</body>";

  server->Queue(httptest::Response(200, page));
  bool changed = true;
  DIOIP newaddress;
  newaddress.Set(9, 9, 9, 9);
  ASSERT_TRUE(dyndns->IsChangedPublicIP(XSTRING(u"same.example.net"), changed, &newaddress, 5));
  EXPECT_FALSE(changed);
  EXPECT_EQ(Text(newaddress), "9.9.9.9");

  server->Queue(httptest::Response(200, page));
  ASSERT_TRUE(dyndns->IsChangedPublicIP(XSTRING(u"moved.example.net"), changed, &newaddress, 5));
  EXPECT_TRUE(changed);
  EXPECT_EQ(Text(newaddress), "5.6.7.8");

  server->Queue(httptest::Response(200, page));
  ASSERT_TRUE(dyndns->IsChangedPublicIP(XSTRING(u"moved.example.net"), changed, nullptr, 5));
  EXPECT_TRUE(changed);

  // No public address (the page lacks its marks): false, changed stays false.
  server->Queue(httptest::Response(200, "<body>nothing</body>"));
  EXPECT_FALSE(dyndns->IsChangedPublicIP(XSTRING(u"moved.example.net"), changed, &newaddress, 5));
  EXPECT_FALSE(changed);
}

TEST_F(DIODYNDNSTest, TheCheckAndTheUpdateEndWithinTheirTimeOutFromTheirStart) {
  DIODNSRESOLVED* resolver = DIODNSRESOLVED::GetInstance();
  resolver->AddHostResolved(u"known.example.net", u"1.2.3.4");
  // Name servers that take every query and never answer: each holds an attempt 5 s.
  dnstest::SOCKETUDP silentfirst, silentsecond;
  auto silence = [&] {
    for (dnstest::SOCKETUDP* silent : {&silentfirst, &silentsecond}) {
      const std::string server = "127.0.0.1:" + std::to_string(silent->port);
      resolver->AddDNSServer(Wide(server).c_str());
    }
  };
  // One byte every 20 ms for 6 s: no pause ever reaches the time-out.
  httptest::RESPONSE dribble;
  dribble.bytes = "HTTP/1.0 200 OK\r\n\r\n<body>";
  dribble.later = httptest::Dribble(std::string(300, 'x'), 20);
  httptest::SERVER fallback;
  const std::string checkpage = Narrow(dyndns->GetCheckIPURL()->Get());

  struct CASE {
    const char* name;
    std::function<void()> arrange;
    const char16_t* hostname;
  } cases[] = {
      {"the host name through silent name servers", silence, u"silent.example.net"},
      {"a check page that dribbles", [&] { server->Queue(dribble); }, u"known.example.net"},
      {"a refused check page and fallback sources that dribble",
       [&] {
         server->Queue(httptest::Response(503, ""));
         const std::string url = "127.0.0.1:" + std::to_string(fallback.Port()) + "/";
         WriteDescription("ws_publicip.xml", "PUBLICIP",
                          Source(url + "a", "HTML", HTMLValue("IP", 1, "[", "]")) +
                              Source(url + "b", "HTML", HTMLValue("IP", 1, "[", "]")));
         fallback.Queue(dribble);
         fallback.Queue(dribble);
       },
       u"known.example.net"},
      {"the check page's host through silent name servers (in the stream's worker)",
       [&] {
         silence();
         dyndns->GetCheckIPURL()->Set(Wide("silent.example.net:" + std::to_string(server->Port()) + "/").c_str());
       },
       u"known.example.net"},
  };
  // Time-outs of 2 "seconds" of 100 ms each, so that the five waits end within one second.
  const int timeout = 2;
  const int unit = 100;
  dyndns->SetTimeOutUnit(unit);
  const auto guard = std::chrono::milliseconds(timeout * unit + 2500);  // each wait alone is longer
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    bool changed = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(dyndns->IsChangedPublicIP(XSTRING(c.hostname), changed, nullptr, timeout));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, guard);
    EXPECT_FALSE(changed);
    resolver->DeleteAllDNSServers();
    dyndns->GetCheckIPURL()->Set(Wide(checkpage).c_str());
  }

  // The update within its own time-out, against an update host that dribbles.
  server->Queue(dribble);
  DIOIP address;
  address.Set(1, 2, 3, 4);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dyndns->Update(XSTRING(u"known.example.net"), address, timeout), DIODYNDNS_ERROR_REQUESTFAILED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, guard);
}

namespace {

/// Resident size of the process in bytes, 0 where it cannot be read (only Linux tells here).
long long Resident() {
  std::ifstream statm("/proc/self/statm");
  long long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return 0;
  return resident * 4096;
}

/// The most the resident size grew above its size at the start while `run` ran, sampled
/// every millisecond.
long long GrowthDuring(const std::function<void()>& run) {
  const long long start = Resident();
  std::atomic<bool> done{false};
  std::atomic<long long> most{start};
  std::thread sampler([&] {
    while (!done) {
      most = std::max(most.load(), Resident());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  run();
  done = true;
  sampler.join();
  return most - start;
}

/// An HTTP server on 127.0.0.1 whose every connection gets a status 200 and a body of
/// `head`, then `size` bytes of `fill` repeated, then `tail`, made piece by piece as it is
/// sent: the server itself holds none of it, so what the process takes in memory is the
/// client's. With or without a Content-Length.
class LARGEPAGE {
 public:
  LARGEPAGE(std::string head, std::string fill, size_t size, std::string tail)
      : head(std::move(head)), fill(std::move(fill)), size(size), tail(std::move(tail)) {
    server.AnswerWith([this](SOCKET s, const std::string&) { Answer(s); });
  }
  int Port() const { return server.Port(); }
  int Connections() const { return server.Connections(); }

  std::atomic<bool> withlength{true};

 private:
  void Answer(SOCKET s) {
    std::string header = "HTTP/1.0 200 OK\r\n";
    if (withlength) header += "Content-Length: " + std::to_string(head.size() + size + tail.size()) + "\r\n";
    header += "\r\n" + head;
    bool open = httptest::SendAll(s, header.data(), header.size());
    std::string piece;
    while (piece.size() < 65536) piece += fill;
    // A client that stopped reading closes its end, and the next send fails.
    for (size_t sent = 0; open && sent < size; sent += piece.size()) {
      open = httptest::SendAll(s, piece.data(), std::min(piece.size(), size - sent));
    }
    if (open) httptest::SendAll(s, tail.data(), tail.size());
  }

  const std::string head, fill;
  const size_t size;
  const std::string tail;
  httptest::SERVER server;  // last: its thread ends before the rest goes
};

}  // namespace

// Public-IP pages are small: a check page and a fallback page of 20 MiB (JSON, which the
// fallback decodes), with and without Content-Length, end the press within its time-out
// without taking their size in memory, as each client takes at most 1 MiB of a page.
TEST_F(DIODYNDNSTest, A20MiBPageEndsWithinTheTimeOutAndCostsLittleMemory) {
  EXPECT_EQ(dyndns->GetWebClient()->GetMaxBodySize(), static_cast<XQWORD>(DIODYNDNS_MAXPAGESIZE));
  DIOSCRAPERWEBPUBLICIP scraper;
  EXPECT_EQ(scraper.GetWebClient()->GetMaxBodySize(), static_cast<XQWORD>(DIOSCRAPERWEBPUBLICIP_MAXPAGESIZE));

  const size_t SIZE = 20u * 1024 * 1024;
  LARGEPAGE checkpage("Current IP Address: ", "x", SIZE, "1.2.3.4</body>");
  LARGEPAGE fallback("{\"pad\":[", "1,2,3,4,5,6,7,8,", SIZE, "0],\"ip\":\"5.6.7.8\"}");
  dyndns->GetCheckIPURL()->Set(Wide("127.0.0.1:" + std::to_string(checkpage.Port()) + "/").c_str());
  WriteDescription("ws_publicip.xml", "PUBLICIP",
                   Source("127.0.0.1:" + std::to_string(fallback.Port()) + "/", "JSON", JSONValue("IP", 1, "ip")));
  for (bool withlength : {true, false}) {
    SCOPED_TRACE(withlength ? "with Content-Length" : "without Content-Length");
    checkpage.withlength = withlength;
    fallback.withlength = withlength;
    DIOIP address;
    bool found = true;
    long long took = -1;
    const long long growth = GrowthDuring([&] {
      const auto start = std::chrono::steady_clock::now();
      found = dyndns->GetPublicIP(&address, 5);
      took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    });
    EXPECT_FALSE(found);
    EXPECT_LT(took, 5000 + 500);
    EXPECT_EQ(fallback.Connections(), withlength ? 1 : 2);
    // AddressSanitizer's quarantine and ThreadSanitizer's shadow memory count as resident.
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(growth, 16LL * 1024 * 1024);
#else
    (void)growth;
#endif
  }
}

TEST_F(DIODYNDNSTest, AHostNameThatDoesNotResolveIsFalse) {
  // A test process has no DNS servers: a name outside the resolver's table resolves nowhere.
  bool changed = true;
  EXPECT_FALSE(dyndns->IsChangedPublicIP(XSTRING(u"unknown.example.net"), changed, nullptr, 5));
  EXPECT_FALSE(changed);
}

}  // namespace
