// ORIGINROUTER: which origins each kind of line reaches, the origins made on the way, and their bound under a flood of
// new addresses.
#include "originrouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dbgmessage.h"
#include "ipaddresstext.h"
#include "testtext.h"

namespace {

using testsupport::Text;

constexpr XDWORD IP(int a, int b, int c, int d) {
  return (static_cast<XDWORD>(a) << 24) | (static_cast<XDWORD>(b) << 16) | (static_cast<XDWORD>(c) << 8) |
         static_cast<XDWORD>(d);
}

const XDWORD P = IP(203, 0, 113, 7);
const XDWORD L = IP(192, 168, 1, 20);

/// The window's side: a list of origins it owns, the lines shown on each and the status lines.
class TARGET : public ORIGINROUTER_TARGET {
 public:
  explicit TARGET(ORIGINROUTER& router) : router(router) {}

  /// An origin of the list with both address texts, as the tree's builder appends them.
  ORIGIN* Append(const char16_t* publictext, const char16_t* localtext) {
    owned.push_back(std::make_unique<ORIGIN>());
    ORIGIN* origin = owned.back().get();
    origin->publiciptext.Set(publictext);
    origin->localiptext.Set(localtext);
    list.Add(origin);
    router.Add(origin);
    return origin;
  }

  ORIGIN* CreateRoutedOrigin(XDWORD publicip, XDWORD localip) override {
    created.push_back({publicip, localip});
    if (failing) return nullptr;
    XSTRING publictext, localtext;
    IPADDRESSTEXT::GetDotted(publicip, publictext);
    IPADDRESSTEXT::GetDotted(localip, localtext);
    return Append(publictext.Get(), localtext.Get());
  }
  void ShowRoutedMessage(ORIGIN* origin, DBGMESSAGE*) override { shown.push_back(origin); }
  void ShowRoutingLine(const XSTRING& line) override { lines.push_back(Text(line)); }

  /// The origins a line of this pair reaches, in the order shown.
  std::vector<ORIGIN*> Route(XDWORD publicip, XDWORD localip, ORIGIN* uart = nullptr, ORIGIN* nopublic = nullptr) {
    DBGMESSAGE message;
    message.publicip = publicip;
    message.localip = localip;
    shown.clear();
    router.Route(&message, uart, nopublic, nullptr, *this);
    return shown;
  }

