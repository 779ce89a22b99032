// Tests of the "DynDNS" button against a local check page and update endpoint: each outcome's status line, the request, the buttons.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "diodnsresolved.h"
#include "diodnstestserver.h"
#include "diofactory.h"
#include "diohttptestserver.h"
#include "diowindowsfactory.h"
#include "mainformfixture.h"

namespace {

using mainformtest::Wide;

/// Dynamic DNS offered, with an account; the check page and the update endpoint are a local
/// server. The UDP entry's host name resolves to 127.0.0.1 from the resolver's table; the
/// resolver knows no DNS server, so that no name is looked up beyond the machine.
class MainFormDynDNSTest : public mainformtest::MainFormPartsTest {
 protected:
  std::string IniText() override {
    return "[general]\nisaddtimemark=no\nisshowips=no\n[dyndns]\nischangeavailable=yes\nlogin=user\npassword=s3cret\n";
  }
  void SetUp() override {
    MainFormPartsTest::SetUp();
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
    // The server's sockets need the sockets started.
    server = std::make_unique<httptest::SERVER>();
    DIODNSRESOLVED* resolver = DIODNSRESOLVED::GetInstance();
    resolver->DeleteAllHostsResolved();
    resolver->DeleteAllDNSServers();
    resolver->DeleteAllDefaultDNSServers();
    ASSERT_TRUE(resolver->AddHostResolved(u"lab.example.com", u"127.0.0.1"));

    std::u16string local = Wide("127.0.0.1:" + std::to_string(server->Port()));
    form->GetConfiguration()->GetDynDNSCheckIPURL()->Set((local + u"/").c_str());
    form->GetConfiguration()->GetDynDNSUpdateHost()->Set(local.c_str());
    // The UDP entry whose host name the press updates.
    ASSERT_TRUE(OpenEntry(u"lab.example.com"));
    ASSERT_TRUE(form->CreateOriginsTree(false));
    ASSERT_GT(form->GetOrigins().GetSize(), 0u);
    origin = form->GetOrigins().Get(0);
    origin->node->SetSelected(true);
    ASSERT_EQ(form->GetSelectedOrigin(), origin);
  }
  void TearDown() override {
    form->CloseUDP();
    MainFormPartsTest::TearDown();
    server.reset();
    DIODNSRESOLVED::GetInstance()->DeleteAllHostsResolved();
    DIOFACTORY::DelInstance();
    WSACleanup();
  }
  /// Opens the UDP entry "<host>:<port>" on a port the system picked, as choosing it in the list
  /// opens it; an entry open before is closed first.
  bool OpenEntry(const std::u16string& host) {
    XSTRING endpoint;
    endpoint.Set((host + u":" + Wide(std::to_string(ports[0]))).c_str());
    return form->OpenUDP(&endpoint);
  }
  /// Clicks the button; the status lines it added.
  std::vector<std::u16string> Click() {
    form->ShowPendingStatusLines();
    size_t before = StatusLines().size();
    form->ButtonDNSUpdateClick(form->ButtonDNSUpdate);
    form->ShowPendingStatusLines();
    std::vector<std::u16string> lines = StatusLines();
    if (lines.size() < before) return lines;  // the pane was cleared on the way
    return std::vector<std::u16string>(lines.begin() + static_cast<long>(before), lines.end());
  }
  static std::string CheckPage(const std::string& ip) {
    return httptest::Response(200, "<html><body>Current IP Address: " + ip + "</body></html>");
  }

  std::unique_ptr<httptest::SERVER> server;
  ORIGIN* origin = nullptr;
};

}  // namespace

