// Tests of the HTTP client against a small local server: request text, authorization, statuses, bodies, files, events, hostile responses.
#include "diowebclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diofactory.h"
#include "diohttptestserver.h"
#include "diostream.h"
#include "diostreamtcpipconfig.h"
#include "diowindowsfactory.h"
#include "testsupport.h"
#include "xbuffer.h"
#include "xfile.h"
#include "xobserver.h"
#include "xpublisher.h"

namespace {

using testsupport::Slurp;
using testsupport::Wide;

const XCHAR USERAGENT[] = u"User-Agent: Mozilla 5.0\r\n";

/// One posted event as it was when posted.
struct SEEN {
  XDWORD type;
  std::u16string url;
  XQWORD contentlength;
  float percent;
  XQWORD size;
  std::u16string etag;
};

/// Records the client's events with the fields they carried.
class RECORDER : public XOBSERVER {
 public:
  explicit RECORDER(DIOWEBCLIENT* client) : client(client) {
    for (XDWORD type = 0x7001; type <= 0x7007; type++) XPUBLISHER::GetInstance()->SubscribeEvent(type, client, this);
  }
  ~RECORDER() override {
    for (XDWORD type = 0x7001; type <= 0x7007; type++) XPUBLISHER::GetInstance()->UnSubscribeEvent(type, client, this);
  }
  bool HandleEvent(XEVENT* event) override {
    auto* e = static_cast<DIOWEBCLIENT_XEVENT*>(event);
    seen.push_back({e->GetEventType(), e->GetURL()->Get(), e->GetContentLength(), e->GetDownloadPercent(),
                    e->GetDownloadSize(), e->GetETag()->Get()});
    return true;
  }
  /// The types in order, runs of 0x7006 folded into one.
  std::vector<XDWORD> Types() const {
    std::vector<XDWORD> types;
    for (const SEEN& s : seen) {
      if (!types.empty() && types.back() == s.type && s.type == DIOWEBCLIENT_XEVENTTYPE_READBODYBLOCK) continue;
      types.push_back(s.type);
    }
    return types;
  }
  std::vector<SEEN> Of(XDWORD type) const {
    std::vector<SEEN> of;
    for (const SEEN& s : seen) {
      if (s.type == type) of.push_back(s);
    }
    return of;
  }

  std::vector<SEEN> seen;

 private:
  DIOWEBCLIENT* client;
};

std::string Content(XBUFFER& buffer) {
  if (buffer.IsEmpty()) return std::string();
  return std::string(reinterpret_cast<const char*>(buffer.Get()), buffer.GetSize());
}

/// The request line and header lines of a raw request, without the body.
std::vector<std::string> HeaderLines(const std::string& request) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = request.find("\r\n", start);
    if (end == std::string::npos || end == start) break;
    lines.push_back(request.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

const XDWORD OPENWEB = DIOWEBCLIENT_XEVENTTYPE_OPENWEB;
const XDWORD WRITEHEADER = DIOWEBCLIENT_XEVENTTYPE_WRITEHEADER;
const XDWORD SENDPOSTDATA = DIOWEBCLIENT_XEVENTTYPE_SENDPOSTDATA;
const XDWORD FAILED = DIOWEBCLIENT_XEVENTTYPE_ERROR;
const XDWORD HEADEROK = DIOWEBCLIENT_XEVENTTYPE_HEADEROK;
const XDWORD BODYBLOCK = DIOWEBCLIENT_XEVENTTYPE_READBODYBLOCK;
const XDWORD CLOSEWEB = DIOWEBCLIENT_XEVENTTYPE_CLOSEWEB;

/// Sockets started, the Windows factory installed, a client of 65536-byte blocks (as every
/// caller makes it) with an event recorder, and a local server.
class DIOWEBCLIENTTest : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
    client = std::make_unique<DIOWEBCLIENT>(65536);
    recorder = std::make_unique<RECORDER>(client.get());
    server = std::make_unique<httptest::SERVER>();
  }
  void TearDown() override {
    recorder.reset();
    client.reset();
    server.reset();
    DIOFACTORY::DelInstance();
    WSACleanup();
  }

