// Tests of the web scraper: marks in pages, stored values, loading the description and running services over a local server.
#include "dioscraperweb.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dioscraperwebfixture.h"
#include "diourl.h"
#include "xbuffer.h"
#include "xfilexml.h"

namespace {

using scrapertest::Narrow;
using scrapertest::Wide;

// Fixture built on WEBTEST, whose folder, server, WriteDescription, WriteFile, Source, HTMLValue,
// JSONValue and Local the tests below use; each test gets a new scraper with nothing loaded and no
// stored values.
class DIOSCRAPERWEBTest : public scrapertest::WEBTEST {
 protected:
  // The base is set up before the scraper is made, and TearDown undoes the two in the reverse
  // order, so the scraper never outlives what the base set up.
  void SetUp() override {
    WEBTEST::SetUp();
    scraper = std::make_unique<DIOSCRAPERWEB>();
  }
  void TearDown() override {
    scraper.reset();
    WEBTEST::TearDown();
  }
  /// Loads `file` of the folder and runs `service`.
  bool Run(const char16_t* service, const char16_t* file = u"test.xml") {
    // A failed Load returns false before Do is called, so a false from Run does not tell a missing
    // description apart from a service that failed.
    if (!scraper->Load(file)) return false;
    return scraper->Do(service, 5);
  }
  std::string Value(const char16_t* name) {
    const XCHAR* value = scraper->GetValue(name);
    return value ? Narrow(value) : std::string("<none>");
  }

  // Reads a whole file of the test folder, used to compare a description byte for byte before and
  // after a download.
  std::string ReadFile(const std::string& name) { return testsupport::Slurp(folder.File(name)); }

