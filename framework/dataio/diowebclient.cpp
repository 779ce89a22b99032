// DIOWEBCLIENT: request text, connection per request, response header checks and the body loop; the response header's fields.
#include "diowebclient.h"

#include <cstring>
#include <new>

#include "diodeadline.h"
#include "diofactory.h"
#include "diostream.h"
#include "diostreamtcpip.h"
#include "diostreamtcpipconfig.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xfile.h"
#include "xsleep.h"
#include "xtimer.h"

namespace {

const int DEFAULTPORT = 80;
/// No whole-request deadline: a download into a file.
const XQWORD NOLIMIT = ~0ULL;
const int POLLMILLISECONDS = 10;
const int HIGHESTPORT = 65535;
/// Digits of the largest Content-Length taken (below 2^63).
const XDWORD MAXLENGTHDIGITS = 18;

/// True when a character would reach the request as a control byte (its low byte is what is
/// sent): a CR or LF there would end the request line or a header line early and let the
/// text that follows pass for header lines of its own.
bool HasControlCharacters(const XSTRING& text) {
  const XCHAR* characters = text.Get();
  for (XDWORD c = 0; c < text.GetSize(); c++) {
    const XCHAR low = characters[c] & 0xFF;
    if (low < 0x20 || low == 0x7F) return true;
  }
  return false;
}

/// The URL without the "login:password@" in front of its host.
void WithoutUserPart(const DIOURL& url, XSTRING& out) {
  out.Set(url);
  int start = url.HaveHTTPID() ? 7 : 0;
  int end = url.FindCharacter(u'/', static_cast<XDWORD>(start));
  if (end == -1) end = static_cast<int>(url.GetSize());
  XSTRING authority;
  if (end > start) url.Copy(start, end, authority);
  int at = authority.FindCharacter(u'@');
  if (at == -1) return;
  out.DeleteCharacters(static_cast<XDWORD>(start), static_cast<XDWORD>(at + 1));
}

/// The URL (with "http://") rebuilt so that its authority, which ends at the first "/", "?"
/// or "#", is followed by a "/": the endpoint split that comes next ends it at a "/" only, and
/// would otherwise take a host behind an "@" of the query for the server. False for a URL
/// whose authority names no server or holds a backslash.
bool WithPathAfterAuthority(DIOURL& url) {
  XSTRING server, login, password, resource;
  if (!url.GetHTTPServer(server, login, password)) return false;
  url.GetHTTPResource(resource);
  XSTRING rebuilt(u"http://");
  if (!login.IsEmpty() || !password.IsEmpty()) rebuilt.AddFormat(u"%s:%s@", login.Get(), password.Get());
  rebuilt.Add(server);
  rebuilt.Add(resource);
  return url.Set(rebuilt);
}

/// A decimal number of at most MAXLENGTHDIGITS digits and nothing else; -1 otherwise.
long long StrictLength(const XSTRING& text) {
  XDWORD size = text.GetSize();
  if (!size || size > MAXLENGTHDIGITS) return -1;
  long long value = 0;
  const XCHAR* characters = text.Get();
  for (XDWORD c = 0; c < size; c++) {
    if (characters[c] < u'0' || characters[c] > u'9') return -1;
    value = value * 10 + (characters[c] - u'0');
  }
  return value;
}

}  // namespace

int DIOWEBCLIENT_HEADER::GetResultServer() {
  int status = 0;
  if (!GetMethodOrStatus(true, 2, &status)) return 0;
  // Outside the three-digit codes it is no status line that can be trusted: a negative
  // number would otherwise pass for success.
  return (status >= 100 && status <= 599) ? status : 0;
}

long long DIOWEBCLIENT_HEADER::GetContentLength() {
  bool present = false;
  return ReadContentLength(present);
}

bool DIOWEBCLIENT_HEADER::HasContentLength() {
  bool present = false;
  ReadContentLength(present);
  return present;
}

long long DIOWEBCLIENT_HEADER::ReadContentLength(bool& present) {
  present = false;
  bool seen = false;
  XSTRING value;
  for (int index = FindField(u"Content-Length", value); index != -1;
       index = FindField(u"Content-Length", value, static_cast<XDWORD>(index) + 1)) {
    seen = true;
    value.DeleteCharacter(u' ', XSTRINGCONTEXT_ALLSTRING);
    value.DeleteCharacter(u'\t', XSTRINGCONTEXT_ALLSTRING);
    long long length = StrictLength(value);
    if (length != -1) {
      present = true;
      return length;
    }
  }
  return seen ? -1 : 0;
}