  /// "127.0.0.1:<port>" followed by `rest`.
  std::string Local(const std::string& rest = "") { return "127.0.0.1:" + std::to_string(server->Port()) + rest; }

  bool Get(const std::string& url, XBUFFER& target, int timeout = 5) {
    XSTRING text(Wide(url).c_str());
    return client->Get(text, &target, USERAGENT, timeout);
  }

  std::unique_ptr<DIOWEBCLIENT> client;
  std::unique_ptr<RECORDER> recorder;
  std::unique_ptr<httptest::SERVER> server;
};

TEST_F(DIOWEBCLIENTTest, AGetWritesItsRequestAndReadsTheBodyIntoTheBuffer) {
  const std::string body(150000, 'b');
  server->Queue(httptest::Response(200, body, true, "ETag: \"v1\"\r\n"));
  XSTRING url(Wide(Local("/path/page?x=1")).c_str());
  XBUFFER target(false);
  ASSERT_TRUE(target.Add(reinterpret_cast<const XBYTE*>("stale"), 5));
  ASSERT_TRUE(client->Get(url, &target, USERAGENT, 5));
  EXPECT_EQ(Content(target), body);
  EXPECT_EQ(std::u16string(url.Get()), u"127.0.0.1/path/page?x=1");  // rewritten, the port kept apart
  EXPECT_EQ(client->GetPort(), server->Port());

  ASSERT_EQ(server->Requests().size(), 1u);
  const std::string request = server->Requests()[0];
  EXPECT_EQ(HeaderLines(request), (std::vector<std::string>{"GET /path/page?x=1 HTTP/1.0",
                                                            "Host: 127.0.0.1:" + std::to_string(server->Port()),
                                                            "User-Agent: Mozilla 5.0", "Connection: close"}));
  EXPECT_EQ(request.substr(request.size() - 4), "\r\n\r\n");

  EXPECT_EQ(recorder->Types(), (std::vector<XDWORD>{OPENWEB, WRITEHEADER, HEADEROK, BODYBLOCK, CLOSEWEB}));
  EXPECT_EQ(recorder->seen[0].url, u"http://" + Wide(Local("/path/page?x=1")));
  const SEEN header = recorder->Of(HEADEROK)[0];
  EXPECT_EQ(header.contentlength, body.size());
  EXPECT_EQ(header.etag, u" \"v1\"");  // untrimmed
  const std::vector<SEEN> blocks = recorder->Of(BODYBLOCK);
  ASSERT_GE(blocks.size(), 3u);  // at most 65536 bytes a block
  EXPECT_EQ(blocks.back().size, body.size());
  EXPECT_FLOAT_EQ(blocks.back().percent, 100.0f);
  for (size_t i = 1; i < blocks.size(); i++) EXPECT_GT(blocks[i].size, blocks[i - 1].size);
}

TEST_F(DIOWEBCLIENTTest, UrlFormsGiveTheSameRequest) {
  struct CASE {
    std::string url;
    std::string requestline;
  };
  const CASE cases[] = {
      {"http://" + Local("/a/b"), "GET /a/b HTTP/1.0"},
      {"HTTP://" + Local("/a/b"), "GET /a/b HTTP/1.0"},
      {Local("/a/b"), "GET /a/b HTTP/1.0"},
      {Local(), "GET / HTTP/1.0"},
      {Local("/"), "GET / HTTP/1.0"},
      // The server part ends at "?" or "#": an "@" behind it moves the request nowhere.
      {Local("?@127.0.0.2:9/"), "GET /?@127.0.0.2:9/ HTTP/1.0"},
      {"http://" + Local("#@127.0.0.2:9/"), "GET /#@127.0.0.2:9/ HTTP/1.0"},
      {Local("/p?q=1@127.0.0.2:9"), "GET /p?q=1@127.0.0.2:9 HTTP/1.0"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.url);
    server->Queue(httptest::Response(200, "ok"));
    XBUFFER target(false);
    ASSERT_TRUE(Get(c.url, target));
    EXPECT_EQ(Content(target), "ok");
    ASSERT_FALSE(server->Requests().empty());
    EXPECT_EQ(HeaderLines(server->Requests().back())[0], c.requestline);
  }
}

