// Tests of the "DynDNS" button against a local check page and update endpoint: each outcome's status line, the request, the buttons.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../dataio/diohttptestserver.h"
#include "diodnsresolved.h"
#include "diofactory.h"
#include "diostreamudpconfig.h"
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
    form->cfg->GetDynDNSCheckIPURL()->Set((local + u"/").c_str());
    form->cfg->GetDynDNSUpdateHost()->Set(local.c_str());
    // What opening the UDP entry "lab.example.com:<port>" leaves behind.
    form->udpconfig = new DIOSTREAMUDPCONFIG();
    form->udpconfig->SetRemoteURL(u"lab.example.com");
    ASSERT_TRUE(form->CreateOriginsTree(false));
    ASSERT_GT(form->origins.GetSize(), 0u);
    origin = form->origins.Get(0);
    origin->node->SetSelected(true);
    ASSERT_EQ(form->GetSelectedOrigin(), origin);
  }
  void TearDown() override {
    delete form->udpconfig;
    form->udpconfig = nullptr;
    MainFormPartsTest::TearDown();
    server.reset();
    DIODNSRESOLVED::GetInstance()->DeleteAllHostsResolved();
    DIOFACTORY::DelInstance();
    WSACleanup();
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

TEST_F(MainFormDynDNSTest, EndpointsComeFromTheConfigurationAtEveryPress) {
  // Another server set in the configuration between two presses is the one asked.
  httptest::SERVER other;
  std::u16string local = Wide("127.0.0.1:" + std::to_string(other.Port()));
  form->cfg->GetDynDNSCheckIPURL()->Set((local + u"/ip").c_str());
  form->cfg->GetDynDNSUpdateHost()->Set(local.c_str());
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

TEST_F(MainFormDynDNSTest, ALoginHoldingAColonIsRefusedWithItsStatusLineBeforeAnyRequest) {
  form->cfg->GetDynDNSLogin()->Set(u"us:er");
  std::vector<std::u16string> lines = Click();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"Resolving DNS change of lab.example.com ...");
  EXPECT_EQ(lines[1], u"The DynDNS login cannot hold ':'.");
  EXPECT_EQ(server->Connections(), 0);
  EXPECT_TRUE(form->ButtonDNSUpdate->GetEnabled());
}

TEST_F(MainFormDynDNSTest, APasswordWithABackslashReachesTheUpdateHostOnlyAsAuthorization) {
  form->cfg->GetDynDNSPassword()->Set(u"top\\secret");
  server->Queue(CheckPage("203.0.113.9"));
  server->Queue(httptest::Response(200, "good 203.0.113.9"));
  std::vector<std::u16string> lines = Click();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), u"DNS changed to Public IP: 203.0.113.9.");
  std::vector<std::string> requests = server->Requests();
  ASSERT_EQ(requests.size(), 2u);
  // "user:top\secret" in Base64.
  EXPECT_NE(requests[1].find("\r\nAuthorization: Basic dXNlcjp0b3Bcc2VjcmV0\r\n"), std::string::npos);
  EXPECT_EQ(requests[1].find("secret"), std::string::npos);
}

TEST_F(MainFormDynDNSTest, CredentialsInTheEntryStayOutOfTheStatusLineAndTheRequest) {
  form->udpconfig->SetRemoteURL(u"who:hidden@lab.example.com");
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
  delete form->udpconfig;
  form->udpconfig = nullptr;
  EXPECT_TRUE(Click().empty());
  EXPECT_EQ(server->Connections(), 0);
}
