// Tests of the public-IP scraper: its own description file, the cache, its lock, and the description files shipped with the program.
#include "dioscraperwebpublicip.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dioipaddress.h"
#include "dioscraperwebfixture.h"
#include "xfilexml.h"

namespace {

using scrapertest::Narrow;
using scrapertest::Text;
using scrapertest::Wide;

// Each test starts with ws_publicip.xml describing PUBLICIP as one HTML source at /ip that takes
// IP between <b> and </b>.
class DIOSCRAPERWEBPUBLICIPTest : public scrapertest::WEBTEST {
 protected:
  void SetUp() override {
    WEBTEST::SetUp();
    WriteDescription("ws_publicip.xml", "PUBLICIP", Source(Local("/ip"), "HTML", HTMLValue("IP", 1, "<b>", "</b>")));
  }
};

TEST_F(DIOSCRAPERWEBPUBLICIPTest, TheValueIPLosesItsSpacesAndSetsTheAddress) {
  // Extraction trims the outer blanks, and the spaces inside are then removed, so " 1.2. 3.4 "
  // sets 1.2.3.4.
  server->Queue(httptest::Response(200, "<html><b> 1.2. 3.4 </b></html>"));
  DIOSCRAPERWEBPUBLICIP scraper;
  DIOIPADDRESS address;
  ASSERT_TRUE(scraper.Get(&address, 5, nullptr, false));
  EXPECT_EQ(Text(address), "1.2.3.4");
}

TEST_F(DIOSCRAPERWEBPUBLICIPTest, TheCacheAnswersTheSecondCallWithoutFetching) {
  server->Queue(httptest::Response(200, "<b>1.2.3.4</b>"));
  server->Queue(httptest::Response(200, "<b>5.6.7.8</b>"));
  DIOSCRAPERWEBPUBLICIP scraper;
  DIOIPADDRESS first, second;
  ASSERT_TRUE(scraper.Get(&first, 5, nullptr, true));
  ASSERT_TRUE(scraper.Get(&second, 5, nullptr, true));
  EXPECT_EQ(Text(second), "1.2.3.4");
  EXPECT_EQ(server->Connections(), 1);

  // Without the cache every call asks again.
  ASSERT_TRUE(scraper.Get(&second, 5, nullptr, false));
  EXPECT_EQ(Text(second), "5.6.7.8");
  EXPECT_EQ(server->Connections(), 2);
}

TEST_F(DIOSCRAPERWEBPUBLICIPTest, ConcurrentCallsOnOneScraperRunOneAfterTheOther) {
  server->Queue(httptest::Response(200, "<b>1.2.3.4</b>"));
  server->Queue(httptest::Response(200, "<b>5.6.7.8</b>"));
  DIOSCRAPERWEBPUBLICIP scraper;
  DIOIPADDRESS a, b;
  bool oka = false, okb = false;
  // Both threads share one scraper; only one connection is made and both get the first response.
  std::thread one([&] { oka = scraper.Get(&a, 5, nullptr, true); });
  std::thread two([&] { okb = scraper.Get(&b, 5, nullptr, true); });
  one.join();
  two.join();
  EXPECT_TRUE(oka && okb);
  // The second waits for the first and then finds its answer in the cache.
  EXPECT_EQ(server->Connections(), 1);
  EXPECT_EQ(Text(a), "1.2.3.4");
  EXPECT_EQ(Text(b), "1.2.3.4");
}

TEST_F(DIOSCRAPERWEBPUBLICIPTest, AValueThatIsNoAddressIsFalseAndNothingIsCached) {
  DIOSCRAPERWEBPUBLICIP scraper;
  DIOIPADDRESS address;
  // Preset so the test can see that a failing call leaves the address untouched.
  address.Set(9, 9, 9, 9);
  // Dotted texts with an empty field would otherwise pass for 0.0.0.0 or 1.0.3.4.
  const std::vector<std::string> values = {"not an address", "1.2.3.300", "...", "1..3.4", "1.2.3."};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    server->Queue(httptest::Response(200, "<b>" + value + "</b>"));
    EXPECT_FALSE(scraper.Get(&address, 5, nullptr, true));
    EXPECT_EQ(Text(address), "9.9.9.9");
  }
  // Nothing was cached: the next call asks again and gets the real answer.
  server->Queue(httptest::Response(200, "<b>5.6.7.8</b>"));
  EXPECT_TRUE(scraper.Get(&address, 5, nullptr, true));
  EXPECT_EQ(Text(address), "5.6.7.8");
  // Five bad values plus the good one make six connections, proving every failed call fetched
  // again instead of using a cached answer.
  EXPECT_EQ(server->Connections(), static_cast<int>(values.size()) + 1);
  address.Set(9, 9, 9, 9);

  // A 500 status and a value of blanks only both fail even with the cache off.
  server->Queue(httptest::Response(500, "<b>1.2.3.4</b>"));
  EXPECT_FALSE(scraper.Get(&address, 5, nullptr, false));
  server->Queue(httptest::Response(200, "<b>   </b>"));
  EXPECT_FALSE(scraper.Get(&address, 5, nullptr, false));
  EXPECT_EQ(Text(address), "9.9.9.9");
  // A null address is refused.
  EXPECT_FALSE(scraper.Get(nullptr, 5, nullptr, false));
}

TEST(DIOSCRAPERWEBPUBLICIPShipped, TheShippedFilesDescribePUBLICIPOnReservedExampleHostsOnly) {
  for (const char* name : {"ws_publicip.xml", "scraperweb.xml"}) {
    XFILEXML xml;
    // NORVANE_DATA_DIR is a build-time macro naming the directory holding the description files.
    std::string path = std::string(NORVANE_DATA_DIR) + "/" + name;
    ASSERT_TRUE(xml.Open(XSTRING(Wide(path).c_str()), true)) << path;
    ASSERT_TRUE(xml.ReadAndDecodeAllLines()) << path;
    EXPECT_TRUE(xml.Close());
    XFILEXMLELEMENT* root = xml.GetRoot();
    ASSERT_NE(root, nullptr);
    XFILEXMLELEMENT* service = nullptr;
    // Only element nodes are looked at; nodes of any other type are skipped.
    for (int c = 0; c < root->GetNElements(); c++) {
      XFILEXMLELEMENT* node = root->GetElement(c);
      const XCHAR* n = node->GetValueAttribute(u"name");
      if (node->GetType() == XFILEXMLELEMENTTYPE_ELEMENT && n && std::u16string(n) == u"PUBLICIP") service = node;
    }
    ASSERT_NE(service, nullptr) << name;
    int sources = 0;
    for (int c = 0; c < service->GetNElements(); c++) {
      XFILEXMLELEMENT* source = service->GetElement(c);
      if (source->GetType() != XFILEXMLELEMENTTYPE_ELEMENT) continue;
      sources++;
      std::string url = Narrow(source->GetValueAttribute(u"url"));
      std::string host = url.substr(7, url.find('/', 7) - 7);
      EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
      EXPECT_TRUE(host.ends_with(".example.com") || host.ends_with(".example.net") || host.ends_with(".example.org"))
          << url;
      std::string format = Narrow(source->GetValueAttribute(u"format"));
      EXPECT_TRUE(format == "JSON" || format == "HTML") << format;
      ASSERT_GE(source->GetNElements(), 1);
      // The first child of each source must name the value IP, the value the public-IP scraper
      // reads.
      EXPECT_EQ(Narrow(source->GetElement(0)->GetValueAttribute(u"name")), "IP");
    }
    // Each file must offer at least two sources for PUBLICIP.
    EXPECT_GE(sources, 2) << name;
  }
}

}  // namespace