TEST_F(MainFormDynDNSTest, TheButtonReportsEachOutcomeAndAlwaysEnablesTheButtonsAgain) {
  struct CASE {
    const char* name;
    std::vector<std::string> responses;  // the check page, then the update's answer
    size_t requests;
    std::u16string outcome;
  } cases[] = {
      {"changed, good", {CheckPage("203.0.113.9"), httptest::Response(200, "good 203.0.113.9")}, 2,
       u"DNS changed to Public IP: 203.0.113.9."},
      {"changed, the service's no-change word",
       {CheckPage("203.0.113.9"), httptest::Response(200, "nochg 203.0.113.9")}, 2, u"Failed to change the DNS."},
      {"changed, refused account", {CheckPage("203.0.113.9"), httptest::Response(200, "badauth")}, 2,
       u"Failed to change the DNS."},
      {"changed, the update's connection closed without an answer", {CheckPage("203.0.113.9"), std::string()}, 2,
       u"Failed to change the DNS."},
      {"the name already points here", {CheckPage("127.0.0.1")}, 1, u"DNS was already changed."},
      {"a check page without the address", {httptest::Response(200, "<html><body>busy</body></html>")}, 1,
       u"Error to obtain the local IP."},
      // Not folded to 203.0.113.44: the host is never pointed at a wrong address.
      {"a check page whose address has a number above 255", {CheckPage("203.0.113.300")}, 1,
       u"Error to obtain the local IP."},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = server->Requests().size();
    for (const std::string& response : c.responses) server->Queue(response);
    origin->page->GetSelAttributes()->SetColor(clRed);

    std::vector<std::u16string> lines = Click();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"Resolving DNS change of lab.example.com ...");
    EXPECT_EQ(lines.back(), c.outcome);
    EXPECT_EQ(server->Requests().size() - before, c.requests);
    EXPECT_EQ(origin->page->GetSelAttributes()->GetColor(), clBlack);
    for (TBitBtn* button : {form->ButtonClear, form->ButtonExit, form->ButtonSave, form->ButtonDNSUpdate}) {
      EXPECT_TRUE(button->GetEnabled());
    }
  }

  // The update named the entry's host and the public address, with the account as Basic
  // authorization ("user:s3cret"); the password shows in no status line.
  std::vector<std::string> requests = server->Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_NE(requests[1].find("/nic/update?hostname=lab.example.com&myip=203.0.113.9"), std::string::npos);
  EXPECT_NE(requests[1].find("dXNlcjpzM2NyZXQ="), std::string::npos);
  for (const std::u16string& line : StatusLines()) EXPECT_EQ(line.find(u"s3cret"), std::u16string::npos);
}

// The steps' time-outs (5 s each) in seconds of 50 ms, so that the cases end in one.
TEST_F(MainFormDynDNSTest, APressEndsWithinTheTimeOutsOfItsStepsWhateverThePeersDo) {
  EXPECT_EQ(form->GetDynDNSTimeOutUnit(), 1000u);
  const int unit = 50;
  form->SetDynDNSTimeOutUnit(unit);
  // One byte every 20 ms for 6 s: no pause ever reaches a time-out.
  httptest::RESPONSE dribble;
  dribble.bytes = "HTTP/1.0 200 OK\r\n\r\n<html><body>";
  dribble.later = httptest::Dribble(std::string(300, 'x'), 20);
  httptest::RESPONSE checkpage;
  checkpage.bytes = CheckPage("203.0.113.9");
  // A name server that takes every query and never answers.
  dnstest::SOCKETUDP silent;
  const std::string silentserver = "127.0.0.1:" + std::to_string(silent.port);
  struct CASE {
    const char* name;
    std::vector<httptest::RESPONSE> responses;  // the check page, then the update's answer
    const char16_t* entry;                      // the UDP entry's host
    int seconds;                                // the time-outs of the steps it reaches
    std::u16string outcome;
  } cases[] = {
      {"a check page that dribbles", {dribble}, u"lab.example.com", 5, u"Error to obtain the local IP."},
      {"an update host that dribbles", {checkpage, dribble}, u"lab.example.com", 10, u"Failed to change the DNS."},
      {"an entry's host the name server never answers for", {}, u"silent.example.com", 5,
       u"Error to obtain the local IP."},
  };
  ASSERT_TRUE(DIODNSRESOLVED::GetInstance()->AddDNSServer(Wide(silentserver).c_str()));
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    for (const httptest::RESPONSE& response : c.responses) server->Queue(response);
    ASSERT_TRUE(OpenEntry(c.entry));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::u16string> lines = Click();
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.outcome);
    // A hang guard: the dribble lasts 6 s, a silent server's attempt 5 s.
    EXPECT_LT(took, std::chrono::milliseconds(c.seconds * unit + 2500));
    EXPECT_TRUE(form->ButtonDNSUpdate->GetEnabled());
  }
  DIODNSRESOLVED::GetInstance()->DeleteAllDNSServers();
}

TEST_F(MainFormDynDNSTest, EndpointsComeFromTheConfigurationAtEveryPress) {
  // Another server set in the configuration between two presses is the one asked.
  httptest::SERVER other;
  std::u16string local = Wide("127.0.0.1:" + std::to_string(other.Port()));
  form->GetConfiguration()->GetDynDNSCheckIPURL()->Set((local + u"/ip").c_str());
  form->GetConfiguration()->GetDynDNSUpdateHost()->Set(local.c_str());
  other.Queue(CheckPage("203.0.113.9"));
  other.Queue(httptest::Response(200, "good 203.0.113.9"));
  std::vector<std::u16string> lines = Click();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), u"DNS changed to Public IP: 203.0.113.9.");
  std::vector<std::string> requests = other.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].rfind("GET /ip HTTP/1.0\r\n", 0), 0u);
  EXPECT_EQ(requests[1].rfind("GET /nic/update?hostname=lab.example.com&myip=203.0.113.9&", 0), 0u);
  EXPECT_EQ(server->Connections(), 0);
}

