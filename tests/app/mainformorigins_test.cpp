// TMainForm's origins: the tree from the configuration, names, rebuilding, page selection and re-resolved host names.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "diodnsresolved.h"
#include "diodnstestserver.h"
#include "diofactory.h"
#include "diowindowsfactory.h"
#include "mainformfixture.h"
#include "testtext.h"

using namespace mainformtest;

namespace {

using testsupport::Text;

const XDWORD P = IP(203, 0, 113, 7);
const XDWORD L = IP(192, 168, 1, 20);

class MainFormOriginsTest : public MainFormPartsTest {
 protected:
  /// The texts of a node's children in tree order (top level for null).
  std::vector<std::u16string> Children(TTreeNode* node) {
    std::vector<std::u16string> texts;
    TTreeNode* child = node ? node->GetFirstChild() : form->OriginsTreeView->GetItems()->GetFirstNode();
    for (; child; child = child->GetNextSibling()) texts.push_back(child->GetText());
    return texts;
  }
  std::u16string Name(ORIGIN* origin) {
    XSTRING name;
    EXPECT_TRUE(form->GetOriginName(origin, name));
    return std::u16string(name.Get(), name.GetSize());
  }
  int Nodes() { return form->OriginsTreeView->GetItems()->GetCount(); }
  /// The first origin in list order whose address texts are the dotted forms of the pair.
  ORIGIN* FirstInList(XDWORD publicip, XDWORD localip) {
    XSTRING p, l;
    TMainForm::IPToString(publicip, p);
    TMainForm::IPToString(localip, l);
    for (XDWORD c = 0; c < form->GetOrigins().GetSize(); c++) {
      ORIGIN* origin = form->GetOrigins().Get(c);
      if (Text(origin->publiciptext) == Text(p) && Text(origin->localiptext) == Text(l)) return origin;
    }
    return nullptr;
  }
  /// FindOrigin answers as a search of the list from its start, for every pair of `probes`.
  void ExpectFindsFirstInList(const std::vector<std::pair<XDWORD, XDWORD>>& probes) {
    for (auto& probe : probes) {
      EXPECT_EQ(form->FindOrigin(probe.first, probe.second), FirstInList(probe.first, probe.second))
          << std::hex << probe.first << " " << probe.second;
    }
  }
};

TEST_F(MainFormOriginsTest, DefaultConfigurationBuildsRootFixedConfiguredAndSerialOrigins) {
  ASSERT_TRUE(form->CreateOriginsTree(true));
  ASSERT_NE(form->GetRootOrigin(), nullptr);
  ASSERT_NE(form->GetLocalNoInternetOrigin(), nullptr);
  ASSERT_NE(form->GetUARTOrigin(), nullptr);
  EXPECT_EQ(form->GetOrigins().GetSize(), 4u);

  EXPECT_EQ(Children(nullptr), (std::vector<std::u16string>{u"All", u"UART STM32"}));
  EXPECT_EQ(Children(form->GetRootOrigin()->node), (std::vector<std::u16string>{u"# Local (no internet)", u"Local"}));
  EXPECT_TRUE(form->GetRootOrigin()->node->GetExpanded());

  ORIGIN* local = form->GetOrigins().Get(2);
  EXPECT_EQ(Text(local->name), u"Local");
  EXPECT_EQ(Text(local->url), u"trace-old.example.com");
  EXPECT_EQ(Text(local->publiciptext), u"0.0.0.0");
  EXPECT_EQ(Text(local->localiptext), u"0.0.0.0");
  EXPECT_EQ(Text(form->GetUARTOrigin()->publiciptext), u"255.255.255.255");
  EXPECT_EQ(Text(form->GetUARTOrigin()->localiptext), u"255.255.255.255");
  EXPECT_TRUE(form->GetUARTOrigin()->isuart);
  EXPECT_EQ(Text(form->GetUARTOrigin()->url), u"UART STM32");

  // The root is selected and its page alone is shown; every origin has a page of its own.
  EXPECT_EQ(form->GetSelectedOrigin(), form->GetRootOrigin());
  for (XDWORD c = 0; c < form->GetOrigins().GetSize(); c++) {
    ORIGIN* origin = form->GetOrigins().Get(c);
    ASSERT_NE(origin->page, nullptr);
    EXPECT_EQ(origin->page->GetVisible(), origin == form->GetRootOrigin()) << c;
  }
  EXPECT_EQ(form->FindOrigin(0, 0), form->GetRootOrigin());
  EXPECT_EQ(form->FindOrigin(0xFFFFFFFF, 0xFFFFFFFF), form->GetUARTOrigin());
  EXPECT_EQ(form->FindOriginByNode(nullptr), nullptr);
  // The tree rebuild saved the configuration.
  FILE* file = std::fopen(dir.File("Norvane.ini").c_str(), "rb");
  EXPECT_NE(file, nullptr);
  if (file) std::fclose(file);
}

TEST_F(MainFormOriginsTest, AddressOriginsAndTheirNames) {
  ASSERT_TRUE(form->CreateOriginsTree(true));
  Show(P, L, 0, u"a");
  Show(0, IP(10, 0, 0, 5), 0, u"b");
  Show(0, IP(1, 1, 1, 1), 0, u"c");
  ORIGIN* publicorigin = form->FindOrigin(P, 0);
  ORIGIN* own = form->FindOrigin(P, L);
  ORIGIN* nopublic = form->FindOrigin(0, IP(10, 0, 0, 5));
  ORIGIN* windows = form->FindOrigin(0, IP(1, 1, 1, 1));
  ASSERT_TRUE(publicorigin && own && nopublic && windows);
  EXPECT_EQ(own->node->GetParent(), publicorigin->node);
  EXPECT_EQ(windows->node->GetText(), u"Windows messages");

  struct {
    ORIGIN* origin;
    std::u16string name;
  } cases[] = {
      {form->GetRootOrigin(), u"All"},
      {form->GetLocalNoInternetOrigin(), u"# Local (no internet)"},
      {publicorigin, u"IP"},
      {own, u"IP_192.168.1.20"},
      {nopublic, u"# Local (no internet)_10.0.0.5"},
      {windows, u"# Local (no internet)_1.1.1.1"},
      // The serial origin goes by the name of the UDP entry in use.
      {form->GetUARTOrigin(), u"Old Config Zorrel"},
      {nullptr, u""},
  };
  for (auto& c : cases) EXPECT_EQ(Name(c.origin), c.name);
  // ... and has no name while no UDP entry is selected.
  form->ServerIPComboBox->SetItemIndex(-1);
  EXPECT_EQ(Name(form->GetUARTOrigin()), u"");

  XSTRING text;
  TMainForm::IPToString(0xFFFFFFFF, text);
  EXPECT_EQ(Text(text), u"255.255.255.255");
  TMainForm::IPToString(IP(10, 0, 100, 9), text);
  EXPECT_EQ(Text(text), u"10.0.100.9");
}

TEST_F(MainFormOriginsTest, RebuildRemovesAddressOriginsAndKeepsTheSerialOrigin) {
  ASSERT_TRUE(form->CreateOriginsTree(true));
  ORIGIN* uart = form->GetUARTOrigin();
  TRichEdit* uartpage = uart->page;
  TTreeNode* uartnode = uart->node;
  Show(P, L, 0, u"a");
  Show(0, IP(10, 0, 0, 5), 0, u"b");
  form->OriginsTreeView->SetSelected(form->FindOrigin(P, L)->node);
  EXPECT_EQ(form->GetOrigins().GetSize(), 7u);

  ASSERT_TRUE(form->CreateOriginsTree(false));
  EXPECT_EQ(form->FindOrigin(P, 0), nullptr);
  EXPECT_EQ(form->FindOrigin(P, L), nullptr);
  EXPECT_EQ(form->FindOrigin(0, IP(10, 0, 0, 5)), nullptr);
  EXPECT_EQ(form->GetUARTOrigin(), uart);
  EXPECT_EQ(uart->page, uartpage);
  EXPECT_EQ(uart->node, uartnode);
  EXPECT_EQ(form->GetOrigins().GetSize(), 4u);
  // Root, its two children and the serial origin: no node is left without its origin.
  EXPECT_EQ(Nodes(), 4);
  EXPECT_EQ(form->GetSelectedOrigin(), form->GetRootOrigin());
  // The pages of the origins that went are gone with them: only the new ones remain.
  EXPECT_EQ(form->TextPanel->GetControlCount(), 4);
}

TEST_F(MainFormOriginsTest, SerialOriginIsReplacedWithTheSelectedEntrysName) {
  ASSERT_TRUE(form->CreateOriginsTree(true));
  ASSERT_TRUE(form->DeleteUARTOrigin());
  EXPECT_EQ(form->GetUARTOrigin(), nullptr);
  EXPECT_EQ(form->FindOrigin(0xFFFFFFFF, 0xFFFFFFFF), nullptr);
  EXPECT_EQ(Nodes(), 3);
  ASSERT_TRUE(form->DeleteUARTOrigin());  // none left: nothing happens

  // Without a serial entry selected in its list the configured fallback name serves.
  form->ServerUARTComboBox->SetItemIndex(-1);
  ASSERT_TRUE(form->CreateUARTOrigin());
  ASSERT_NE(form->GetUARTOrigin(), nullptr);
  EXPECT_EQ(form->GetUARTOrigin()->node->GetText(), u"UART");
  EXPECT_EQ(form->GetUARTOrigin()->node->GetParent(), nullptr);
}

TEST_F(MainFormOriginsTest, SelectingANodeShowsItsPageAtItsEndAndHidesTheOthers) {
  ASSERT_TRUE(form->CreateOriginsTree(true));
  Show(P, L, 0, u"first");
  Show(P, L, 0, u"second");
  ORIGIN* own = form->FindOrigin(P, L);
  own->page->SetSelStart(0);
  form->OriginsTreeView->SetSelected(own->node);
  EXPECT_EQ(form->GetSelectedOrigin(), own);
  EXPECT_TRUE(own->page->GetVisible());
  EXPECT_EQ(own->page->GetSelStart(), own->page->GetTextLen());
  for (XDWORD c = 0; c < form->GetOrigins().GetSize(); c++) {
    ORIGIN* origin = form->GetOrigins().Get(c);
    if (origin != own) {
      EXPECT_FALSE(origin->page->GetVisible()) << c;
    }
  }
  form->OriginsTreeView->SetSelected(form->GetUARTOrigin()->node);
  EXPECT_FALSE(own->page->GetVisible());
  EXPECT_TRUE(form->GetUARTOrigin()->page->GetVisible());
}

class MainFormWithoutRootTest : public MainFormOriginsTest {
 protected:
  std::string IniText() override { return "[general]\nrootoriginname=\n"; }
};

TEST_F(MainFormWithoutRootTest, LinesReachOnlyTheOriginsTheRoutingCreates) {
  ASSERT_TRUE(form->CreateOriginsTree(true));
  EXPECT_EQ(form->GetRootOrigin(), nullptr);
  EXPECT_EQ(form->GetLocalNoInternetOrigin(), nullptr);
  EXPECT_EQ(Nodes(), 0);
  Show(P, L, 0, u"hello");
  Show(0, IP(10, 0, 0, 5), 0, u"local");
  ORIGIN* publicorigin = form->FindOrigin(P, 0);
  ORIGIN* own = form->FindOrigin(P, L);
  ORIGIN* nopublic = form->FindOrigin(0, IP(10, 0, 0, 5));
  ASSERT_TRUE(publicorigin && own && nopublic);
  EXPECT_EQ(Children(nullptr), (std::vector<std::u16string>{u"IP [10.0.0.5]", u"IP [203.0.113.7]"}));
  EXPECT_EQ(Lines(own->page).size(), 1u);
  EXPECT_EQ(Lines(publicorigin->page).size(), 1u);
  EXPECT_EQ(Lines(nopublic->page).size(), 1u);

  // A rebuild takes the top-level address origins away with their nodes.
  ASSERT_TRUE(form->CreateOriginsTree(false));
  EXPECT_EQ(form->GetOrigins().GetSize(), 0u);
  EXPECT_EQ(Nodes(), 0);
}

class MainFormTypedOriginsTest : public MainFormOriginsTest {
 protected:
  // Configured origins whose addresses are typed in other forms than the dotted one, or twice.
  std::string IniText() override {
    return "[origins 02]\nisactive=yes\nname=Typed\nip=010.0.0.5\n"
           "[origins 03]\nisactive=yes\nname=Lab\nip=10.0.0.6\n"
           "[origins 04]\nisactive=yes\nname=Lab again\nip=10.0.0.6\n"
           "[origins 05]\nisactive=yes\nname=Blank\nip= 10.0.0.7\n"
           "[origins 06]\nisactive=yes\nname=Wide\nip=10.0.0.256\n";
  }
};

TEST_F(MainFormTypedOriginsTest, LookUpsFindTheFirstOriginInListOrderWhateverTheTree) {
  ASSERT_TRUE(form->CreateOriginsTree(true));
  const XDWORD lab = IP(10, 0, 0, 6);
  const std::vector<std::pair<XDWORD, XDWORD>> probes = {
      {0, 0}, {0, IP(10, 0, 0, 5)}, {0, lab}, {0, IP(10, 0, 0, 7)}, {0, IP(10, 0, 1, 0)}, {P, 0}, {P, L},
      {0xFFFFFFFF, 0xFFFFFFFF}, {0, IP(1, 1, 1, 1)}};
  // The root comes before "# ..." for the pair (0, 0); the first "Lab" before the second.
  EXPECT_EQ(form->FindOrigin(0, 0), form->GetRootOrigin());
  ASSERT_NE(form->FindOrigin(0, lab), nullptr);
  EXPECT_EQ(Text(form->FindOrigin(0, lab)->name), u"Lab");
  ExpectFindsFirstInList(probes);

  // Lines from those senders: the typed forms match nothing and get origins of their own,
  // "Lab" takes its sender's lines.
  for (auto& probe : probes) Show(probe.first, probe.second, 0, u"line");
  EXPECT_EQ(Lines(form->FindOrigin(0, lab)->page).size(), 1u);
  ExpectFindsFirstInList(probes);

  // The serial origin goes and comes back (last in the list); a rebuild starts afresh.
  ASSERT_TRUE(form->DeleteUARTOrigin());
  ExpectFindsFirstInList(probes);
  ASSERT_TRUE(form->CreateUARTOrigin());
  ExpectFindsFirstInList(probes);
  ASSERT_TRUE(form->CreateOriginsTree(false));
  ExpectFindsFirstInList(probes);
  EXPECT_EQ(form->FindOrigin(P, L), nullptr);
}

/// Sockets and the data I/O factory for the resolver's own UDP streams.
class MainFormResolveTest : public MainFormOriginsTest {
 protected:
  void SetUp() override {
    MainFormOriginsTest::SetUp();
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
    resolver = DIODNSRESOLVED::GetInstance();
    resolver->DeleteAllHostsResolved();
    resolver->DeleteAllDNSServers();
    resolver->DeleteAllDefaultDNSServers();
  }
  void TearDown() override {
    resolver->DeleteAllHostsResolved();
    resolver->DeleteAllDNSServers();
    MainFormOriginsTest::TearDown();
    DIOFACTORY::DelInstance();
    WSACleanup();
  }
  ORIGIN* Local() { return form->GetOrigins().Get(2); }
  DIODNSRESOLVED* resolver = nullptr;
};

TEST_F(MainFormResolveTest, ResolvedHostNameMakesTheConfiguredOriginThatOfItsAddress) {
  ASSERT_TRUE(resolver->AddHostResolved(u"trace-old.example.com", u"203.0.113.7"));
  ASSERT_TRUE(form->CreateOriginsTree(true));
  ASSERT_EQ(Text(Local()->name), u"Local");

  // Without the internet nothing is resolved.
  form->ResolveOriginsURL();
  EXPECT_EQ(Text(Local()->publiciptext), u"0.0.0.0");

  form->SetInternetActive(true);
  form->ResolveOriginsURL();
  EXPECT_EQ(Text(Local()->publiciptext), u"203.0.113.7");
  EXPECT_EQ(Local()->node->GetText(), u"Local [203.0.113.7]");
  // The buttons were disabled only while the names were resolved.
  EXPECT_TRUE(form->ButtonSave->GetEnabled());
  // The serial origin's url (its name) is never resolved.
  EXPECT_EQ(Text(form->GetUARTOrigin()->publiciptext), u"255.255.255.255");

  // Senders behind that address now appear under it.
  form->GetConfiguration()->SetIsAddTimeMark(false);
  Show(P, L, 0, u"hello");
  ORIGIN* own = form->FindOrigin(P, L);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->node->GetParent(), Local()->node);
  EXPECT_EQ(form->FindOrigin(P, 0), Local());
  EXPECT_EQ(Lines(Local()->page).size(), 1u);
  EXPECT_EQ(Lines(form->GetRootOrigin()->page).size(), 1u);
  EXPECT_EQ(Lines(own->page), std::vector<std::u16string>{u"hello"});
  EXPECT_EQ(Name(own), u"Local_192.168.1.20");
}