TEST_F(DIOWEBCLIENTTest, AServerPartWithABackslashIsRefusedBeforeConnecting) {
  XBUFFER target(false);
  EXPECT_FALSE(Get("http://127.0.0.2:9\\@" + Local("/"), target));
  EXPECT_EQ(server->Connections(), 0);
}

TEST_F(DIOWEBCLIENTTest, LoginAndPasswordBecomeBasicAuthorizationAndNeverAnEvent) {
  struct CASE {
    std::string user;
    const char* authorization;  ///< the expected line, or null for none
  };
  const CASE cases[] = {
      {"user:secret@", "Authorization: Basic dXNlcjpzZWNyZXQ="},
      {"user:@", nullptr},  // no password: no authorization
      {":secret@", nullptr},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.user);
    recorder->seen.clear();
    server->Queue(httptest::Response(200, "ok"));
    XBUFFER target(false);
    ASSERT_TRUE(Get("http://" + c.user + Local("/nic/update?hostname=h"), target));
    std::vector<std::string> lines = HeaderLines(server->Requests().back());
    EXPECT_EQ(lines[0], "GET /nic/update?hostname=h HTTP/1.0");
    std::vector<std::string> authorizations;
    for (const std::string& line : lines) {
      if (line.rfind("Authorization", 0) == 0) authorizations.push_back(line);
    }
    if (c.authorization) {
      EXPECT_EQ(authorizations, std::vector<std::string>{c.authorization});
    } else {
      EXPECT_TRUE(authorizations.empty());
    }
    for (const SEEN& s : recorder->seen) {
      EXPECT_EQ(s.url, u"http://" + Wide(Local("/nic/update?hostname=h")));
      EXPECT_EQ(s.url.find(u"secret"), std::u16string::npos);
    }
  }
}

TEST_F(DIOWEBCLIENTTest, APostSendsItsBodyWithItsLength) {
  server->Queue(httptest::Response(201, "made"));
  XSTRING url(Wide(Local("/form")).c_str());
  XBUFFER body(false), target(false);
  ASSERT_TRUE(body.Add(reinterpret_cast<const XBYTE*>("a=1&b=2"), 7));
  ASSERT_TRUE(client->Request(DIOWEBCLIENTMETHOD_POST, url, &body, nullptr, 5, nullptr, true, &target));
  EXPECT_EQ(Content(target), "made");
  const std::string request = server->Requests()[0];
  std::vector<std::string> lines = HeaderLines(request);
  EXPECT_EQ(lines[0], "POST /form HTTP/1.0");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Length: 7"), lines.end());
  EXPECT_EQ(request.substr(request.size() - 11), "\r\n\r\na=1&b=2");
  EXPECT_EQ(recorder->Types(), (std::vector<XDWORD>{OPENWEB, WRITEHEADER, SENDPOSTDATA, HEADEROK, BODYBLOCK, CLOSEWEB}));
}

TEST_F(DIOWEBCLIENTTest, StatusesDecideAndRedirectsAreNotFollowed) {
  struct CASE {
    std::string response;
    bool result;
    std::string body;
  };
  const CASE cases[] = {
      {httptest::Response(404, "missing"), false, ""},
      {httptest::Response(500, "broken"), false, ""},
      {httptest::Response(302, "moved", true, "Location: http://127.0.0.2/\r\n"), true, "moved"},
      {httptest::Response(204, ""), true, ""},
      {"HTTP/1.0 -5 Odd\r\n\r\nbody", false, ""},  // no status to trust
      {"HTTP/1.0 2000 Odd\r\n\r\nbody", false, ""},
      {"garbage\r\n\r\nbody", false, ""},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.response.substr(0, c.response.find('\r')));
    recorder->seen.clear();
    server->Queue(c.response);
    XBUFFER target(false);
    EXPECT_EQ(Get(Local("/x"), target), c.result);
    if (c.result) {
      EXPECT_EQ(Content(target), c.body);
      EXPECT_EQ(recorder->Types().back(), CLOSEWEB);
    } else {
      EXPECT_EQ(recorder->Types(), (std::vector<XDWORD>{OPENWEB, WRITEHEADER, FAILED}));
    }
  }
  EXPECT_EQ(server->Connections(), 7);  // the 302 was not followed
}