  ORIGINROUTER& router;
  XVECTOR<ORIGIN*> list;
  std::vector<std::unique_ptr<ORIGIN>> owned;
  std::vector<std::pair<XDWORD, XDWORD>> created;
  std::vector<ORIGIN*> shown;
  std::vector<std::u16string> lines;
  bool failing = false;
};

const std::u16string kUnknown = u"Origin of the message Unknown!";

TEST(OriginRouterTest, EachKindOfLineReachesItsOriginsAndMakesThoseNotSeenBefore) {
  ORIGINROUTER router;
  TARGET target(router);
  // As the tree is built: the root, the page of senders without a public address (the same
  // pair, found after the root), a configured site at P's address, and the serial origin.
  ORIGIN* root = target.Append(u"0.0.0.0", u"0.0.0.0");
  ORIGIN* nopublic = target.Append(u"0.0.0.0", u"0.0.0.0");
  ORIGIN* uart = target.Append(u"255.255.255.255", u"255.255.255.255");
  const XDWORD SERIAL = DBGMESSAGE_UARTADDRESS;

  // Both addresses, new: the origin of the public address and the pair's are made, in this order.
  std::vector<ORIGIN*> shown = target.Route(P, L, uart, nopublic);
  ORIGIN* publicorigin = router.Find(P, 0);
  ORIGIN* own = router.Find(P, L);
  ASSERT_TRUE(publicorigin && own);
  EXPECT_EQ(target.created, (std::vector<std::pair<XDWORD, XDWORD>>{{P, 0}, {P, L}}));
  EXPECT_EQ(shown, (std::vector<ORIGIN*>{root, own, publicorigin}));

  const struct {
    const char* what;
    XDWORD publicip, localip;
    std::vector<std::pair<XDWORD, XDWORD>> made;
    size_t receivers;  // shown on, counting the made ones
  } cases[] = {
      {"a pair seen before", P, L, {}, 3},
      {"another local address behind P", P, IP(192, 168, 1, 21), {{P, IP(192, 168, 1, 21)}}, 3},
      {"only a public address seen before", P, 0, {}, 2},
      {"only a public address not seen", IP(198, 51, 100, 1), 0, {}, 1},
      {"only a local address, new", 0, IP(10, 0, 0, 5), {{0, IP(10, 0, 0, 5)}}, 3},
      {"only a local address, seen", 0, IP(10, 0, 0, 5), {}, 3},
      {"neither", 0, 0, {}, 1},
  };
  for (const auto& c : cases) {
    target.created.clear();
    shown = target.Route(c.publicip, c.localip, uart, nopublic);
    EXPECT_EQ(target.created, c.made) << c.what;
    ASSERT_EQ(shown.size(), c.receivers) << c.what;
    EXPECT_EQ(shown.front(), root) << c.what;
    if (c.publicip && c.localip) {
      EXPECT_EQ(shown[1], router.Find(c.publicip, c.localip)) << c.what;
      EXPECT_EQ(shown[2], publicorigin) << c.what;
    } else if (c.publicip && c.receivers > 1) {
      EXPECT_EQ(shown[1], publicorigin) << c.what;
    } else if (c.localip) {
      EXPECT_EQ(shown[1], nopublic) << c.what;
      EXPECT_EQ(shown[2], router.Find(0, c.localip)) << c.what;
    }
  }
  // Only the line of neither address had a status line.
  EXPECT_EQ(target.lines, std::vector<std::u16string>{kUnknown});

  // Serial lines reach the serial origin alone, and nothing without one.
  target.created.clear();
  EXPECT_EQ(target.Route(SERIAL, SERIAL, uart, nopublic), std::vector<ORIGIN*>{uart});
  EXPECT_TRUE(target.Route(SERIAL, SERIAL, nullptr, nopublic).empty());
  // Only one of the two addresses the serial one: an address line like any other.
  EXPECT_EQ(target.Route(SERIAL, 0, uart, nopublic), (std::vector<ORIGIN*>{root}));
  EXPECT_TRUE(target.created.empty());
  EXPECT_EQ(router.GetRoutedOrigins(), 4u);
}

TEST(OriginRouterTest, WithoutARootLinesReachOnlyThePagesOfTheirAddresses) {
  ORIGINROUTER router;
  TARGET target(router);
  std::vector<ORIGIN*> shown = target.Route(P, L);
  EXPECT_EQ(shown, (std::vector<ORIGIN*>{router.Find(P, L), router.Find(P, 0)}));
  // The page of senders without a public address is shown on whether there is one or not.
  shown = target.Route(0, L);
  EXPECT_EQ(shown, (std::vector<ORIGIN*>{nullptr, router.Find(0, L)}));
  target.Route(0, 0);
  EXPECT_EQ(target.lines, std::vector<std::u16string>{kUnknown});
}

TEST(OriginRouterTest, AnOriginThatCouldNotBeMadeIsNotCountedAndIsTriedAgainWithTheNextLine) {
  ORIGINROUTER router(2);
  TARGET target(router);
  ORIGIN* root = target.Append(u"0.0.0.0", u"0.0.0.0");
  target.failing = true;
  for (int n = 0; n < 5; n++) {
    EXPECT_EQ(target.Route(P, L), std::vector<ORIGIN*>{root}) << n;
    EXPECT_EQ(router.GetRoutedOrigins(), 0u);
  }
  EXPECT_EQ(target.created.size(), 10u);
  target.failing = false;
  EXPECT_EQ(target.Route(P, L).size(), 3u);
  EXPECT_EQ(router.GetRoutedOrigins(), 2u);
  EXPECT_TRUE(target.lines.empty());
}

TEST(OriginRouterTest, AFloodOfNewAddressPairsMakesOriginsOnlyUpToTheBoundUntilTheNextTree) {
  ORIGINROUTER router;
  ASSERT_EQ(router.GetLimit(), 16384u);
  TARGET target(router);
  ORIGIN* root = target.Append(u"0.0.0.0", u"0.0.0.0");
  const std::u16string limitline =
      u"Origin limit of 16384 reached: lines of further new addresses go only to the pages that exist.";
  // A million senders, each with addresses nobody sent before: two origins each until the bound.
  const XDWORD senders = 1000000;
  for (XDWORD n = 0; n < senders; n++) {
    std::vector<ORIGIN*> shown = target.Route(IP(11, 0, 0, 0) + n, IP(10, 0, 0, 0) + n);
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(shown.front(), root);
    ASSERT_LE(target.list.GetSize(), 1u + 16384u) << n;
  }
  EXPECT_EQ(router.GetRoutedOrigins(), 16384u);
  EXPECT_EQ(target.list.GetSize(), 1u + 16384u);
  // Past the bound the made ones are asked for no more, and the refusal is told once.
  EXPECT_EQ(target.created.size(), 16384u);
  EXPECT_EQ(target.lines, std::vector<std::u16string>{limitline});

  // Past it a line still reaches every page that exists for it.
  ORIGIN* seenpublic = router.Find(IP(11, 0, 0, 0), 0);
  ORIGIN* seenown = router.Find(IP(11, 0, 0, 0), IP(10, 0, 0, 0));
  ASSERT_TRUE(seenpublic && seenown);
  EXPECT_EQ(target.Route(IP(11, 0, 0, 0), IP(10, 0, 0, 0)), (std::vector<ORIGIN*>{root, seenown, seenpublic}));
  EXPECT_EQ(target.Route(IP(11, 0, 0, 0), IP(10, 9, 9, 9)), (std::vector<ORIGIN*>{root, seenpublic}));
  EXPECT_EQ(target.Route(0, IP(10, 9, 9, 9)), (std::vector<ORIGIN*>{root, nullptr}));

  // A new tree may make its full count again, and tells again when it is reached.
  router.ResetLimit();
  EXPECT_EQ(router.GetRoutedOrigins(), 0u);
  EXPECT_EQ(target.Route(IP(12, 0, 0, 1), IP(10, 9, 9, 9)).size(), 3u);
  EXPECT_EQ(router.GetRoutedOrigins(), 2u);
}

TEST(OriginRouterTest, TheLimitLineGivesTheLimitInForce) {
  ORIGINROUTER router(3);
  TARGET target(router);
  target.Route(P, L);
  target.Route(P, IP(10, 0, 0, 1));  // the third
  target.Route(P, IP(10, 0, 0, 2));
  target.Route(0, IP(10, 0, 0, 3));
  EXPECT_EQ(router.GetRoutedOrigins(), 3u);
  EXPECT_EQ(target.lines,
            std::vector<std::u16string>{
                u"Origin limit of 3 reached: lines of further new addresses go only to the pages that exist."});
}

TEST(OriginRouterTest, TheIndexFindsTheFirstOriginOfAPairAndRebuildsFromTheList) {
  ORIGINROUTER router;
  TARGET target(router);
  ORIGIN* first = target.Append(u"203.0.113.7", u"0.0.0.0");
  ORIGIN* second = target.Append(u"203.0.113.7", u"0.0.0.0");
  // Texts not in the exact dotted form are never found.
  ORIGIN* padded = target.Append(u"203.000.113.008", u"0.0.0.0");
  ORIGIN* empty = target.Append(u"", u"0.0.0.0");
  (void)padded;
  (void)empty;
  EXPECT_EQ(router.Find(P, 0), first);
  EXPECT_EQ(router.Find(IP(203, 0, 113, 8), 0), nullptr);
  EXPECT_EQ(router.Find(0, 0), nullptr);
  // The first goes from the list: after the rebuild the second is found.
  target.list.Delete(first);
  router.Rebuild(target.list);
  EXPECT_EQ(router.Find(P, 0), second);
  // A changed address text counts after the rebuild.
  second->publiciptext.Set(u"198.51.100.1");
  router.Rebuild(target.list);
  EXPECT_EQ(router.Find(P, 0), nullptr);
  EXPECT_EQ(router.Find(IP(198, 51, 100, 1), 0), second);
  router.Clear();
  EXPECT_EQ(router.Find(IP(198, 51, 100, 1), 0), nullptr);
}

}  // namespace