bool DIOWEBCLIENT_HEADER::GetETag(XSTRING& etag) {
  etag.Empty();
  XSTRING value;
  for (int index = FindField(u"ETag", value); index != -1;
       index = FindField(u"ETag", value, static_cast<XDWORD>(index) + 1)) {
    etag.Set(value);
  }
  return !etag.IsEmpty();
}

DIOWEBCLIENT::DIOWEBCLIENT(XDWORD blocksize) {
  Clean();
  this->blocksize = blocksize;

  RegisterEvent(DIOWEBCLIENT_XEVENTTYPE_OPENWEB);
  RegisterEvent(DIOWEBCLIENT_XEVENTTYPE_WRITEHEADER);
  RegisterEvent(DIOWEBCLIENT_XEVENTTYPE_SENDPOSTDATA);
  RegisterEvent(DIOWEBCLIENT_XEVENTTYPE_HEADEROK);
  RegisterEvent(DIOWEBCLIENT_XEVENTTYPE_READBODYBLOCK);
  RegisterEvent(DIOWEBCLIENT_XEVENTTYPE_CLOSEWEB);

  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) timer = factory->CreateTimer();
  config = new (std::nothrow) DIOSTREAMTCPIPCONFIG();
  if (config) stream = DIOFACTORY::GetInstance()->CreateStreamIO(config);
}

DIOWEBCLIENT::~DIOWEBCLIENT() {
  DeRegisterEvent(DIOWEBCLIENT_XEVENTTYPE_OPENWEB);
  DeRegisterEvent(DIOWEBCLIENT_XEVENTTYPE_WRITEHEADER);
  DeRegisterEvent(DIOWEBCLIENT_XEVENTTYPE_SENDPOSTDATA);
  DeRegisterEvent(DIOWEBCLIENT_XEVENTTYPE_HEADEROK);
  DeRegisterEvent(DIOWEBCLIENT_XEVENTTYPE_READBODYBLOCK);
  DeRegisterEvent(DIOWEBCLIENT_XEVENTTYPE_CLOSEWEB);

  if (stream) DIOFACTORY::GetInstance()->DeleteStreamIO(stream);
  delete config;
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory && timer) factory->DeleteTimer(timer);
  Clean();
}

bool DIOWEBCLIENT::Request(int method, XSTRING& url, XBUFFER* body, const XCHAR* extraheader, int timeout,
                           XSTRING* localIP, bool tobuffer, void* target) {
  if (timeout < 0) timeout = 0;
  return Run(method, url, body, extraheader, timeout, tobuffer ? static_cast<XQWORD>(timeout) * 1000 : NOLIMIT,
             localIP, tobuffer, target);
}

bool DIOWEBCLIENT::GetWithin(XSTRING& url, XBUFFER* target, const XCHAR* extraheader, XQWORD milliseconds,
                             XSTRING* localIP) {
  // The seconds only count where the whole-request bound does not: never for a buffer.
  const int timeout = static_cast<int>(milliseconds / 1000);
  return Run(DIOWEBCLIENTMETHOD_GET, url, nullptr, extraheader, timeout, milliseconds, localIP, true, target);
}

/// How the waits of one request are bounded: into memory one deadline from the request's
/// start covers the connect, the header and the body, so that a peer that dribbles cannot
/// hold its caller; a download into a file has the seconds of the time-out for each wait,
/// and its body ends only when it pauses for longer than them.
struct DIOWEBCLIENT::WAITS {
  WAITS(XQWORD milliseconds, int timeout) : deadline(milliseconds), bounded(milliseconds != NOLIMIT), timeout(timeout) {}

  DIODEADLINE deadline;
  const bool bounded;
  const int timeout;
};

namespace {

/// Closes the request's stream on every way out once it was opened (and at once with Close).
class DIOWEBCLIENT_STREAMCLOSER {
 public:
  explicit DIOWEBCLIENT_STREAMCLOSER(DIOSTREAM* stream) : stream(stream) {}
  ~DIOWEBCLIENT_STREAMCLOSER() { Close(); }
  void Close() {
    if (stream) stream->Close();
    stream = nullptr;
  }
  DIOWEBCLIENT_STREAMCLOSER(const DIOWEBCLIENT_STREAMCLOSER&) = delete;
  DIOWEBCLIENT_STREAMCLOSER& operator=(const DIOWEBCLIENT_STREAMCLOSER&) = delete;

 private:
  DIOSTREAM* stream;
};

}  // namespace

