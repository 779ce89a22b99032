// URL texts, endpoint texts and dotted addresses from hostile text. The URL operations are held
// against plain restatements of their rules; a dotted address takes four numbers of 0 to 255
// (leading zeros allowed) and prints back to the same address; an endpoint text that no part of could exceed the parts'
// room is always taken, and a refused one changes nothing.
#include <string>

#include "dioipaddress.h"
#include "diostreamconfigstring.h"
#include "diourl.h"
#include "fuzzsupport.h"
#include "testtext.h"
#include "xstring.h"

namespace {

using testsupport::Text;

std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return s;
}

void CheckServer(const std::u16string& url) {
  DIOURL u(url.c_str());
  XSTRING server, login, password;
  const bool got = u.GetHTTPServer(server, login, password);
  // The rule: behind "http://" (any case) up to the next '/', '?' or '#', else the text up to
  // its first of them; a server part holding a backslash names no server.
  std::u16string expected;
  const size_t scheme = Lower(url).find(u"http://");
  if (scheme != std::u16string::npos) {
    const size_t from = scheme + 7;
    expected = url.substr(from, url.find_first_of(u"/?#", from) - from);
  }
  if (expected.empty()) expected = url.substr(0, url.find_first_of(u"/?#"));
  if (expected.find(u'\\') != std::u16string::npos) {
    FUZZ_CHECK(!got);
    return;
  }
  // Emptiness is judged before the user part is taken off ("@host" and "@" both count).
  FUZZ_CHECK(got == !expected.empty());
  if (!got) return;
  std::u16string user;
  const size_t at = expected.find(u'@');
  if (at != std::u16string::npos) {
    user = expected.substr(0, at);
    expected = expected.substr(at + 1);
  }
  FUZZ_CHECK(Text(server) == expected);
  const size_t colon = user.find(u':');
  FUZZ_CHECK(Text(login) == (colon == std::u16string::npos ? u"" : user.substr(0, colon)));
  FUZZ_CHECK(Text(password) == (colon == std::u16string::npos ? u"" : user.substr(colon + 1)));
}

void CheckResourceAndPrefix(const std::u16string& url) {
  DIOURL u(url.c_str());
  XSTRING resource;
  const size_t scheme = Lower(url).find(u"http://");
  // Everything from the end of the server part; a query or fragment straight behind it gets
  // the root's '/' in front.
  const size_t end = url.find_first_of(u"/?#", scheme == std::u16string::npos ? 0 : scheme + 7);
  const std::u16string expected =
      end == std::u16string::npos ? u"" : (url[end] == u'/' ? u"" : u"/") + url.substr(end);
  FUZZ_CHECK(u.GetHTTPResource(resource) == !expected.empty());
  FUZZ_CHECK(Text(resource) == expected);

  bool resolved = true;
  for (char16_t c : url) resolved = resolved && (c == u'.' || ((c & 0xFF) >= '0' && (c & 0xFF) <= '9'));
  FUZZ_CHECK(u.IsAURLResolved() == resolved);

  const bool had = Lower(url).rfind(u"http://", 0) == 0;
  FUZZ_CHECK(u.HaveHTTPID() == had);
  if (!had && !url.empty()) {
    FUZZ_CHECK(u.AddHTTPID() && u.HaveHTTPID());
    FUZZ_CHECK(u.DeleteHTTPID() && Text(u) == url);
  }
  DIOURL s(url.c_str());
  if (!url.empty() && url.back() != u'/' && url.back() != u'\\') {
    FUZZ_CHECK(s.Slash_Add());
    const std::u16string after = Text(s);
    FUZZ_CHECK(!after.empty() && after.back() == u'/' && after.find(u'\\') == std::u16string::npos);
    FUZZ_CHECK(s.Slash_Delete());
  }
}

void CheckAddress(const std::u16string& text) {
  DIOIPADDRESS address;
  address.Set(9, 8, 7, 6);
  int dots = 0;
  bool digits = !text.empty();
  int run = 0;  // digits since the last dot: every field needs one
  for (char16_t c : text) {
    if (c == u'.') {
      if (!run) digits = false;
      dots++;
      run = 0;
    } else if (c < u'0' || c > u'9') {
      digits = false;
    } else {
      run++;
    }
  }
  if (!run) digits = false;
  // Every number must be an address byte: one above 255 refuses the text.
  XDWORD expected[4] = {0, 0, 0, 0};
  bool bytes = true;
  int part = 0;
  for (char16_t c : text) {
    if (c == u'.') part++;
    else if (digits && dots == 3 && (expected[part] = expected[part] * 10 + (c - u'0')) > 255) bytes = false;
    if (!bytes) break;
  }
  const bool taken = address.Set(XSTRING(text.c_str()));
  FUZZ_CHECK(taken == (digits && dots == 3 && bytes));
  if (!taken) {
    const XBYTE old[4] = {9, 8, 7, 6};
    FUZZ_CHECK(std::memcmp(address.Get(), old, 4) == 0);
    return;
  }
  for (int i = 0; i < 4; i++) FUZZ_CHECK(address.Get()[i] == expected[i]);
  XSTRING printed;
  if (address.GetXString(printed)) {
    DIOIPADDRESS again;
    FUZZ_CHECK(again.Set(printed) && again.Compare(address));
  } else {
    FUZZ_CHECK(address.IsEmpty());
  }
}

/// True when the endpoint's host part (before its resource, behind an "http://") has a colon
/// behind its login part: the text names a port.
bool NamesAPort(const std::u16string& text) {
  std::u16string rest = Lower(text).rfind(u"http://", 0) == 0 ? text.substr(7) : text;
  size_t separator = rest.find(u'/');
  if (separator == std::u16string::npos) separator = rest.find(u'\\');
  const std::u16string host = rest.substr(0, separator);
  const size_t at = host.find(u'@');
  return host.find(u':', at == std::u16string::npos ? 0 : at) != std::u16string::npos;
}

void CheckEndpoint(const std::u16string& text) {
  DIOSTREAMCONFIGSTRING endpoint;
  endpoint.SetRemotePort(4321);
  FUZZ_CHECK(endpoint.SetRemoteURL(u"before"));
  const bool taken = endpoint.SetRemoteURL(text.c_str());
  // Only an endpoint that names a port may be refused for it (a port that is no number from 0
  // to 65535); others are refused only for a part too long for its room.
  const bool port = NamesAPort(text);
  if (text.size() <= 2560 && !port) FUZZ_CHECK(taken);
  if (!taken) {
    FUZZ_CHECK(Text(*endpoint.GetRemoteURL()) == u"before" && endpoint.GetRemotePort() == 4321);
    return;
  }
  if (port) FUZZ_CHECK(endpoint.GetRemotePort() >= 0 && endpoint.GetRemotePort() <= 65535);
  if (text.find(u':') == std::u16string::npos) FUZZ_CHECK(endpoint.GetRemotePort() == 4321);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallKinds();
  // Bytes become characters; a byte pair above 0xF0 gives a unit beyond Latin-1.
  std::u16string text;
  for (size_t i = 0; i < size; i++) {
    if (data[i] >= 0xF0 && i + 1 < size) {
      text.push_back(static_cast<char16_t>((data[i] << 8) | data[i + 1]));
      i++;
    } else if (data[i]) {
      text.push_back(data[i]);
    }
  }
  CheckServer(text);
  CheckResourceAndPrefix(text);
  CheckAddress(text);
  CheckEndpoint(text);
  return 0;
}