TEST_F(DIOWEBCLIENTTest, WithoutALengthTheBodyRunsToTheCloseAndShowsNoPercent) {
  server->Queue(httptest::Response(200, std::string(100000, 'n'), false));
  XBUFFER target(false);
  ASSERT_TRUE(Get(Local("/"), target));
  EXPECT_EQ(target.GetSize(), 100000u);
  EXPECT_EQ(recorder->Of(HEADEROK)[0].contentlength, 0u);
  for (const SEEN& s : recorder->Of(BODYBLOCK)) {
    EXPECT_EQ(s.percent, 0.0f);
    EXPECT_EQ(s.contentlength, 0u);
  }

  // A server that closes right after the header: success with an empty body.
  server->Queue("HTTP/1.0 200 OK\r\n\r\n");
  ASSERT_TRUE(target.Add(reinterpret_cast<const XBYTE*>("stale"), 5));
  EXPECT_TRUE(Get(Local("/"), target));
  EXPECT_TRUE(target.IsEmpty());
}

// Without Content-Length a body runs to the end of the connection, and only an orderly close
// ends it whole: ten bytes and then a reset are a cut body, ten bytes and then a close the body.
TEST_F(DIOWEBCLIENTTest, WithoutALengthAResetFailsTheBodyAndACloseEndsIt) {
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    // Under Wine the client was seen to get the body whole after the server's reset: the
    // host's reset does not reach the Windows kind as a failed receive there (not yet known
    // whether Wine closes in order or reports the reset as a close).
    if (reset && testsupport::RunningUnderWine()) continue;
    // A reset is the host's own: the server closes with the request still unread. A close
    // comes in order once the request was read.
    httptest::RESPONSE ending;
    ending.bytes = httptest::Response(200, "0123456789", false);
    ending.reset = reset;
    server->Queue(ending);
    XBUFFER target(false);
    XSTRING url(Wide("127.0.0.1:" + std::to_string(server->Port()) + "/").c_str());
    EXPECT_EQ(client->Get(url, &target, USERAGENT, 5), !reset);
    if (!reset) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.Get()), target.GetSize()), "0123456789");
    }
  }
}

TEST_F(DIOWEBCLIENTTest, ABodyThatStopsComingFailsOnceTheTimeOutHasPassed) {
  httptest::RESPONSE stall;
  stall.bytes = httptest::Response(200, "partial", false);
  stall.holdmilliseconds = 4000;
  server->Queue(stall);
  XBUFFER target(false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Get(Local("/"), target, 1));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::milliseconds(3900));  // not held until the server let go
  EXPECT_EQ(Content(target), "partial");
  EXPECT_EQ(recorder->Types().back(), CLOSEWEB);
}

TEST_F(DIOWEBCLIENTTest, ARequestIntoMemoryEndsWithinItsTimeOutHoweverTheServerDribbles) {
  // One byte every 200 ms for half a minute: no pause ever reaches the time-out.
  const std::vector<httptest::PIECE> dribble = httptest::Dribble(std::string(150, 'x'), 200);
  struct CASE {
    const char* name;
    std::string first;
  } cases[] = {
      {"the body", "HTTP/1.0 200 OK\r\n\r\n"},
      {"a body of a given length", "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n"},
      {"the header", "HTTP/1.0 200 OK\r\nX-Slow: "},
  };
  const int timeout = 2;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    httptest::RESPONSE response;
    response.bytes = c.first;
    response.later = dribble;
    server->Queue(response);
    XBUFFER target(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Get(Local("/"), target, timeout));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(timeout));
    EXPECT_LT(took, std::chrono::seconds(timeout + 3));  // a hang guard: the dribble lasts 30 s
  }
}

