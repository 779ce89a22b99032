// DIOURL: a URL held as text, with its server, login, password and resource parts.
#pragma once

#include <atomic>

#include "xstring.h"

class DIOIP;

/// The URL is the string's own text: [http://][login:password@]server[:port][/resource].
/// Every operation works on that text.
class DIOURL : public XSTRING {
 public:
  DIOURL() { Clean(); }
  DIOURL(const XCHAR* url) : XSTRING(url) { Clean(); }
  ~DIOURL() override { Clean(); }

  using XSTRING::operator=;

  /// Resolves the whole text as a host name into dotted text (emptied first) through the
  /// process-wide DIODNSRESOLVED, within a time-out of 5 s: a dotted address as it is, a
  /// host of its table, or the first IPv4 address a DNS server gives. False, with the text
  /// empty, when nothing gave an address. A scheme, login or resource would be taken as part
  /// of the name.
  virtual bool ResolveURL(XSTRING& iptext);
  /// The same into an address; on failure the address stays as it was.
  bool ResolveURL(DIOIP& ip);
  /// The same within `milliseconds` of its start, ended at once (false) when `cut` (when
  /// given) is set by another thread.
  bool ResolveURL(DIOIP& ip, XQWORD milliseconds, const std::atomic<bool>* cut = nullptr);

  /// The server part (port included) behind an optional "http://" and before the first
  /// "/", "?" or "#", split from a "login:password@" user part: login and password come only
  /// from there. False when the URL or the server is empty, or when the server part holds a
  /// backslash (then all three are empty).
  bool GetHTTPServer(XSTRING& server, XSTRING& login, XSTRING& password) const;
  /// The text from the end of the server part (see GetHTTPServer) to the end, with a "/" put
  /// in front of a "?" or "#" that follows the server straight away; false when none.
  bool GetHTTPResource(XSTRING& resource) const;
  /// Where the server part starting at `start` ends: the first "/", "?" or "#", else the size.
  int FindAuthorityEnd(int start) const;

  /// True when the text holds only digits and dots, so it can be used as an address
  /// without asking a name server (an empty text counts as resolved).
  bool IsAURLResolved() const;

  /// Appends a separator unless the text already ends with one, then normalises.
  bool Slash_Add();
  /// Turns every "\" into "/"; false for an empty text.
  bool Slash_Normalize();
  /// Removes the separators at the end; false when the text does not end with one.
  bool Slash_Delete();

  /// "http://", compared ignoring ASCII case, at the start of the text.
  bool HaveHTTPID() const;
  bool AddHTTPID();
  bool DeleteHTTPID();

 private:
  void Clean() {}
};
