// DIOSTREAMCONFIGSTRING: splitting an endpoint text into remote URL and remote port.
#include "diostreamconfigstring.h"

namespace {

/// Whether the port text after the endpoint's ":" reads, as "%d" reads it (blanks, a sign,
/// digits; what follows the digits is left), as a number from 0 to 65535. The number is
/// judged whole, before any cut to the 32 bits that the scan stores.
bool IsPortTextInRange(const XCHAR* text) {
  while (*text == u' ' || (*text >= u'\t' && *text <= u'\r')) text++;
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = (*text++ == u'-');
  if (*text < u'0' || *text > u'9') return false;
  unsigned long value = 0;
  for (; *text >= u'0' && *text <= u'9'; text++) {
    value = value * 10 + static_cast<unsigned long>(*text - u'0');
    if (value > 65535) return false;
  }
  return !negative || value == 0;
}

/// Where the port's text begins as the scan of "%s:%s@%s:%d" reads it, or -1 where the scan
/// does not reach a port. Each part runs up to the first separator the mask puts behind it, so
/// where the text before the first "@" holds no colon the login runs on to a later colon, and
/// the port is behind a later "@" than the first.
int ScannedPortAt(const DIOURL& hostpart) {
  const int logincolon = hostpart.FindCharacter(u':');
  if (logincolon == -1) return -1;
  const int at = hostpart.FindCharacter(u'@', static_cast<XDWORD>(logincolon));
  if (at == -1) return -1;
  const int colon = hostpart.FindCharacter(u':', static_cast<XDWORD>(at));
  return colon == -1 ? -1 : colon + 1;
}

}  // namespace

bool DIOSTREAMCONFIGSTRING::SetRemoteURL(const XCHAR* url) {
  if (!url) return false;

  DIOURL text(url);
  text.DeleteHTTPID();

  // The resource follows the first "/", or the first "\" when there is no "/".
  int separator = text.FindCharacter(u'/');
  if (separator == -1) separator = text.FindCharacter(u'\\');
  DIOURL hostpart;
  XSTRING resource;
  if (separator == -1) {
    hostpart.Set(text);
  } else {
    if (separator > 0) text.Copy(0, separator, hostpart);
    if (separator + 1 < static_cast<int>(text.GetSize())) text.Copy(separator + 1, resource);
  }
  hostpart.Slash_Delete();

  int at = hostpart.FindCharacter(u'@');
  int colon = hostpart.FindCharacter(u':', (at == -1) ? 0 : static_cast<XDWORD>(at));

  // Each part has a fixed room; the scan refuses a part that does not fit, and then the
  // whole endpoint is refused rather than cut.
  XCHAR login[DIOSTREAMCONFIGSTRING_MAXPARTSIZE + 1] = {0};
  XCHAR password[DIOSTREAMCONFIGSTRING_MAXPARTSIZE + 1] = {0};
  XCHAR host[DIOSTREAMCONFIGSTRING_MAXPARTSIZE + 1] = {0};
  int port = 0;
  if (!hostpart.IsEmpty()) {
    bool scanned;
    if (at == -1 && colon == -1) {
      scanned = hostpart.UnFormat(u"%s", host);
    } else if (colon == -1) {
      scanned = hostpart.UnFormat(u"%s:%s@%s", login, password, host);
    } else if (at == -1) {
      scanned = hostpart.UnFormat(u"%s:%d", host, &port);
    } else {
      scanned = hostpart.UnFormat(u"%s:%s@%s:%d", login, password, host, &port);
    }
    if (!scanned) return false;
    // A port out of range is refused, never cut to a port that was not asked for. Behind a
    // login, the text the scan took the port from must be one too: it is a later one where the
    // text before the first "@" holds no colon.
    if (colon != -1 && !IsPortTextInRange(hostpart.Get() + colon + 1)) return false;
    if (at != -1 && colon != -1) {
      const int portat = ScannedPortAt(hostpart);
      if (portat != -1 && !IsPortTextInRange(hostpart.Get() + portat)) return false;
    }
  }

  DIOURL newurl;
  if (login[0] || password[0]) {
    newurl.Add(login);
    newurl.Add(u':');
    newurl.Add(password);
    newurl.Add(u'@');
  }
  newurl.Add(host);
  if (!resource.IsEmpty()) {
    newurl.Slash_Add();
    newurl.Add(resource);
  }

  remoteurl.Set(newurl);
  if (port) remoteport = port;
  return true;
}

bool DIOSTREAMCONFIGSTRING::SetRemoteURL(XSTRING* url) {
  if (!url) return false;
  return SetRemoteURL(url->Get());
}