bool DIOWEBCLIENT::Run(int method, XSTRING& url, XBUFFER* body, const XCHAR* extraheader, int timeout,
                       XQWORD milliseconds, XSTRING* localIP, bool tobuffer, void* target) {
  if (!timer || !config || !stream || !blocksize) return false;
  WAITS waits(milliseconds, timeout);
  DIOWEBCLIENT_XEVENT event(this, 0);
  XSTRING server, resource, authorization;
  bool result = PrepareRequest(method, url, localIP, event, server, resource, authorization);
  if (result) {
    // The stream is closed on every way out from its Open on; the last event tells of a
    // body that was read, after the close.
    DIOWEBCLIENT_STREAMCLOSER closer(stream);
    result = Connect(waits, event) && SendRequest(method, server, resource, authorization, body, extraheader, waits, event);
    long long contentlength = -1;
    result = result && ReadResponseHeader(waits, event, contentlength);
    if (result) {
      result = ReadBody(event, contentlength, timeout, waits.bounded ? &waits.deadline : nullptr, tobuffer, target);
      closer.Close();
      event.SetEventType(DIOWEBCLIENT_XEVENTTYPE_CLOSEWEB);
      PostEvent(&event);
    }
  }
  return result;
}

bool DIOWEBCLIENT::PrepareRequest(int method, XSTRING& url, XSTRING* localIP, DIOWEBCLIENT_XEVENT& event,
                                  XSTRING& server, XSTRING& resource, XSTRING& authorization) {
  DIOURL full(url.Get());
  if (!full.HaveHTTPID()) full.AddHTTPID();
  if (!WithPathAfterAuthority(full)) return false;
  url.Set(full);
  WithoutUserPart(full, *event.GetURL());
  event.SetMethod(static_cast<XBYTE>(method));

  // Each request's port is its own URL's: one that names none goes to 80, never to the
  // port of an earlier request (one client may serve endpoints on different ports).
  config->SetRemotePort(0);
  config->SetRemoteURL(&url);
  url.Set(*config->GetRemoteURL());
  port = config->GetRemotePort() ? config->GetRemotePort() : DEFAULTPORT;

  XSTRING login, password;
  config->GetRemoteURL()->GetHTTPServer(server, login, password);
  config->GetRemoteURL()->GetHTTPResource(resource);
  if (resource.IsEmpty()) resource.Set(u"/");
  if (server.IsEmpty() || port < 1 || port > HIGHESTPORT) return false;
  if (HasControlCharacters(server) || HasControlCharacters(resource) || HasControlCharacters(login) ||
      HasControlCharacters(password)) {
    return false;
  }
  authorization.Empty();
  if (!login.IsEmpty() && !password.IsEmpty()) {
    XSTRING credentials;
    credentials.Format(u"%s:%s", login.Get(), password.Get());
    credentials.ConvertToBase64(authorization);
  }

  config->SetMode(DIOSTREAMMODE_CLIENT);
  if (localIP && !localIP->IsEmpty()) {
    // A text that is no address leaves none rather than the one of an earlier request.
    config->GetLocalIP()->Set(static_cast<XBYTE>(0), 0, 0, 0);
    config->GetLocalIP()->Set(*localIP);
  }
  config->GetRemoteURL()->Set(server);
  config->SetRemotePort(port);
  return true;
}

bool DIOWEBCLIENT::Connect(WAITS& waits, DIOWEBCLIENT_XEVENT& event) {
  if (!stream->Open()) return false;
  if (!(waits.bounded ? WaitToConnected(waits.deadline) : stream->WaitToConnected(waits.timeout))) return false;
  event.SetEventType(DIOWEBCLIENT_XEVENTTYPE_OPENWEB);
  PostEvent(&event);
  return true;
}