TEST_F(DIOWEBCLIENTTest, ADownloadIntoAFileEndsOnlyWhenItsBodyPausesForTheTimeOut) {
  // Three seconds of a body that never pauses for a second: longer than the time-out, whole.
  httptest::RESPONSE response;
  response.bytes = "HTTP/1.0 200 OK\r\n\r\n";
  response.later = httptest::Dribble("0123456789", 300);
  server->Queue(response);
  testsupport::TempDir dir;
  const std::string path = dir.File("slow.txt");
  XSTRING url(Wide(Local("/slow.txt")).c_str());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(client->Get(url, XPATH(path.c_str()), nullptr, 1));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(Slurp(path), "0123456789");
}

TEST_F(DIOWEBCLIENTTest, TheContentLengthBoundsTheBody) {
  // Fewer bytes than announced before the close: a cut body.
  server->Queue("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nshort");
  XBUFFER target(false);
  EXPECT_FALSE(Get(Local("/"), target));

  // More than announced: only the announced bytes are the body.
  server->Queue("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbodytrailing junk");
  EXPECT_TRUE(Get(Local("/"), target));
  EXPECT_EQ(Content(target), "body");

  // A complete body ends the request even while the server keeps the connection.
  httptest::RESPONSE held;
  held.bytes = httptest::Response(200, "whole");
  held.holdmilliseconds = 4000;
  server->Queue(held);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Get(Local("/"), target, 2));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(Content(target), "whole");

  // A length that is no number counts as none.
  server->Queue("HTTP/1.0 200 OK\r\nContent-Length: -3\r\n\r\nall of it");
  EXPECT_TRUE(Get(Local("/"), target));
  EXPECT_EQ(Content(target), "all of it");
}

TEST_F(DIOWEBCLIENTTest, AZeroContentLengthEndsTheRequestAtOnceWithAnEmptyBody) {
  // The server keeps the connection far longer than the client's time-out: only the length
  // can end the body, and with it the request, successfully.
  httptest::RESPONSE held;
  held.bytes = httptest::Response(200, "");
  held.holdmilliseconds = 60000;
  server->Queue(held);
  XBUFFER target(false);
  ASSERT_TRUE(target.Add(reinterpret_cast<const XBYTE*>("stale"), 5));
  EXPECT_TRUE(Get(Local("/"), target, 10));
  EXPECT_TRUE(target.IsEmpty());
  EXPECT_EQ(recorder->Types(), (std::vector<XDWORD>{OPENWEB, WRITEHEADER, HEADEROK, CLOSEWEB}));
  EXPECT_EQ(recorder->Of(HEADEROK)[0].contentlength, 0u);
}

TEST_F(DIOWEBCLIENTTest, AHeaderCutOffBeforeItsEmptyLineFailsTheRequest) {
  const char* cases[] = {
      "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nX-Par",  // the close inside a header line
      "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n",       // after a whole line, the empty one missing
      "HTTP/1.0 200 OK\r\n",
  };
  for (const char* response : cases) {
    SCOPED_TRACE(response);
    recorder->seen.clear();
    server->Queue(std::string(response));
    XBUFFER target(false);
    ASSERT_TRUE(target.Add(reinterpret_cast<const XBYTE*>("stale"), 5));
    EXPECT_FALSE(Get(Local("/"), target, 5));
    EXPECT_EQ(Content(target), "stale");  // no body was taken
    EXPECT_EQ(recorder->Types(), (std::vector<XDWORD>{OPENWEB, WRITEHEADER}));
  }
}