TEST_F(MainFormDynDNSTest, CredentialsTheUpdateCannotCarryAreRefusedWithTheirStatusLineBeforeAnyRequest) {
  struct CASE {
    const char16_t* login;
    const char16_t* password;
    const char16_t* line;
  } cases[] = {
      {u"us:er", u"s3cret", u"The DynDNS login cannot hold ':'."},
      // Its low byte is 'A': "pAss" would be sent.
      {u"user", u"p\u0141ss", u"The DynDNS login or password cannot hold characters above U+00FF."},
      {u"user", u"\u20AC", u"The DynDNS login or password cannot hold characters above U+00FF."},
      {u"\u0175ser", u"s3cret", u"The DynDNS login or password cannot hold characters above U+00FF."},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.login[0]) * 65536 + static_cast<int>(c.password[0]));
    form->GetConfiguration()->GetDynDNSLogin()->Set(c.login);
    form->GetConfiguration()->GetDynDNSPassword()->Set(c.password);
    std::vector<std::u16string> lines = Click();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"Resolving DNS change of lab.example.com ...");
    EXPECT_EQ(lines[1], c.line);
    EXPECT_TRUE(form->ButtonDNSUpdate->GetEnabled());
  }
  // A press with an account it can send comes after: its check page is the first request.
  form->GetConfiguration()->GetDynDNSLogin()->Set(u"user");
  form->GetConfiguration()->GetDynDNSPassword()->Set(u"s3cret");
  server->Queue(CheckPage("127.0.0.1"));
  EXPECT_EQ(Click().back(), u"DNS was already changed.");
  EXPECT_EQ(server->Connections(), 1);
  EXPECT_EQ(server->Requests().size(), 1u);
}

TEST_F(MainFormDynDNSTest, PasswordsReachTheUpdateHostOnlyAsAuthorizationByteForByte) {
  struct CASE {
    const char16_t* password;
    const char* base64;  ///< of "user:" and the password's bytes
    const char* hidden;  ///< a part of the password no request may hold, or null
  } cases[] = {
      {u"top\\secret", "dXNlcjp0b3Bcc2VjcmV0", "secret"},
      {u"p\u00E4ss\u00FF", "dXNlcjpw5HNz/w==", nullptr},  // Latin-1: E4 and FF as they are
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.base64);
    form->GetConfiguration()->GetDynDNSPassword()->Set(c.password);
    const size_t before = server->Requests().size();
    server->Queue(CheckPage("203.0.113.9"));
    server->Queue(httptest::Response(200, "good 203.0.113.9"));
    std::vector<std::u16string> lines = Click();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), u"DNS changed to Public IP: 203.0.113.9.");
    std::vector<std::string> requests = server->Requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_NE(requests.back().find(std::string("\r\nAuthorization: Basic ") + c.base64 + "\r\n"), std::string::npos);
    if (c.hidden) {
      EXPECT_EQ(requests.back().find(c.hidden), std::string::npos);
    }
  }
}

TEST_F(MainFormDynDNSTest, CredentialsInTheEntryStayOutOfTheStatusLineAndTheRequest) {
  ASSERT_TRUE(OpenEntry(u"who:hidden@lab.example.com"));
  server->Queue(CheckPage("127.0.0.1"));
  std::vector<std::u16string> lines = Click();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"Resolving DNS change of lab.example.com ...");
  EXPECT_EQ(lines.back(), u"DNS was already changed.");
  for (const std::u16string& line : StatusLines()) EXPECT_EQ(line.find(u"hidden"), std::u16string::npos);
}

TEST_F(MainFormDynDNSTest, TheButtonDoesNothingWithoutAUDPEntryOrASelectedOrigin) {
  form->OriginsTreeView->SetSelected(nullptr);
  ASSERT_EQ(form->GetSelectedOrigin(), nullptr);
  EXPECT_TRUE(Click().empty());

  origin->node->SetSelected(true);
  ASSERT_TRUE(form->CloseUDP());
  ASSERT_EQ(form->GetUDPConfig(), nullptr);
  EXPECT_TRUE(Click().empty());
  EXPECT_EQ(server->Connections(), 0);
}