  std::unique_ptr<DIOSCRAPERWEB> scraper;
};

// The buffer is emptied first, so one buffer can carry each case's page in turn; the returned
// pointer goes straight into ExtractString.
XBUFFER* Page(XBUFFER& buffer, const std::string& text) {
  buffer.Delete();
  EXPECT_TRUE(buffer.Add(reinterpret_cast<const XBYTE*>(text.data()), static_cast<XDWORD>(text.size())));
  return &buffer;
}

// Out starts as "old" in every case, and each case that fails expects an empty text, so
// ExtractString clears its output even when it returns false.
TEST(DIOSCRAPERWEBExtract, MarksEncloseATrimmedNonEmptyText) {
  struct CASE {
    std::string page, start, end;
    bool found;
    std::string out;
  } cases[] = {
      {"<b>  1.2.3.4 \r\n</b>", "<b>", "</b>", true, "1.2.3.4"},
      {"<b>1.2.3.4", "<b>", "</b>", false, ""},            // the end mark never comes
      {"<b>   </b>", "<b>", "</b>", false, ""},            // only blanks between the marks
      {"<b></b>", "<b>", "</b>", false, ""},               // nothing between them
      {"x</b><b>v</b>", "<b>", "</b>", true, "v"},          // the end is searched after the start
      {"<B>v</B>", "<b>", "</b>", false, ""},              // the marks' case matters
      {std::string("<b>\xE9t\xE9</b>"), "<b>", "</b>", true, "\xE9t\xE9"},  // bytes taken as characters
  };
  DIOSCRAPERWEB scraper;
  for (const CASE& c : cases) {
    XBUFFER buffer;
    XSTRING out(u"old");
    EXPECT_EQ(scraper.ExtractString(Wide(c.start).c_str(), Wide(c.end).c_str(), Page(buffer, c.page), false, out),
              c.found)
        << c.page;
    std::u16string expected;
    // Each expected byte is widened through unsigned char, so a byte above 0x7F such as 0xE9
    // becomes the character U+00E9 and is not sign-extended.
    for (unsigned char byte : c.out) expected += static_cast<char16_t>(byte);
    EXPECT_EQ(std::u16string(out.Get()), expected) << c.page;
  }

  XBUFFER buffer;
  XSTRING out;
  // An empty start mark, an empty end mark or a null buffer each give false; the second call
  // reuses the buffer still holding the first page.
  EXPECT_FALSE(scraper.ExtractString(u"", u"</b>", Page(buffer, "<b>v</b>"), false, out));
  EXPECT_FALSE(scraper.ExtractString(u"<b>", u"", &buffer, false, out));
  EXPECT_FALSE(scraper.ExtractString(u"<b>", u"</b>", nullptr, false, out));
}

TEST(DIOSCRAPERWEBExtract, FromTheReadPositionTheEarlierMarksAreSkipped) {
  DIOSCRAPERWEB scraper;
  XBUFFER buffer;
  Page(buffer, "<b>one</b><b>two</b>");
  // In "<b>one</b><b>two</b>" position 5 is the 'e' of "one"; searching from there, the first
  // start mark is the one at index 10, so the result is "two".
  buffer.SetPosition(5);
  XSTRING out;
  ASSERT_TRUE(scraper.ExtractString(u"<b>", u"</b>", &buffer, true, out));
  EXPECT_EQ(std::u16string(out.Get()), u"two");
  // With false the search starts at the front of the buffer again, whatever its read position, and
  // finds "one".
  ASSERT_TRUE(scraper.ExtractString(u"<b>", u"</b>", &buffer, false, out));
  EXPECT_EQ(std::u16string(out.Get()), u"one");
}

TEST(DIOSCRAPERWEBValues, NamesAreExactAndEscapesAreDecodedOnceOnly) {
  DIOSCRAPERWEB scraper;
  // With nothing stored DeleteAllValues reports false; it reports true only when there was
  // something to delete.
  EXPECT_FALSE(scraper.DeleteAllValues());
  EXPECT_TRUE(scraper.AddValue(u"IP", u"\\x3Cb\\x3E"));
  EXPECT_TRUE(scraper.AddValue(u"Twice", u"\\x5Cx41"));
  // A second add under a name already present still returns true, yet GetValue below gives the
  // first value.
  EXPECT_TRUE(scraper.AddValue(u"IP", u"second"));
  // The stored text is decoded on reading: "\x3Cb\x3E" comes back as "<b>", and lookup by name is
  // case sensitive.
  EXPECT_EQ(std::u16string(scraper.GetValue(u"IP")), u"<b>");
  EXPECT_EQ(scraper.GetValue(u"ip"), nullptr);
  // An escaped escape stays one escape however often it is read.
  EXPECT_EQ(std::u16string(scraper.GetValue(u"Twice")), u"\\x41");
  EXPECT_EQ(std::u16string(scraper.GetValue(u"Twice")), u"\\x41");
  EXPECT_TRUE(scraper.DeleteAllValues());
  EXPECT_EQ(scraper.GetValue(u"IP"), nullptr);
  EXPECT_FALSE(scraper.DeleteAllValues());
}

TEST_F(DIOSCRAPERWEBTest, TheGeneralDescriptionComesFirstThenTheNamedFile) {
  // Neither description exists in the folder yet, so Load fails.
  EXPECT_FALSE(scraper->Load(u"test.xml"));

  WriteDescription("test.xml", "NAMED", "");
  ASSERT_TRUE(scraper->Load(u"test.xml"));
  ASSERT_NE(scraper->GetXFileXML()->GetRoot(), nullptr);
  EXPECT_EQ(std::u16string(scraper->GetXFileXML()->GetRoot()->GetElement(0)->GetValueAttribute(u"name")), u"NAMED");

  // With both files present the general scraperweb.xml is read instead of the named test.xml.
  WriteDescription("scraperweb.xml", "GENERAL", "");
  ASSERT_TRUE(scraper->Load(u"test.xml"));
  EXPECT_EQ(std::u16string(scraper->GetXFileXML()->GetRoot()->GetElement(0)->GetValueAttribute(u"name")),
            u"GENERAL");
  // With no download URL set nothing is fetched.
  EXPECT_EQ(server->Connections(), 0);
}

// Download appends "/scraperweb.xml" to the URL it is given, so "/descriptions" becomes a request
// for "/descriptions/scraperweb.xml", and the body is saved byte for byte at the path.
TEST_F(DIOSCRAPERWEBTest, DownloadFetchesTheGeneralDescriptionBelowTheURL) {
  const std::string description = "<?xml version=\"1.0\"?><scraperweb/>";
  server->Queue(httptest::Response(200, description));
  XSTRING url(Wide(Local("/descriptions")).c_str());
  XPATH path(Wide(folder.File("got.xml")).c_str());
  ASSERT_TRUE(scraper->Download(url, path));
  ASSERT_EQ(server->Requests().size(), 1u);
  // rfind with position 0 only matches at the start, so this is a prefix test on the request line.
  EXPECT_EQ(server->Requests()[0].rfind("GET /descriptions/scraperweb.xml HTTP/1.0\r\n", 0), 0u);
  std::ifstream file(folder.File("got.xml"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), description);

  // An empty URL fails.
  EXPECT_FALSE(scraper->Download(XSTRING(), path));
}

// Each case answers with a failing response: a 404, a body cut short of its Content-Length of 400,
// XML that does not decode, and an empty body.
TEST_F(DIOSCRAPERWEBTest, AFailedDownloadKeepsTheLocalDescription) {
  WriteDescription("scraperweb.xml", "LOCAL", "");
  const std::string local = ReadFile("scraperweb.xml");
  XSTRING url(Wide(Local("/descriptions")).c_str());
  XPATH path(Wide(folder.File("scraperweb.xml")).c_str());
  struct {
    const char* what;
    std::string response;
  } cases[] = {
      {"refused", httptest::Response(404, "<html>not here</html>")},
      {"cut off", "HTTP/1.0 200 OK\r\nContent-Length: 400\r\n\r\n<?xml version=\"1.0\"?><scraperweb>"},
      {"no description", httptest::Response(200, "<scraperweb><service name=\"S\"><source url=\"")},
      {"empty", httptest::Response(200, "")},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    server->Queue(c.response);
    EXPECT_FALSE(scraper->Download(url, path));
    EXPECT_EQ(ReadFile("scraperweb.xml"), local);
    // The listing proves no partial or extra file is left beside the description after a failure.
    EXPECT_EQ(testsupport::FolderEntries(folder.Path()), std::vector<std::string>{"scraperweb.xml"});
  }
  // No connection at all.
  XSTRING nowhere(Wide("http://127.0.0.1:" + std::to_string(testsupport::FreeTcpPort()) + "/d").c_str());
  // The port comes from FreeTcpPort, so this request is expected to find no server.
  EXPECT_FALSE(scraper->Download(nowhere, path));
  EXPECT_EQ(ReadFile("scraperweb.xml"), local);

  // A good description replaces it, and Load then reads the new one.
  server->Queue(httptest::Response(200, "<?xml version=\"1.0\"?><scraperweb><service name=\"NEW\"/></scraperweb>"));
  EXPECT_TRUE(scraper->Download(url, path));
  // After a successful download Load reads the replaced general description, and the folder still
  // holds that one file only.
  ASSERT_TRUE(scraper->Load(u"test.xml"));
  EXPECT_EQ(std::u16string(scraper->GetXFileXML()->GetRoot()->GetElement(0)->GetValueAttribute(u"name")), u"NEW");
  EXPECT_EQ(testsupport::FolderEntries(folder.Path()), std::vector<std::string>{"scraperweb.xml"});
}

TEST_F(DIOSCRAPERWEBTest, TheServiceNameMustMatchExactly) {
  WriteDescription("test.xml", "PUBLICIP", Source(Local("/"), "HTML", HTMLValue("IP", 1, "[", "]")));
  server->Queue(httptest::Response(200, "[1.2.3.4]"));
  // The wrong-case name and an unknown name both fail before anything is fetched, as the zero
  // connection count shows.
  EXPECT_FALSE(Run(u"publicip"));
  EXPECT_FALSE(Run(u"OTHER"));
  EXPECT_EQ(server->Connections(), 0);
  EXPECT_TRUE(Run(u"PUBLICIP"));
  EXPECT_EQ(Value(u"IP"), "1.2.3.4");
  ASSERT_EQ(server->Requests().size(), 1u);
  // The request carries this User-Agent header line.
  EXPECT_NE(server->Requests()[0].find("\r\nUser-Agent: Mozilla 5.0\r\n"), std::string::npos);
}

TEST_F(DIOSCRAPERWEBTest, SourcesAreTriedInOrderUntilOneYieldsEveryRequiredValue) {
  const std::string html = HTMLValue("IP", 1, "[", "]");
  WriteDescription("test.xml", "S",
                   Source(Local("/fails"), "HTML", html) + Source(Local("/empty"), "html", html) +
                       Source(Local("/lacks"), "HTML", html + HTMLValue("Extra", 0, "{", "}")) +
                       Source(Local("/yields"), "HTML", html) + Source(Local("/never"), "HTML", html));
  // Responses are served in queue order: a 404 whose body holds a bracketed value that must not be
  // taken, an empty page, a page with Extra but no closing bracket for IP, and finally a good
  // page.
  server->Queue(httptest::Response(404, "[9.9.9.9]"));
  server->Queue(httptest::Response(200, ""));
  server->Queue(httptest::Response(200, "{kept} [ 8.8.8.8 "));
  server->Queue(httptest::Response(200, "<p>[1.2.3.4]</p>"));
  ASSERT_TRUE(Run(u"S"));
  EXPECT_EQ(Value(u"IP"), "1.2.3.4");
  // What an earlier source found stays while the later ones run.
  EXPECT_EQ(Value(u"Extra"), "kept");
  // Four connections: the fifth source is never fetched once the fourth yields IP.
  EXPECT_EQ(server->Connections(), 4);
}

TEST_F(DIOSCRAPERWEBTest, EachSourceIsFetchedFromItsOwnPort) {
  const std::string html = HTMLValue("IP", 1, "[", "]");
  httptest::SERVER other;
  struct CASE {
    const char* name;
    std::string second;  ///< the second source's URL
    bool found;          ///< the second source yields the value
  } cases[] = {
      {"another port", "127.0.0.1:" + std::to_string(other.Port()) + "/second", true},
      // No port: 80, never the first source's port.
      {"no port", "127.0.0.1/second", false},
  };
  // Counts the requests the main server should have seen, two per case: the /first source and the
  // later /after run.
  int requests = 0;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDescription("test.xml", "S", Source(Local("/first"), "HTML", html) + Source(c.second, "HTML", html));
    server->Queue(httptest::Response(404, ""));
    // Queued in both cases; in the no-port case it is never fetched, which is why the other server
    // ends with one connection.
    other.Queue(httptest::Response(200, "[1.2.3.4]"));
    EXPECT_EQ(Run(u"S"), c.found);
    EXPECT_EQ(Value(u"IP"), c.found ? "1.2.3.4" : "<none>");
    // A request to the first source's server that comes after: had the second source gone
    // there too, it would be one connection more than the requests answered.
    server->Queue(httptest::Response(200, "[5.6.7.8]"));
    WriteDescription("test.xml", "S", Source(Local("/after"), "HTML", html));
    ASSERT_TRUE(Run(u"S"));
    requests += 2;
    EXPECT_EQ(server->Connections(), requests);
    const std::vector<std::string> seen = server->Requests();
    ASSERT_EQ(seen.size(), static_cast<size_t>(requests));
    EXPECT_EQ(seen[seen.size() - 2].rfind("GET /first ", 0), 0u);
    EXPECT_EQ(seen.back().rfind("GET /after ", 0), 0u);
  }
  // Only the case with the other server's port reached it.
  EXPECT_EQ(other.Connections(), 1);
}

