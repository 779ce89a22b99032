// Tests of DIOSTREAMCONFIGSTRING: endpoint texts split into remote URL and remote port.
#include "diostreamconfigstring.h"
#include "testtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::Text;

struct EndpointCase {
  const char16_t* endpoint;
  const char16_t* url;
  int port;  // the port before the call is 1234
};

class DIOSTREAMCONFIGSTRINGEndpoint : public testing::TestWithParam<EndpointCase> {};

TEST_P(DIOSTREAMCONFIGSTRINGEndpoint, SplitsURLAndPort) {
  const EndpointCase& c = GetParam();
  DIOSTREAMCONFIGSTRING config;
  config.SetRemotePort(1234);
  config.GetRemoteURL()->Set(u"previous");
  EXPECT_TRUE(config.SetRemoteURL(c.endpoint));
  EXPECT_EQ(Text(*config.GetRemoteURL()), c.url);
  EXPECT_EQ(config.GetRemotePort(), c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DIOSTREAMCONFIGSTRINGEndpoint,
    testing::Values(EndpointCase{u"10.0.0.2:5001\\res", u"10.0.0.2/res", 5001},
                    EndpointCase{u"host:5000", u"host", 5000},
                    EndpointCase{u"HTTP://host:80", u"host", 80},
                    EndpointCase{u"hTtP://host", u"host", 1234},
                    EndpointCase{u"host", u"host", 1234},
                    EndpointCase{u"host:0", u"host", 1234},
                    EndpointCase{u"http://login:password@host:5000/a/b", u"login:password@host/a/b", 5000},
                    EndpointCase{u"login:password@host", u"login:password@host", 1234},
                    EndpointCase{u"host\\", u"host", 1234},
                    EndpointCase{u"host/", u"host", 1234},
                    // Only a leading scheme goes; one inside the resource stays.
                    EndpointCase{u"host/see/http://x", u"host/see/http://x", 1234},
                    EndpointCase{u"", u"", 1234}));

TEST(DIOSTREAMCONFIGSTRING, NullTextIsRefusedAndChangesNothing) {
  DIOSTREAMCONFIGSTRING config;
  EXPECT_EQ(config.GetRemotePort(), 0);
  config.SetRemoteURL(u"host:7000");
  EXPECT_FALSE(config.SetRemoteURL(static_cast<const XCHAR*>(nullptr)));
  EXPECT_FALSE(config.SetRemoteURL(static_cast<XSTRING*>(nullptr)));
  EXPECT_EQ(Text(*config.GetRemoteURL()), u"host");
  EXPECT_EQ(config.GetRemotePort(), 7000);

  XSTRING endpoint(u"other:7001");
  EXPECT_TRUE(config.SetRemoteURL(&endpoint));
  EXPECT_EQ(Text(*config.GetRemoteURL()), u"other");
  EXPECT_EQ(config.GetRemotePort(), 7001);
}

TEST(DIOSTREAMCONFIGSTRING, PartsUpToTheLimitAreTakenLongerOnesRefused) {
  const std::u16string longest(DIOSTREAMCONFIGSTRING_MAXPARTSIZE, u'h');
  const std::u16string toolong(DIOSTREAMCONFIGSTRING_MAXPARTSIZE + 1, u'h');

  DIOSTREAMCONFIGSTRING config;
  EXPECT_TRUE(config.SetRemoteURL((longest + u":81").c_str()));
  EXPECT_EQ(Text(*config.GetRemoteURL()), longest);
  EXPECT_EQ(config.GetRemotePort(), 81);

  // A host, login or password one character too long refuses the whole endpoint.
  const std::u16string refused[] = {
      toolong + u":82",
      toolong,
      toolong + u":pw@host:82",
      u"login:" + toolong + u"@host:82",
      u"http://login:pw@" + toolong + u"/resource",
      u"login:pw@" + toolong + u":82/" + toolong,
  };
  for (const std::u16string& endpoint : refused) {
    EXPECT_FALSE(config.SetRemoteURL(endpoint.c_str())) << endpoint.size();
    EXPECT_EQ(Text(*config.GetRemoteURL()), longest);
    EXPECT_EQ(config.GetRemotePort(), 81);
  }

  // A long resource is not one of the bounded parts.
  EXPECT_TRUE(config.SetRemoteURL((u"host:83/" + toolong + toolong).c_str()));
  EXPECT_EQ(Text(*config.GetRemoteURL()), u"host/" + toolong + toolong);
  EXPECT_EQ(config.GetRemotePort(), 83);
}

// A port that is not a number from 0 to 65535 refuses the whole endpoint: the URL and the
// port stay as they were, and no number is cut into a port nobody asked for.
TEST(DIOSTREAMCONFIGSTRING, PortsOutOfRangeAreRefused) {
  const char16_t* refused[] = {
      u"127.0.0.1:4294972296",  // cut to 32 bits this would be 5000
      u"127.0.0.1:65536",
      u"127.0.0.1:99999999999999999999",
      u"127.0.0.1:-1",
      u"127.0.0.1:-65535",
      u"127.0.0.1:",
      u"127.0.0.1:port",
      u"login:pw@127.0.0.1:4294972296/resource",
      u"http://127.0.0.1:70000/resource",
      // No colon before the first "@": the login runs on to "b", and the port read is the last.
      u"a@b:1@host:4294972296",
      u"a@b:1@host:65536/resource",
  };
  for (const char16_t* endpoint : refused) {
    DIOSTREAMCONFIGSTRING config;
    config.SetRemotePort(1234);
    config.GetRemoteURL()->Set(u"previous");
    EXPECT_FALSE(config.SetRemoteURL(endpoint)) << std::u16string(endpoint).size();
    EXPECT_EQ(Text(*config.GetRemoteURL()), u"previous");
    EXPECT_EQ(config.GetRemotePort(), 1234);
  }

  struct TAKEN {
    const char16_t* endpoint;
    int port;  // 1234 before
  };
  const TAKEN taken[] = {
      {u"127.0.0.1:65535", 65535},
      {u"127.0.0.1:1", 1},
      {u"127.0.0.1:+80", 80},
      {u"127.0.0.1: 81", 81},
      {u"127.0.0.1:-0", 1234},
      {u"127.0.0.1:0000000000000000000000005", 5},
      {u"login:pw@127.0.0.1:65535/resource", 65535},
  };
  for (const TAKEN& t : taken) {
    DIOSTREAMCONFIGSTRING config;
    config.SetRemotePort(1234);
    EXPECT_TRUE(config.SetRemoteURL(t.endpoint)) << t.port;
    EXPECT_EQ(config.GetRemotePort(), t.port);
  }
}

}  // namespace