TEST_F(DIOWEBCLIENTTest, HeaderLinesMayEndWithALoneLFInOnePieceOrSplit) {
  struct CASE {
    const char* name;
    std::string first;
    std::vector<std::string> later;  ///< each sent 300 ms after the one before
  } cases[] = {
      {"one piece", "HTTP/1.0 200 OK\nContent-Length: 5\n\nhello", {}},
      {"the empty line later", "HTTP/1.0 200 OK\nContent-Length: 5\n", {"\nhello"}},
      {"CR and LF apart", "HTTP/1.0 200 OK\r\nContent-Length: 5\r", {"\n\r", "\nhello"}},
      {"mixed", "HTTP/1.0 200 OK\r\nContent-Length: 5\n\r\nhello", {}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    httptest::RESPONSE response;
    response.bytes = c.first;
    for (const std::string& piece : c.later) response.later.push_back({300, piece});
    server->Queue(response);
    XBUFFER target(false);
    EXPECT_TRUE(Get(Local("/"), target));
    EXPECT_EQ(Content(target), "hello");
  }
}

TEST_F(DIOWEBCLIENTTest, HostileHeadersFailWithoutGrowingWithoutBound) {
  struct CASE {
    const char* name;
    std::string response;
    int holdmilliseconds;  ///< the server keeps the connection so long after sending
  };
  std::string many = "HTTP/1.0 200 OK\r\n";
  for (int i = 0; i < 200; i++) many += "X-Line-" + std::to_string(i) + ": v\r\n";
  const CASE cases[] = {
      // Refused as soon as more than a line's worth has come, not at the time-out nor when the
      // server lets go (both far beyond the bound below, which a loaded machine may need).
      {"endless line", "HTTP/1.0 200 OK\r\nX-Long: " + std::string(100000, 'a'), 120000},
      {"long line", "HTTP/1.0 200 OK\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\nbody", 0},
      {"many lines", many + "\r\nbody", 0},
      {"nothing", "", 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->seen.clear();
    httptest::RESPONSE response;
    response.bytes = c.response;
    response.holdmilliseconds = c.holdmilliseconds;
    server->Queue(response);
    XBUFFER target(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Get(Local("/"), target, 60));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(target.IsEmpty());
    EXPECT_TRUE(client->GetHeader()->GetLines()->IsEmpty());
    EXPECT_EQ(recorder->Types(), (std::vector<XDWORD>{OPENWEB, WRITEHEADER}));
  }
}

TEST_F(DIOWEBCLIENTTest, AUrlThatWouldSplitTheRequestIsRefusedBeforeConnecting) {
  const std::u16string base = Wide(Local("/a"));
  const std::u16string urls[] = {base + u"\r\nX-Injected: 1", base + u"\nX: 1", std::u16string(u"127.0.0.1\r\n:") + Wide(std::to_string(server->Port())),
                                 base + u"\x010A" + u"X: 1"};  // its low byte is a line feed
  for (const std::u16string& u : urls) {
    XSTRING url(u.c_str());
    XBUFFER target(false);
    EXPECT_FALSE(client->Get(url, &target, USERAGENT, 2));
  }
  EXPECT_EQ(server->Connections(), 0);
  EXPECT_TRUE(recorder->seen.empty());
}

TEST_F(DIOWEBCLIENTTest, MethodTwoFailsOnlyAfterTheConnection) {
  XSTRING url(Wide(Local("/")).c_str());
  XBUFFER target(false);
  EXPECT_FALSE(client->Request(2, url, nullptr, nullptr, 5, nullptr, true, &target));
  EXPECT_EQ(recorder->Types(), (std::vector<XDWORD>{OPENWEB, FAILED}));
  EXPECT_TRUE(testsupport::WaitFor([&] { return server->Connections() == 1; }));
  EXPECT_TRUE(client->GetStream()->IsDisconnected());
}

TEST_F(DIOWEBCLIENTTest, ANoServerFailsWithinTheTimeOutAndPostsNothing) {
  int port = 0;
  {
    httptest::SERVER gone;
    port = gone.Port();
  }
  XBUFFER target(false);
  EXPECT_FALSE(Get("127.0.0.1:" + std::to_string(port) + "/", target, 2));
  EXPECT_TRUE(recorder->seen.empty());
}

TEST_F(DIOWEBCLIENTTest, AURLWithoutAPortGoesTo80WhileALocalIPStays) {
  server->Queue(httptest::Response(200, "first"));
  server->Queue(httptest::Response(200, "third"));
  XSTRING url(Wide(Local("/")).c_str());
  XSTRING local(u"127.0.0.5");
  XBUFFER target(false);
  ASSERT_TRUE(client->Get(url, &target, nullptr, 5, &local));
  EXPECT_EQ(Content(target), "first");
  EXPECT_EQ(std::u16string(url.Get()), u"127.0.0.1");

  // The rewritten URL has lost its port: it goes to 80, not to the earlier request's server.
  client->Get(url, &target, nullptr, 2, nullptr);
  EXPECT_EQ(client->GetPort(), 80);
  XSTRING address;
  client->GetConfig()->GetLocalIP()->GetXString(address);
  EXPECT_EQ(std::u16string(address.Get()), u"127.0.0.5");

  // A URL that names the port again reaches the server: its second request is this one.
  XSTRING again(Wide(Local("/third")).c_str());
  ASSERT_TRUE(client->Get(again, &target, nullptr, 5, nullptr));
  EXPECT_EQ(Content(target), "third");
  EXPECT_EQ(client->GetPort(), server->Port());
  ASSERT_EQ(server->Requests().size(), 2u);
  EXPECT_EQ(HeaderLines(server->Requests()[1])[0], "GET /third HTTP/1.0");
}

TEST_F(DIOWEBCLIENTTest, ADownloadGoesIntoTheGivenFileOnlyAndAFailedOneRemovesIt) {
  testsupport::TempDir dir;
  const std::string path = dir.File("page.xml");
  {
    std::ofstream old(path, std::ios::binary);
    old << std::string(5000, 'o');  // longer than the new content
  }
  server->Queue(httptest::Response(200, "<xml/>", true, "Content-Disposition: attachment; filename=\"../evil\"\r\n"));
  // Each request names the port: a URL rewritten by a request has lost it.
  XSTRING url(Wide(Local("/scraperweb.xml")).c_str());
  ASSERT_TRUE(client->Get(url, XPATH(path.c_str())));
  EXPECT_EQ(Slurp(path), "<xml/>");  // written from the start and cut to its length

  server->Queue(httptest::Response(200, "new file"));
  const std::string fresh = dir.File("fresh.xml");
  url.Set(Wide(Local("/scraperweb.xml")).c_str());
  ASSERT_TRUE(client->Get(url, XPATH(fresh.c_str())));
  EXPECT_EQ(Slurp(fresh), "new file");

  server->Queue(httptest::Response(404, "not here"));
  url.Set(Wide(Local("/scraperweb.xml")).c_str());
  EXPECT_FALSE(client->Get(url, XPATH(path.c_str())));
  EXPECT_FALSE(std::filesystem::exists(path));

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"fresh.xml"});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.Path()).parent_path() / "evil"));
}