TEST_F(DIOSCRAPERWEBTest, OptionalValuesMayBeMissingRequiredOnesMayNot) {
  WriteDescription("test.xml", "S",
                   Source(Local("/"), "HTML", HTMLValue("IP", 1, "ip=", ";") + HTMLValue("Name", 0, "name=", ";")));
  server->Queue(httptest::Response(200, "ip=1.2.3.4;"));
  ASSERT_TRUE(Run(u"S"));
  // The optional value is simply absent after a successful run.
  EXPECT_EQ(Value(u"Name"), "<none>");

  server->Queue(httptest::Response(200, "name=host;"));
  // The required IP is missing from this page, so the run fails even though the optional Name is
  // found.
  EXPECT_FALSE(Run(u"S"));
  // Nothing stored at all is no success even without required values.
  WriteDescription("test.xml", "S", Source(Local("/"), "HTML", HTMLValue("Name", 0, "name=", ";")));
  server->Queue(httptest::Response(200, "nothing here"));
  EXPECT_FALSE(Run(u"S"));
}

// The value name and both marks are written with hex escapes and decoded before use: "I\x50" is
// read back under the name "IP".
TEST_F(DIOSCRAPERWEBTest, HTMLMarksAndNamesTakeHexEscapes) {
  WriteDescription("test.xml", "S",
                   Source(Local("/"), "HTML", HTMLValue("I\\x50", 1, "\\x3Cspan id=\\x22ip\\x22\\x3E", "\\x3C/span\\x3E")));
  server->Queue(httptest::Response(200, "<html><span id=\"ip\">5.6.7.8</span></html>"));
  ASSERT_TRUE(Run(u"S"));
  EXPECT_EQ(Value(u"IP"), "5.6.7.8");
}