bool DIOWEBCLIENT::SendRequest(int method, const XSTRING& server, const XSTRING& resource,
                               const XSTRING& authorization, XBUFFER* body, const XCHAR* extraheader, WAITS& waits,
                               DIOWEBCLIENT_XEVENT& event) {
  const XCHAR* methodtext = nullptr;
  if (method == DIOWEBCLIENTMETHOD_GET) methodtext = u"GET";
  if (method == DIOWEBCLIENTMETHOD_POST) methodtext = u"POST";
  if (!methodtext) {
    event.SetEventType(DIOWEBCLIENT_XEVENTTYPE_ERROR);
    PostEvent(&event);
    return false;
  }

  XSTRING request;
  request.Format(u"%s %s HTTP/1.0\r\n", methodtext, resource.Get());
  request.AddFormat(u"Host: %s", server.Get());
  if (port != DEFAULTPORT) request.AddFormat(u":%d", port);
  request.Add(u"\r\n");
  if (extraheader) request.Add(extraheader);
  if (!authorization.IsEmpty()) request.AddFormat(u"Authorization: Basic %s\r\n", authorization.Get());
  if (body) request.AddFormat(u"%s: %u\r\n", u"Content-Length", static_cast<unsigned int>(body->GetSize()));
  request.Add(u"Connection: close\r\n\r\n");
  // A request that cannot be queued whole would send a cut one.
  if (!stream->WriteStr(request)) return false;
  event.SetEventType(DIOWEBCLIENT_XEVENTTYPE_WRITEHEADER);
  PostEvent(&event);
  if (body && !body->IsEmpty()) {
    if (stream->Write(*body) != body->GetSize()) return false;
    event.SetEventType(DIOWEBCLIENT_XEVENTTYPE_SENDPOSTDATA);
    PostEvent(&event);
  }
  if (waits.bounded) {
    WaitToFlush(waits.deadline);
  } else {
    stream->WaitToFlushOutXBuffer(waits.timeout);
  }
  return true;
}

bool DIOWEBCLIENT::ReadResponseHeader(WAITS& waits, DIOWEBCLIENT_XEVENT& event, long long& contentlength) {
  // A header must end with its empty line: one cut off by the close or the time-out would
  // pass its leftover bytes off as the body.
  const bool read = waits.bounded ? header.ReadWithin(stream, waits.deadline.GetRemainingMilliSeconds())
                                  : header.Read(stream, static_cast<unsigned int>(waits.timeout));
  if (!read || !header.IsComplete()) return false;
  int status = header.GetResultServer();
  if (status == 0 || status >= 400) {
    event.SetEventType(DIOWEBCLIENT_XEVENTTYPE_ERROR);
    PostEvent(&event);
    return false;
  }

  // A length that is no number counts as none: it only serves the progress and the check
  // that the whole body came. A present length of 0 is a body of none.
  contentlength = header.HasContentLength() ? header.GetContentLength() : -1;
  event.SetContentLength(contentlength > 0 ? static_cast<XQWORD>(contentlength) : 0);
  header.GetETag(*event.GetETag());
  event.SetEventType(DIOWEBCLIENT_XEVENTTYPE_HEADEROK);
  PostEvent(&event);
  return true;
}

bool DIOWEBCLIENT::WaitToConnected(DIODEADLINE& deadline) {
  while (true) {
    if (stream->IsConnected()) return true;
    if (stream->IsDisconnected() || deadline.HasPassed()) return false;
    stream->Wait(POLLMILLISECONDS);
  }
}

void DIOWEBCLIENT::WaitToFlush(DIODEADLINE& deadline) {
  XBUFFER* output = stream->GetOutXBuffer();
  while (output && !output->IsEmpty() && stream->IsConnected() && !deadline.HasPassed()) stream->Wait(POLLMILLISECONDS);
}

