// A fixture for the scraper and dynamic-DNS tests: sockets, the Windows factory, a local HTTP server and a root folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "diodnsresolved.h"
#include "diofactory.h"
#include "diohttptestserver.h"
#include "dioip.h"
#include "diowindowsfactory.h"
#include "testsupport.h"
#include "xbuffer.h"
#include "xpathsmanager.h"
#include "xstring.h"

namespace scrapertest {

using testsupport::Wide;

inline std::string Narrow(const XCHAR* text) {
  std::string out;
  for (; text && *text; text++) out += static_cast<char>(*text);
  return out;
}

/// An address as its dotted text.
inline std::string Text(const DIOIPADDRESS& address) {
  XSTRING text;
  address.GetXString(text);
  return Narrow(text.Get());
}

/// The root path section (the program's folder) is the test's own folder, where the
/// description files are written; the server answers on 127.0.0.1.
class WEBTEST : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
    ASSERT_TRUE(XPATHSMANAGER::GetInstance()->AddPathSection(XPATHSMANAGERSECTIONTYPE_ROOT,
                                                            Wide(folder.Path()).c_str()));
    // Names outside the resolver's table then resolve nowhere, even when the program is
    // run by hand outside ctest: no query may leave the machine.
    DIODNSRESOLVED::GetInstance()->DeleteAllDNSServers();
    DIODNSRESOLVED::GetInstance()->DeleteAllDefaultDNSServers();
    server = std::make_unique<httptest::SERVER>();
  }
  void TearDown() override {
    server.reset();
    XPATHSMANAGER::DelInstance();
    DIOFACTORY::DelInstance();
    WSACleanup();
  }

  /// "http://127.0.0.1:<port>" followed by `rest`.
  std::string Local(const std::string& rest = "") {
    return "http://127.0.0.1:" + std::to_string(server->Port()) + rest;
  }
  void WriteFile(const std::string& name, const std::string& content) { testsupport::Spit(folder.File(name), content); }
  /// A description of one service `name` whose sources are `sources` (XML elements).
  void WriteDescription(const std::string& file, const std::string& name, const std::string& sources) {
    WriteFile(file, "<?xml version=\"1.0\"?>\n<scraperweb>\n <service name=\"" + name + "\">\n" + sources +
                        " </service>\n</scraperweb>\n");
  }
  /// A source element of `format` fetching `url` with the value elements `items`.
  static std::string Source(const std::string& url, const std::string& format, const std::string& items) {
    return "  <source url=\"" + url + "\" format=\"" + format + "\">\n" + items + "  </source>\n";
  }
  static std::string HTMLValue(const std::string& name, int priority, const std::string& start,
                               const std::string& end) {
    return "   <value name=\"" + name + "\" priority=\"" + std::to_string(priority) + "\" start=\"" + start +
           "\" end=\"" + end + "\"/>\n";
  }
  static std::string JSONValue(const std::string& name, int priority, const std::string& member) {
    return "   <value name=\"" + name + "\" priority=\"" + std::to_string(priority) + "\" namevalue=\"" + member +
           "\"/>\n";
  }

  testsupport::TempDir folder;
  std::unique_ptr<httptest::SERVER> server;
};

}  // namespace scrapertest