TEST_F(DIOSCRAPERWEBTest, JSONMembersAreStoredByType) {
  WriteDescription("test.xml", "S",
                   Source(Local("/"), "JSON",
                          JSONValue("IP", 1, "ip") + JSONValue("Port", 1, "port") + JSONValue("Load", 0, "load") +
                              JSONValue("Flag", 1, "flag") + JSONValue("Gone", 0, "gone")));
  // ip and port sit inside the nested object "outer" and are still found, so members are not
  // searched at the top level only.
  server->Queue(httptest::Response(200, "{\"outer\": {\"ip\": \"1.2.3.4\", \"port\": 8080}, \"load\": 0.5, \"flag\": true}"));
  ASSERT_TRUE(Run(u"S"));
  EXPECT_EQ(Value(u"IP"), "1.2.3.4");
  EXPECT_EQ(Value(u"Port"), "8080");
  // A real number is stored with six decimals, so 0.5 becomes "0.500000".
  EXPECT_EQ(Value(u"Load"), "0.500000");
  // A boolean is found, so not missing, but stores nothing.
  EXPECT_EQ(Value(u"Flag"), "<none>");

  WriteDescription("test.xml", "S", Source(Local("/"), "JSON", JSONValue("IP", 1, "ip")));
  server->Queue(httptest::Response(200, "{\"IP\": \"1.2.3.4\"}"));
  // Member names are case sensitive: "IP" in the page does not satisfy the member "ip".
  EXPECT_FALSE(Run(u"S"));
}