/// A file whose disk fills after `room` bytes.
class FULLFILE : public XFILE {
 public:
  explicit FULLFILE(XDWORD room) : room(room) {}
  bool Exist(const XCHAR*) override { return true; }
  bool Open(const XCHAR*, bool) override { return true; }
  bool Create(const XCHAR*) override { return true; }
  bool SetSize(XQWORD) override { return true; }
  bool GetPosition(XQWORD& position) override {
    position = written;
    return true;
  }
  bool SetPosition(XQWORD) override { return true; }
  bool Read(XBYTE*, XDWORD, CIPHER*) override { return false; }
  bool Read(XBYTE*, XDWORD*, CIPHER*) override { return false; }
  bool Write(const XBYTE*, XDWORD size, CIPHER*) override {
    if (written + size > room) return false;
    written += size;
    return true;
  }
  bool Flush() override { return true; }
  bool Erase(const XCHAR*, bool) override { return true; }
  bool Rename(const XCHAR*, const XCHAR*) override { return false; }
  void* GetFileStructHandle() override { return nullptr; }
  bool ActualizeSize() override { return true; }

  XDWORD room;
  XDWORD written = 0;
};

TEST_F(DIOWEBCLIENTTest, AFileThatCannotTakeTheBodyFailsTheDownload) {
  server->Queue(httptest::Response(200, std::string(200000, 'f')));
  XSTRING url(Wide(Local("/big")).c_str());
  FULLFILE file(100000);
  EXPECT_FALSE(client->Request(DIOWEBCLIENTMETHOD_GET, url, nullptr, nullptr, 5, nullptr, false, &file));
  EXPECT_LE(file.written, 100000u);
  EXPECT_EQ(recorder->Types().back(), CLOSEWEB);
}

