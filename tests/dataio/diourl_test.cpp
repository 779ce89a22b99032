// Tests of DIOURL: server and resource parts, the resolved test, separators and "http://".
#include "diourl.h"

#include <gtest/gtest.h>

#include <string>

#include "dioip.h"
#include "testtext.h"

namespace {

using testsupport::Text;

struct ServerCase {
  const char16_t* url;
  bool result;
  const char16_t* server;
  const char16_t* login;
  const char16_t* password;
};

class DIOURLServer : public testing::TestWithParam<ServerCase> {};

TEST_P(DIOURLServer, SplitsServerLoginAndPassword) {
  const ServerCase& c = GetParam();
  DIOURL url(c.url);
  XSTRING server(u"x"), login(u"x"), password(u"x");
  EXPECT_EQ(url.GetHTTPServer(server, login, password), c.result);
  EXPECT_EQ(Text(server), c.server);
  EXPECT_EQ(Text(login), c.login);
  EXPECT_EQ(Text(password), c.password);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DIOURLServer,
    testing::Values(ServerCase{u"host/path", true, u"host", u"", u""},
                    ServerCase{u"http://host/a/b", true, u"host", u"", u""},
                    ServerCase{u"HTTP://Host:8080", true, u"Host:8080", u"", u""},
                    ServerCase{u"http://user:secret@host:81/index.html", true, u"host:81", u"user", u"secret"},
                    // A user part without a colon gives no login and no password.
                    ServerCase{u"http://user@host/", true, u"host", u"", u""},
                    ServerCase{u"a:b:c@host", true, u"host", u"a", u"b:c"},
                    // Nothing behind the scheme: the text up to the first "/" is the server.
                    ServerCase{u"http:///x", true, u"http:", u"", u""},
                    ServerCase{u"/only/resource", false, u"", u"", u""},
                    // The server part ends at the first "/", "?" or "#": an "@" behind it is
                    // the query's or the fragment's, never a user part.
                    ServerCase{u"http://127.0.0.1:8001?@127.0.0.2:8002/", true, u"127.0.0.1:8001", u"", u""},
                    ServerCase{u"http://127.0.0.1:8001#@127.0.0.2:8002/", true, u"127.0.0.1:8001", u"", u""},
                    ServerCase{u"http://a:b@host?x=c:d@other", true, u"host", u"a", u"b"},
                    ServerCase{u"host?@other/", true, u"host", u"", u""},
                    ServerCase{u"http://host/p?q@other", true, u"host", u"", u""},
                    // A backslash in the server part: no server.
                    ServerCase{u"http://127.0.0.1:8001\\@127.0.0.2:8002/", false, u"", u"", u""},
                    ServerCase{u"http://u:p@host\\x/", false, u"", u"", u""},
                    ServerCase{u"host\\x", false, u"", u"", u""},
                    // Behind the server part a backslash is the resource's.
                    ServerCase{u"http://host/a\\b", true, u"host", u"", u""},
                    ServerCase{u"", false, u"", u"", u""}));

struct ResourceCase {
  const char16_t* url;
  bool result;
  const char16_t* resource;
};

class DIOURLResource : public testing::TestWithParam<ResourceCase> {};

TEST_P(DIOURLResource, TakesTheTextFromTheFirstSlash) {
  const ResourceCase& c = GetParam();
  DIOURL url(c.url);
  XSTRING resource(u"x");
  EXPECT_EQ(url.GetHTTPResource(resource), c.result);
  EXPECT_EQ(Text(resource), c.resource);
}

INSTANTIATE_TEST_SUITE_P(Table, DIOURLResource,
                         testing::Values(ResourceCase{u"http://host/a/b?c=1", true, u"/a/b?c=1"},
                                         ResourceCase{u"Http://host", false, u""},
                                         ResourceCase{u"host/x", true, u"/x"},
                                         ResourceCase{u"host", false, u""},
                                         ResourceCase{u"http://", false, u""},
                                         ResourceCase{u"", false, u""},
                                         // A query or fragment straight behind the server.
                                         ResourceCase{u"http://127.0.0.1:8001?@127.0.0.2:8002/", true,
                                                      u"/?@127.0.0.2:8002/"},
                                         ResourceCase{u"http://host#top", true, u"/#top"},
                                         ResourceCase{u"host?a=1/2", true, u"/?a=1/2"},
                                         ResourceCase{u"http://host/a?b#c", true, u"/a?b#c"}));

TEST(DIOURL, ResolvedMeansOnlyDigitsAndDots) {
  EXPECT_TRUE(DIOURL(u"192.168.1.1").IsAURLResolved());
  EXPECT_TRUE(DIOURL(u"").IsAURLResolved());
  EXPECT_TRUE(DIOURL(u"1.2").IsAURLResolved());
  EXPECT_FALSE(DIOURL(u"example.org").IsAURLResolved());
  EXPECT_FALSE(DIOURL(u"10.0.0.1:80").IsAURLResolved());
  EXPECT_FALSE(DIOURL(u"10.0.0.1 ").IsAURLResolved());
}

TEST(DIOURL, ResolvesDottedAddressesWithoutANameServer) {
  DIOURL url(u"10.1.2.3");
  XSTRING iptext(u"stale");
  EXPECT_TRUE(url.ResolveURL(iptext));
  EXPECT_EQ(Text(iptext), u"10.1.2.3");

  DIOIP ip;
  EXPECT_TRUE(url.ResolveURL(ip));
  XSTRING printed;
  ip.GetXString(printed);
  EXPECT_EQ(Text(printed), u"10.1.2.3");

  // Texts that are not a whole address leave the address alone.
  DIOURL partial(u"10.1.2");
  EXPECT_FALSE(partial.ResolveURL(iptext));
  EXPECT_TRUE(iptext.IsEmpty());
  EXPECT_FALSE(partial.ResolveURL(ip));
  ip.GetXString(printed);
  EXPECT_EQ(Text(printed), u"10.1.2.3");
}

struct SlashCase {
  const char16_t* before;
  bool result;
  const char16_t* after;
};

class DIOURLSlashAdd : public testing::TestWithParam<SlashCase> {};
TEST_P(DIOURLSlashAdd, AppendsOneSeparatorAndNormalises) {
  DIOURL url(GetParam().before);
  EXPECT_EQ(url.Slash_Add(), GetParam().result);
  EXPECT_EQ(Text(url), GetParam().after);
}
INSTANTIATE_TEST_SUITE_P(Table, DIOURLSlashAdd,
                         testing::Values(SlashCase{u"C:\\dir", true, u"C:/dir/"},
                                         SlashCase{u"a/b", true, u"a/b/"},
                                         SlashCase{u"a\\b/c\\d", true, u"a/b/c/d/"},
                                         // A text that already ends with a separator stays as it is.
                                         SlashCase{u"C:\\dir\\", false, u"C:\\dir\\"},
                                         SlashCase{u"a/", false, u"a/"}));

class DIOURLSlashDelete : public testing::TestWithParam<SlashCase> {};
TEST_P(DIOURLSlashDelete, RemovesTheSeparatorsAtTheEnd) {
  DIOURL url(GetParam().before);
  EXPECT_EQ(url.Slash_Delete(), GetParam().result);
  EXPECT_EQ(Text(url), GetParam().after);
}
INSTANTIATE_TEST_SUITE_P(Table, DIOURLSlashDelete,
                         testing::Values(SlashCase{u"path//", true, u"path"},
                                         SlashCase{u"path\\\\", true, u"path"},
                                         SlashCase{u"path/\\\\", true, u"path"},
                                         SlashCase{u"path", false, u"path"},
                                         SlashCase{u"", false, u""}));

TEST(DIOURL, NormaliseTurnsBackslashesIntoSlashes) {
  DIOURL url(u"a\\b\\c");
  EXPECT_TRUE(url.Slash_Normalize());
  EXPECT_EQ(Text(url), u"a/b/c");
  DIOURL empty;
  EXPECT_FALSE(empty.Slash_Normalize());
}

TEST(DIOURL, HTTPPrefixIsFoundAddedAndRemovedInAnyCase) {
  DIOURL url(u"host/index.html");
  EXPECT_FALSE(url.HaveHTTPID());
  EXPECT_FALSE(url.DeleteHTTPID());
  EXPECT_TRUE(url.AddHTTPID());
  EXPECT_EQ(Text(url), u"http://host/index.html");
  EXPECT_TRUE(url.HaveHTTPID());
  EXPECT_FALSE(url.AddHTTPID());

  DIOURL upper(u"HtTp://host");
  EXPECT_TRUE(upper.HaveHTTPID());
  EXPECT_TRUE(upper.DeleteHTTPID());
  EXPECT_EQ(Text(upper), u"host");

  // The prefix counts only at the start; an empty URL gets none.
  EXPECT_FALSE(DIOURL(u"see http://host").HaveHTTPID());
  EXPECT_FALSE(DIOURL(u"http:/").HaveHTTPID());
  DIOURL empty;
  EXPECT_FALSE(empty.AddHTTPID());
  EXPECT_FALSE(empty.DeleteHTTPID());
  EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