TEST_F(MainFormResolveTest, LookUpsFollowTheAddressesThatAResolutionWrites) {
  ASSERT_TRUE(form->CreateOriginsTree(true));
  // An address origin made before the host name resolves to its address...
  Show(P, L, 0, u"before");
  ORIGIN* ipnode = form->FindOrigin(P, 0);
  ASSERT_NE(ipnode, nullptr);
  ASSERT_NE(ipnode, Local());

  // ... comes after "Local" in the list: once "Local" has that address, it is the one found.
  ASSERT_TRUE(resolver->AddHostResolved(u"trace-old.example.com", u"203.0.113.7"));
  form->SetInternetActive(true);
  form->ResolveOriginsURL();
  EXPECT_EQ(form->FindOrigin(P, 0), Local());
  EXPECT_EQ(form->FindOrigin(P, L)->node->GetParent(), ipnode->node);
  Show(P, IP(192, 168, 1, 21), 0, u"after");
  ORIGIN* own = form->FindOrigin(P, IP(192, 168, 1, 21));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->node->GetParent(), Local()->node);

  // A name that no longer resolves gives the address back to the origin made for it.
  resolver->DeleteAllHostsResolved();
  form->ResolveOriginsURL();
  EXPECT_EQ(Text(Local()->publiciptext), u"");
  EXPECT_EQ(form->FindOrigin(P, 0), ipnode);
}

TEST_F(MainFormResolveTest, HostNamesAreAskedOfTheNameServerAndAFailureEmptiesTheAddress) {
  dnstest::SERVER server(dnstest::AnswerA({198, 51, 100, 9}));
  ASSERT_TRUE(resolver->AddDNSServer(Wide("127.0.0.1:" + std::to_string(server.Port())).c_str()));
  ASSERT_TRUE(form->CreateOriginsTree(true));
  form->SetInternetActive(true);
  form->ResolveOriginsURL();
  EXPECT_EQ(Text(Local()->publiciptext), u"198.51.100.9");
  EXPECT_EQ(Local()->node->GetText(), u"Local [198.51.100.9]");
  EXPECT_EQ(dnstest::QueryName(server.Queries().at(0)), "trace-old.example.com");

  // A name that no longer resolves leaves an origin that matches no address.
  resolver->DeleteAllDNSServers();
  form->ResolveOriginsURL();
  EXPECT_EQ(Text(Local()->publiciptext), u"");
  EXPECT_EQ(Local()->node->GetText(), u"Local []");
  EXPECT_EQ(form->FindOrigin(IP(198, 51, 100, 9), 0), nullptr);
}

}  // namespace