TEST_F(DIOSCRAPERWEBTest, ALongPageOfShortLinesIsSplitAndDecodedWhole) {
  // A page of a megabyte in 333,334 short lines: splitting it into lines and decoding them by
  // small growth steps would take many seconds. The value sits at the very end.
  WriteDescription("test.xml", "S", Source(Local("/"), "JSON", JSONValue("IP", 1, "ip")));
  std::string page = "{\"pad\": [\n";
  // The opening line plus 333,333 lines of "0,\n" (3 bytes each, about a megabyte) plus the last
  // line make 333,334 lines.
  for (int c = 0; c < 333333; c++) page += "0,\n";
  page += "1], \"ip\": \"9.8.7.6\"}";
  server->Queue(httptest::Response(200, page));
  ASSERT_TRUE(Run(u"S"));
  EXPECT_EQ(Value(u"IP"), "9.8.7.6");
}

// The first source has no url attribute; Do fails without a single connection, although the second
// source has a URL.
TEST_F(DIOSCRAPERWEBTest, ASourceWithoutURLEndsTheService) {
  WriteDescription("test.xml", "S",
                   "  <source format=\"HTML\">\n" + HTMLValue("IP", 1, "[", "]") + "  </source>\n" +
                       Source(Local("/"), "HTML", HTMLValue("IP", 1, "[", "]")));
  server->Queue(httptest::Response(200, "[1.2.3.4]"));
  EXPECT_FALSE(Run(u"S"));
  EXPECT_EQ(server->Connections(), 0);
}

TEST_F(DIOSCRAPERWEBTest, HostilePagesGiveNothingAndHarmNothing) {
  WriteDescription("test.xml", "S",
                   Source(Local("/"), "JSON", JSONValue("IP", 1, "ip")) +
                       Source(Local("/"), "HTML", HTMLValue("IP", 1, "[", "]")) +
                       Source(Local("/"), "HTML", HTMLValue("IP", 1, "[", "]")));
  // Three pages queued in source order: JSON nested 100,000 arrays deep, 4096 bytes cycling
  // through every byte value 0 to 255, and an open bracket followed by 200,000 letters with no
  // closing bracket.
  std::string deep(100000, '[');
  server->Queue(httptest::Response(200, "{\"ip\": " + deep));
  std::string binary;
  for (int c = 0; c < 4096; c++) binary += static_cast<char>(c % 256);
  server->Queue(httptest::Response(200, binary));
  server->Queue(httptest::Response(200, "[" + std::string(200000, 'a')));
  EXPECT_FALSE(Run(u"S"));
  // Each source was fetched and the run moved on to the next, yet none yields the value.
  EXPECT_EQ(server->Connections(), 3);
}

TEST_F(DIOSCRAPERWEBTest, ADescriptionThatDoesNotDecodeHasNoServices) {
  WriteFile("test.xml", "<scraperweb><service name=\"S\"><source url=\"");
  // Load still succeeds on a truncated description, but no service can then be found.
  EXPECT_TRUE(scraper->Load(u"test.xml"));
  EXPECT_FALSE(scraper->Do(u"S", 5));
}

}  // namespace
