// DIODYNDNS: keeps a dynamic-DNS host name pointed at the machine's public IPv4 address.
#pragma once

#include "xbase.h"
#include "xstring.h"

class DIODEADLINE;
class DIOIP;
class DIOIPADDRESS;
class DIOWEBCLIENT;

/// Where the public-IP check page is fetched unless the caller sets another: its host and
/// resource ("/"), as DIOWEBCLIENT takes a URL.
#define DIODYNDNS_DEFAULTCHECKIPURL u"checkip.example.net/"
/// The host (with ":port" when not 80) of the remote-update endpoint unless set otherwise.
#define DIODYNDNS_DEFAULTUPDATEHOST u"members.example.net"

/// Most bytes of a page the client takes, the check page's and the update's answer (1 MiB):
/// both are a few lines, and a larger one fails the request rather than hold the caller.
#define DIODYNDNS_MAXPAGESIZE (1024 * 1024)

/// Result codes of Update: 0 to 12 are the service's answer words in the order searched.
enum DIODYNDNS_ERROR : XBYTE {
  DIODYNDNS_ERROR_GOOD = 0,
  DIODYNDNS_ERROR_NOCHG = 1,
  DIODYNDNS_ERROR_BADSYS = 2,
  DIODYNDNS_ERROR_BADAGENT = 3,
  DIODYNDNS_ERROR_BADAUTH = 4,
  DIODYNDNS_ERROR_NOTDONATOR = 5,
  DIODYNDNS_ERROR_NOTFQDN = 6,
  DIODYNDNS_ERROR_NOHOST = 7,
  DIODYNDNS_ERROR_NOTYOURS = 8,
  DIODYNDNS_ERROR_ABUSE = 9,
  DIODYNDNS_ERROR_NUMHOST = 10,
  DIODYNDNS_ERROR_DNSERR = 11,
  DIODYNDNS_ERROR_911 = 12,
  DIODYNDNS_ERROR_UNKNOWN = 254,        ///< no known word in the answer, or no web client
  DIODYNDNS_ERROR_REQUESTFAILED = 255,  ///< no answer (or a request that could not be sent safely)
};

/// The service's client: tells whether a host name still resolves to the public address,
/// and sends the remote-update request with the account's login and password as Basic
/// authorization. The password is never logged or shown; the header text that carries it
/// is wiped after use, and so is the password when the object goes. Used by one thread at
/// a time; each operation blocks for its HTTP exchanges.
class DIODYNDNS {
 public:
  DIODYNDNS();
  virtual ~DIODYNDNS();

  /// The client of the check page and the update (its body limit DIODYNDNS_MAXPAGESIZE).
  DIOWEBCLIENT* GetWebClient() { return webclient; }
  XSTRING* GetLogin() { return &login; }
  XSTRING* GetPassword() { return &password; }
  /// The check page's URL (host[:port][/resource]); a setting, DIODYNDNS_DEFAULTCHECKIPURL at first.
  XSTRING* GetCheckIPURL() { return &checkIPURL; }
  /// The update endpoint's host[:port]; a setting, DIODYNDNS_DEFAULTUPDATEHOST at first.
  XSTRING* GetUpdateHost() { return &updateHost; }

  /// The public address from the check page: the text between "Current IP Address: " and
  /// "</body>" (case ignored). Only when the page cannot be fetched (a page beyond
  /// DIODYNDNS_MAXPAGESIZE is not fetched), the public-IP scraper (no cache, pages of at most
  /// DIOSCRAPERWEBPUBLICIP_MAXPAGESIZE) answers instead, with what is left of the time-out,
  /// at most 5 s. Ends within `timeout` seconds of its start, the decoding of the pages
  /// included.
  bool GetPublicIP(DIOIPADDRESS* address, int timeout = 5, XSTRING* localIP = nullptr);
  /// `changed` = `hostname` resolves to another address than the public one, which then
  /// goes to `newaddress` when given. False when either address cannot be had. The
  /// resolution, the check page and its fallback together end within `timeout` seconds of
  /// its start.
  bool IsChangedPublicIP(const XSTRING& hostname, bool& changed, DIOIPADDRESS* newaddress = nullptr,
                         int timeout = 5, XSTRING* localIP = nullptr);
  /// Points `hostname` at `address` (0.0.0.0: let the service take the sender's address);
  /// a DIODYNDNS_ERROR code, within `timeout` seconds of its start. The request goes to the
  /// update host; login and password travel only as its Basic authorization line (sent when
  /// both are non-empty), so any password of Latin-1 characters works. A host name with
  /// characters outside letters, digits, '.', '-' and '_' would change the request, a login
  /// holding ':' cannot be told from its password in Basic authorization, and a login or
  /// password with a character above U+00FF cannot be sent as it is: none of these is sent
  /// (255).
  XBYTE Update(const XSTRING& hostname, const DIOIP& address, int timeout = 5, XSTRING* localIP = nullptr);
  /// Whether Basic authorization can carry the login: it holds no ':'.
  static bool IsValidLogin(const XSTRING& login);
  /// Whether Basic authorization can carry the text as it is: it sends one byte a character,
  /// so none may lie above U+00FF (two such passwords could send the same line).
  static bool IsLatin1(const XSTRING& text);
  /// The code of the first answer word found (case ignored), 254 when none.
  XBYTE GetError(const XSTRING& answer);
  /// How long one second of the time-outs given to GetPublicIP, IsChangedPublicIP and
  /// Update lasts, in milliseconds: 1000 unless a test shortens it to see them end.
  void SetTimeOutUnit(XDWORD milliseconds) { timeoutunit = milliseconds; }

  DIODYNDNS(const DIODYNDNS&) = delete;
  DIODYNDNS& operator=(const DIODYNDNS&) = delete;

 private:
  /// GetPublicIP within what is left of `deadline`.
  bool GetPublicIP(DIOIPADDRESS* address, DIODEADLINE& deadline, XSTRING* localIP);
  /// A time-out in seconds as milliseconds (none below 0).
  XQWORD Milliseconds(int timeout) const;
  /// Overwrites the text's characters before freeing it, for texts that held the password.
  static void Wipe(XSTRING& text);
  void Clean();

  DIOWEBCLIENT* webclient;
  XSTRING login;
  XSTRING password;
  XSTRING checkIPURL;
  XSTRING updateHost;
  XDWORD timeoutunit;
};