bool DIOWEBCLIENT::ReadBody(DIOWEBCLIENT_XEVENT& event, long long contentlength, int timeout, DIODEADLINE* deadline,
                            bool tobuffer, void* target) {
  XFACTORY* factory = XFACTORY::GetInstance();
  XTIMER* speedtimer = factory ? factory->CreateTimer() : nullptr;
  if (!speedtimer) return false;
  XBYTE* block = new (std::nothrow) XBYTE[blocksize];
  if (!block) {
    factory->DeleteTimer(speedtimer);
    return false;
  }

  XBUFFER* buffer = tobuffer ? static_cast<XBUFFER*>(target) : nullptr;
  XFILE* file = tobuffer ? nullptr : static_cast<XFILE*>(target);
  if (buffer) buffer->Empty();

  // With a length (`contentlength` 0 or more), the body is that many bytes: what comes
  // after it is not the response's, and fewer before the server closes is a cut body; a
  // length of 0 ends the request at once. Without one the body runs to the server's close.
  const bool haslength = contentlength >= 0;
  const XQWORD length = haslength ? static_cast<XQWORD>(contentlength) : 0;
  XQWORD total = 0;
  bool result = true;
  // A buffer grows exactly to each new size: room is made ahead of the blocks (the whole
  // length when it is known, else twice the room so far), so the body is copied a bounded
  // number of times instead of once per block.
  XQWORD room = 0;
  if (buffer && length > maxbodysize) result = false;
  speedtimer->Reset();
  timer->Reset();
  while (result && !(haslength && total >= length)) {
    if (deadline && deadline->HasPassed()) {
      result = false;
      break;
    }
    XDWORD want = blocksize;
    if (haslength && length - total < want) want = static_cast<XDWORD>(length - total);
    std::memset(block, 0, blocksize);
    XDWORD n = stream->Read(block, want);
    if (n > 0) {
      timer->Reset();
      if (buffer && total + n > maxbodysize) {
        result = false;
        break;
      }
      if (buffer && total + n > room) {
        XQWORD wanted = length ? length : room * 2;
        if (wanted < total + n) wanted = total + n;
        if (wanted < blocksize) wanted = blocksize;
        if (wanted > maxbodysize) wanted = maxbodysize;
        if (wanted > 0xFFFFFFFFull) wanted = 0xFFFFFFFFull;
        if (buffer->Resize(static_cast<XDWORD>(wanted)) && buffer->Resize(static_cast<XDWORD>(total))) room = wanted;
      }
      if (buffer && !buffer->Add(block, n)) result = false;
      if (file && !file->Write(block, n)) result = false;
      if (!result) break;  // a block the target could not take: the body is not whole
      total += n;
      event.SetEventType(DIOWEBCLIENT_XEVENTTYPE_READBODYBLOCK);
      event.SetDownloadSize(total);
      event.SetContentLength(length);
      if (length) event.SetDownloadPercent(static_cast<float>(static_cast<double>(total) * 100.0 / static_cast<double>(length)));
      XDWORD seconds = speedtimer->GetMeasureSeconds();
      if (seconds >= 1) event.SetTransferSpeed(static_cast<XDWORD>(total * 8 / seconds / 1000));
      PostEvent(&event);
      continue;
    }
    if (!deadline && timer->GetMeasureSeconds() > static_cast<XDWORD>(timeout)) {
      result = false;
      break;
    }
    if (stream->IsConnected()) {
      XSLEEP::GetInstance()->MilliSeconds(1);
      continue;
    }
    if (stream->GetInXBuffer()->IsEmpty()) break;
  }
  if (result && haslength && total < length) result = false;
  // Without a length only the server's orderly close ends the body whole: a receive that
  // failed (a reset) may have cut it anywhere.
  if (result && !haslength) {
    DIOSTREAMTCPIP* tcpip = dynamic_cast<DIOSTREAMTCPIP*>(stream);
    if (tcpip && tcpip->HasReceiveFailed()) result = false;
  }

  delete[] block;
  factory->DeleteTimer(speedtimer);
  return result;
}

bool DIOWEBCLIENT::Get(XSTRING& url, XBUFFER* target, const XCHAR* extraheader, int timeout, XSTRING* localIP) {
  return Request(DIOWEBCLIENTMETHOD_GET, url, nullptr, extraheader, timeout, localIP, true, target);
}

bool DIOWEBCLIENT::Get(const XCHAR* url, XBUFFER* target, const XCHAR* extraheader, int timeout, XSTRING* localIP) {
  XSTRING copy(url);
  return Get(copy, target, extraheader, timeout, localIP);
}

bool DIOWEBCLIENT::Get(XSTRING& url, const XPATH& path, const XCHAR* extraheader, int timeout, XSTRING* localIP) {
  XFACTORY* factory = XFACTORY::GetInstance();
  XFILE* file = factory ? factory->CreateFile() : nullptr;
  if (!file) return false;
  // Created only when it is missing: a file that exists but cannot be opened (rights,
  // sharing) is left as it is.
  if (!file->Open(path, false) && (file->GetLastFault() != XFILEFAULT_NOTFOUND || !file->Create(path))) {
    factory->DeleteFile(file);
    return false;
  }

  bool result = Request(DIOWEBCLIENTMETHOD_GET, url, nullptr, extraheader, timeout, localIP, false, file);
  if (result) {
    // An existing file that was longer keeps no tail of its older content.
    XQWORD end = 0;
    result = file->GetPosition(end) && file->SetSize(end);
  }
  if (!file->Close()) result = false;  // a last write that did not reach the disk
  if (!result) file->Erase(path, false);
  factory->DeleteFile(file);
  return result;
}

void DIOWEBCLIENT::Clean() {
  blocksize = 0;
  timer = nullptr;
  config = nullptr;
  stream = nullptr;
  port = DEFAULTPORT;
  maxbodysize = DIOWEBCLIENT_DEFAULTMAXBODYSIZE;
}
