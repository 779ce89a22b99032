// DIODYNDNS: keeps a dynamic-DNS host name pointed at the machine's public IPv4 address.
#include "diodyndns.h"

#include <new>

#include "diodeadline.h"
#include "dioip.h"
#include "dioipaddress.h"
#include "dioscraperwebpublicip.h"
#include "diourl.h"
#include "diowebclient.h"
#include "xbuffer.h"

namespace {

const XCHAR USERAGENT[] = u"User-Agent: Mozilla 5.0\r\n";
const XCHAR STARTMARK[] = u"Current IP Address: ";
const XCHAR ENDMARK[] = u"</body>";
/// Longest the public-IP scraper is given when the check page cannot be fetched.
const XQWORD SCRAPERMILLISECONDS = 5000;

/// The service's answer words; a word's index is its code.
const XCHAR* const ANSWERWORDS[] = {u"good",    u"nochg",   u"badsys", u"badagent", u"badauth",
                                    u"!donator", u"notfqdn", u"nohost", u"!yours",   u"abuse",
                                    u"numhost", u"dnserr",  u"911"};

/// A host name goes into the query as it is: anything but the characters of host names
/// could add query keys or break the request line.
bool IsSafeHostName(const XSTRING& hostname) {
  for (XDWORD c = 0; c < hostname.GetSize(); c++) {
    XCHAR character = hostname.Get()[c];
    if (XSTRING::Character_IsAlpha(character) || XSTRING::Character_IsNumber(character)) continue;
    if (character == u'.' || character == u'-' || character == u'_') continue;
    return false;
  }
  return true;
}

}  // namespace

DIODYNDNS::DIODYNDNS() {
  Clean();
  webclient = new (std::nothrow) DIOWEBCLIENT(65536);
  if (webclient) webclient->SetMaxBodySize(DIODYNDNS_MAXPAGESIZE);
  checkIPURL.Set(DIODYNDNS_DEFAULTCHECKIPURL);
  updateHost.Set(DIODYNDNS_DEFAULTUPDATEHOST);
}

DIODYNDNS::~DIODYNDNS() {
  delete webclient;
  Wipe(password);
  Clean();
}

void DIODYNDNS::Clean() {
  webclient = nullptr;
  timeoutunit = 1000;
}

void DIODYNDNS::Wipe(XSTRING& text) {
  XCHAR* characters = text.Get();
  for (XDWORD c = 0; c < text.GetSize(); c++) characters[c] = 0;
  text.Empty();
}

bool DIODYNDNS::GetPublicIP(DIOIPADDRESS* address, int timeout, XSTRING* localIP) {
  DIODEADLINE deadline(Milliseconds(timeout));
  return GetPublicIP(address, deadline, localIP);
}

bool DIODYNDNS::GetPublicIP(DIOIPADDRESS* address, DIODEADLINE& deadline, XSTRING* localIP) {
  if (!address) return false;

  XBUFFER page;
  XSTRING url(checkIPURL);
  if (webclient && webclient->GetWithin(url, &page, USERAGENT, deadline.GetRemainingMilliSeconds(), localIP)) {
    XSTRING text;
    text.Set(page);
    int start = text.Find(STARTMARK, true);
    if (start == -1) return false;
    start += static_cast<int>(XSTRING::GetSize(STARTMARK));
    int end = text.Find(ENDMARK, true, start);
    if (end == -1 || end <= start) return false;
    XSTRING IP;
    text.Copy(start, end, IP);
    // A line end before "</body>" is layout of the page, not part of the address.
    IP.DeleteNoCharacters(XSTRINGCONTEXT_ATFIRST);
    IP.DeleteNoCharacters(XSTRINGCONTEXT_ATEND);
    if (IP.IsEmpty()) return false;
    return address->Set(IP);
  }

  // The fallback has what is left of the caller's time-out, at most its own 5 s.
  XQWORD left = deadline.GetRemainingMilliSeconds();
  if (!left) return false;
  if (left > SCRAPERMILLISECONDS) left = SCRAPERMILLISECONDS;
  DIOSCRAPERWEBPUBLICIP* scraper = new (std::nothrow) DIOSCRAPERWEBPUBLICIP();
  if (!scraper) return false;
  bool status = scraper->GetWithin(address, left, nullptr, false);
  delete scraper;
  return status;
}

bool DIODYNDNS::IsChangedPublicIP(const XSTRING& hostname, bool& changed, DIOIPADDRESS* newaddress, int timeout,
                                  XSTRING* localIP) {
  changed = false;
  // One time-out from here for the name's resolution, the check page and its fallback.
  DIODEADLINE deadline(Milliseconds(timeout));

  DIOURL url(hostname.Get());
  DIOIP resolved;
  if (!url.ResolveURL(resolved, deadline.GetRemainingMilliSeconds())) return false;

  DIOIP publicIP;
  if (!GetPublicIP(&publicIP, deadline, localIP)) return false;

  changed = !resolved.Compare(publicIP);
  if (changed && newaddress) newaddress->Set(publicIP.Get());
  return true;
}

XQWORD DIODYNDNS::Milliseconds(int timeout) const { return timeout > 0 ? static_cast<XQWORD>(timeout) * timeoutunit : 0; }

bool DIODYNDNS::IsValidLogin(const XSTRING& login) { return login.FindCharacter(u':') == -1; }

bool DIODYNDNS::IsLatin1(const XSTRING& text) {
  for (XDWORD c = 0; c < text.GetSize(); c++) {
    if (text.Get()[c] > 0xFF) return false;
  }
  return true;
}

XBYTE DIODYNDNS::Update(const XSTRING& hostname, const DIOIP& address, int timeout, XSTRING* localIP) {
  if (!webclient) return DIODYNDNS_ERROR_UNKNOWN;
  if (!IsSafeHostName(hostname) || !IsValidLogin(login) || !IsLatin1(login) || !IsLatin1(password)) {
    return DIODYNDNS_ERROR_REQUESTFAILED;
  }

  XSTRING IP;
  address.GetXString(IP);

  // The credentials never enter the URL text, where an '@', '/' or '\' of theirs would
  // move the host: the request goes to the endpoint's host, and they travel only as the
  // Authorization line, which follows the User-Agent line as it always did.
  XSTRING url;
  url.Format(u"%s/nic/update?hostname=%s&myip=%s&wildcard=NOCHG&mx=NOCHG&backmx=NOCHG", updateHost.Get(),
             hostname.Get(), IP.Get());

  XSTRING extraheader(USERAGENT);
  if (!login.IsEmpty() && !password.IsEmpty()) {
    XSTRING credentials;
    XSTRING encoded;
    credentials.Format(u"%s:%s", login.Get(), password.Get());
    credentials.ConvertToBase64(encoded);
    extraheader.AddFormat(u"Authorization: Basic %s\r\n", encoded.Get());
    Wipe(credentials);
    Wipe(encoded);
  }

  XBUFFER answer;
  bool fetched = webclient->GetWithin(url, &answer, extraheader.Get(), Milliseconds(timeout), localIP);
  Wipe(extraheader);
  if (!fetched) return DIODYNDNS_ERROR_REQUESTFAILED;

  XSTRING text;
  text.Set(answer);
  return GetError(text);
}

XBYTE DIODYNDNS::GetError(const XSTRING& answer) {
  for (XDWORD c = 0; c < sizeof(ANSWERWORDS) / sizeof(ANSWERWORDS[0]); c++) {
    if (answer.Find(ANSWERWORDS[c], true) != -1) return static_cast<XBYTE>(c);
  }
  return DIODYNDNS_ERROR_UNKNOWN;
}
