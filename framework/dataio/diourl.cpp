// DIOURL: the text operations on URLs (server, resource, separators, the "http://" prefix).
#include "diourl.h"

#include "diodnsresolved.h"
#include "dioip.h"

namespace {

const XCHAR HTTPID[] = u"http://";
const int HTTPIDSIZE = 7;

/// What a URL is resolved to (an IPv4 address) and how long its resolution may take, in seconds.
const int DIOURL_RESOLVETYPE = 1;
const unsigned int DIOURL_RESOLVETIMEOUT = 5;

}  // namespace

bool DIOURL::ResolveURL(XSTRING& iptext) {
  // The whole text is the host: callers keep a bare host name or a dotted address here.
  iptext.Empty();
  DIODNSRESOLVED* resolver = DIODNSRESOLVED::GetInstance();
  if (!resolver) return false;
  DIOIPADDRESS address;
  if (!resolver->ResolveURL(Get(), &address, DIOURL_RESOLVETYPE, DIOURL_RESOLVETIMEOUT)) return false;
  // 0.0.0.0 is no address: it gives an empty text and false.
  return address.GetXString(iptext);
}

bool DIOURL::ResolveURL(DIOIP& ip) {
  XSTRING iptext;
  if (!ResolveURL(iptext)) return false;
  return ip.Set(iptext);
}

bool DIOURL::ResolveURL(DIOIP& ip, XQWORD milliseconds, const std::atomic<bool>* cut) {
  DIODNSRESOLVED* resolver = DIODNSRESOLVED::GetInstance();
  if (!resolver) return false;
  DIOIPADDRESS address;
  if (!resolver->ResolveURLWithin(Get(), &address, DIOURL_RESOLVETYPE, milliseconds, cut)) return false;
  // 0.0.0.0 is no address, as for the text form.
  if (address.IsEmpty()) return false;
  return ip.Set(address.Get());
}

int DIOURL::FindAuthorityEnd(int start) const {
  const int size = static_cast<int>(GetSize());
  const XCHAR* text = Get();
  for (int c = start; c < size; c++) {
    if (text[c] == u'/' || text[c] == u'?' || text[c] == u'#') return c;
  }
  return size;
}

bool DIOURL::GetHTTPServer(XSTRING& server, XSTRING& login, XSTRING& password) const {
  server.Empty();
  login.Empty();
  password.Empty();
  if (IsEmpty()) return false;

  // The authority ends at the first "/", "?" or "#" (RFC 3986): an "@" in the query or the
  // fragment must not move the host behind it.
  int start = Find(HTTPID, true);
  if (start != -1) {
    start += HTTPIDSIZE;
    int end = FindAuthorityEnd(start);
    if (start < end) Copy(start, end, server);
  }
  if (server.IsEmpty()) {
    int end = FindAuthorityEnd(0);
    if (end > 0) Copy(0, end, server);
  }
  if (server.IsEmpty()) return false;
  // A backslash is no character of an authority; readers differ on whether it ends one, so
  // such a URL names no server that can be trusted.
  if (server.FindCharacter(u'\\') != -1) {
    server.Empty();
    return false;
  }

  int at = server.FindCharacter(u'@');
  if (at != -1) {
    XSTRING user;
    if (at > 0) server.Copy(0, at, user);
    XSTRING host;
    if (at + 1 < static_cast<int>(server.GetSize())) server.Copy(at + 1, host);
    server.Set(host);

    int colon = user.FindCharacter(u':');
    if (colon != -1) {
      if (colon > 0) user.Copy(0, colon, login);
      if (colon + 1 < static_cast<int>(user.GetSize())) user.Copy(colon + 1, password);
    }
  }
  return true;
}

bool DIOURL::GetHTTPResource(XSTRING& resource) const {
  resource.Empty();
  if (IsEmpty()) return false;

  int size = static_cast<int>(GetSize());
  int start = Find(HTTPID, true);
  start = (start == -1) ? 0 : start + HTTPIDSIZE;
  if (start >= size) return false;
  int end = FindAuthorityEnd(start);
  if (end >= size) return false;
  // A query or a fragment straight behind the authority belongs to the root.
  if (Get()[end] != u'/') resource.Set(u"/");
  XSTRING rest;
  Copy(end, rest);
  resource.Add(rest);
  return !resource.IsEmpty();
}

bool DIOURL::IsAURLResolved() const {
  const XCHAR* text = Get();
  XDWORD size = GetSize();
  for (XDWORD c = 0; c < size && text[c]; c++) {
    // The digit test looks at the character's low byte only.
    XCHAR low = text[c] & 0xFF;
    if (text[c] != u'.' && !Character_IsNumber(low)) return false;
  }
  return true;
}

bool DIOURL::Slash_Add() {
  XCHAR last = GetLastCharacter();
  if (last == u'\\' || last == u'/') return false;
  Add((GetNCharacters(u'/') > GetNCharacters(u'\\')) ? u'/' : u'\\');
  Slash_Normalize();
  return true;
}

bool DIOURL::Slash_Normalize() {
  if (IsEmpty()) return false;
  XCHAR* text = Get();
  XDWORD size = GetSize();
  for (XDWORD c = 0; c < size; c++) {
    if (text[c] == u'\\') text[c] = u'/';
  }
  return true;
}

bool DIOURL::Slash_Delete() {
  XCHAR last = GetLastCharacter();
  if (last != u'\\' && last != u'/') return false;
  DeleteCharacter(u'\\', XSTRINGCONTEXT_ATEND);
  DeleteCharacter(u'/', XSTRINGCONTEXT_ATEND);
  return true;
}

bool DIOURL::HaveHTTPID() const {
  if (GetSize() < static_cast<XDWORD>(HTTPIDSIZE)) return false;
  XSTRING head;
  Copy(0, HTTPIDSIZE, head);
  return !head.Compare(HTTPID, true);
}

bool DIOURL::AddHTTPID() {
  if (IsEmpty() || HaveHTTPID()) return false;
  XSTRING url(HTTPID);
  url.Add(*this);
  return Set(url);
}

bool DIOURL::DeleteHTTPID() {
  if (IsEmpty() || !HaveHTTPID()) return false;
  return DeleteCharacters(0, HTTPIDSIZE);
}