TEST_F(DIOWEBCLIENTTest, LargeBodiesArriveWholeIntoABufferAndAFile) {
  // Taking one block of 10240 bytes per cycle of the stream (100 ms apart here), or growing
  // the buffer by every block, this would need minutes; the bytes must all arrive in order.
  client->GetConfig()->SetThreadWaitYield(100);
  std::string body(16 * 1024 * 1024 + 13, '\0');
  for (size_t i = 0; i < body.size(); i++) body[i] = static_cast<char>((i * 7 + i / 65536) % 251);
  for (bool withlength : {true, false}) {
    SCOPED_TRACE(withlength ? "with a length" : "to the close");
    server->Queue(httptest::Response(200, body, withlength));
    XBUFFER target(false);
    ASSERT_TRUE(Get(Local("/big"), target, 30));
    ASSERT_EQ(target.GetSize(), body.size());
    EXPECT_TRUE(Content(target) == body);
    EXPECT_EQ(recorder->Of(BODYBLOCK).back().size, body.size());
  }

  testsupport::TempDir dir;
  const std::string path = dir.File("big.bin");
  server->Queue(httptest::Response(200, body));
  XSTRING url(Wide(Local("/big")).c_str());
  ASSERT_TRUE(client->Get(url, XPATH(path.c_str()), nullptr, 30));
  EXPECT_TRUE(Slurp(path) == body);
}

TEST_F(DIOWEBCLIENTTest, ABodyBeyondTheLimitInMemoryFailsTheRequest) {
  EXPECT_EQ(client->GetMaxBodySize(), 64ull * 1024 * 1024);
  client->SetMaxBodySize(100000);
  struct CASE {
    size_t size;
    bool withlength;
    bool result;
  } cases[] = {
      {100000, true, true},    // exactly the limit
      {100000, false, true},
      {100001, true, false},   // refused by its length, before any of the body is read
      {150000, false, false},  // refused by the block that passes the limit
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.withlength ? " with a length" : " to the close"));
    recorder->seen.clear();
    server->Queue(httptest::Response(200, std::string(c.size, 'b'), c.withlength));
    XBUFFER target(false);
    EXPECT_EQ(Get(Local("/"), target), c.result);
    EXPECT_LE(target.GetSize(), 100000u);
    for (const SEEN& s : recorder->Of(BODYBLOCK)) EXPECT_LE(s.size, 100000u);
    if (c.result) {
      EXPECT_EQ(target.GetSize(), c.size);
    }
    if (c.withlength && !c.result) {
      EXPECT_TRUE(recorder->Of(BODYBLOCK).empty());
    }
    EXPECT_EQ(recorder->Types().back(), CLOSEWEB);
    EXPECT_TRUE(recorder->Of(FAILED).empty());
  }

  // A file has no such limit.
  testsupport::TempDir dir;
  const std::string path = dir.File("page");
  server->Queue(httptest::Response(200, std::string(150000, 'f'), false));
  XSTRING url(Wide(Local("/")).c_str());
  ASSERT_TRUE(client->Get(url, XPATH(path.c_str())));
  EXPECT_EQ(Slurp(path), std::string(150000, 'f'));
}

TEST(DIOWEBCLIENT, AClientWithoutAStreamRefusesEveryRequest) {
  ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOFACTORY()));  // a factory that makes no stream
  DIOWEBCLIENT client(65536);
  EXPECT_EQ(client.GetStream(), nullptr);
  XBUFFER target(false);
  EXPECT_FALSE(client.Get(u"127.0.0.1:1/", &target));
  DIOFACTORY::DelInstance();
}

}  // namespace
