// DIODNSPROTOCOL: building the query, reading the answer safely, and one exchange with a server.
#include "diodnsprotocol.h"

#include <bit>
#include <new>
#include <random>

#include "diodeadline.h"
#include "diofactory.h"
#include "diostream.h"
#include "diostreamudp.h"
#include "diostreamudpconfig.h"
#include "diourl.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xstring.h"
#include "xtimer.h"

namespace {

/// Fixed header fields of the query.
const XBYTE QUERYFLAGS[2] = {0x01, 0x00};  ///< a standard query, recursion desired
const XDWORD HEADERSIZE = 12;
const XDWORD RECORDFIXEDSIZE = 10;  ///< TYPE, CLASS, TTL, RDLENGTH
const int TYPEA = 1;
const int CLASSIN = 1;

/// How long an attempt waits to send its query and for the answer, in whole seconds, and
/// how often it looks.
const XDWORD SENDSECONDS = 3;
const XDWORD ANSWERSECONDS = 5;
const int POLLMILLISECONDS = 10;

/// Appends a 16-bit value in network order.
bool AddWORD(XBUFFER& buffer, XWORD value) {
  if constexpr (std::endian::native == std::endian::little) value = XBUFFER::SwapWORD(value);
  return buffer.Add(reinterpret_cast<const XBYTE*>(&value), 2);
}

/// The 16-bit value in network order at `data`.
XWORD GetWORD(const XBYTE* data) { return static_cast<XWORD>((data[0] << 8) | data[1]); }

XBYTE FoldCase(XBYTE c) { return (c >= 'A' && c <= 'Z') ? static_cast<XBYTE>(c - 'A' + 'a') : c; }

}  // namespace

DIODNSPROTOCOL::DIODNSPROTOCOL() {
  Clean();
  config = new (std::nothrow) DIOSTREAMUDPCONFIG();
  if (!config) return;
  DIOFACTORY* factory = DIOFACTORY::GetInstance();
  if (factory) stream = factory->CreateStreamIO(config);
}

DIODNSPROTOCOL::~DIODNSPROTOCOL() {
  if (stream) {
    DIOFACTORY* factory = DIOFACTORY::GetInstance();
    if (factory) factory->DeleteStreamIO(stream);
  }
  delete config;
  Clean();
}

bool DIODNSPROTOCOL::SetServer(const XCHAR* IP, XWORD port) {
  if (!IP) return false;
  DIOIP address;
  if (!address.Set(IP)) return false;
  serverIP.Set(address.Get());
  serverport = port;
  return true;
}

bool DIODNSPROTOCOL::ResolveURL(const XCHAR* host, DIOIPADDRESS* address, int type) {
  return ResolveURL(host, address, type, nullptr, nullptr);
}

bool DIODNSPROTOCOL::ResolveURL(const XCHAR* host, DIOIPADDRESS* address, int type, DIODEADLINE* deadline,
                                const std::atomic<bool>* cut) {
  if (!config || !host || !address) return false;

  DIOURL url(host);
  if (url.IsAURLResolved()) {
    // Digits and dots are never sent as a name. Only a whole dotted address counts as
    // resolved; anything else (1.2.3, the empty host) leaves the address and fails.
    DIOIPADDRESS dotted;
    if (!dotted.Set(url)) return false;
    return address->Set(dotted.Get());
  }

  if (!stream || serverIP.IsEmpty()) return false;

  XWORD identifier = 0;
  if (!NewIdentifier(identifier)) return false;
  XBUFFER query(false);
  if (!BuildQuery(url, type, query, identifier)) return false;
  return Exchange(query, address, deadline, cut);
}

bool DIODNSPROTOCOL::HostToQName(const XSTRING& host, XSTRING& qname) {
  qname.Empty();

  XSTRING name(host);
  name.Add(u".");
  const XCHAR* text = name.Get();
  XDWORD size = name.GetSize();

  XSTRING labels;
  XDWORD start = 0;
  for (XDWORD c = 0; c < size; c++) {
    if (text[c] != u'.') continue;
    XDWORD length = c - start;
    // An empty label ends the name: what follows it would never reach the server.
    if (!length) break;
    if (length > DIODNSPROTOCOL_MAXLABELSIZE) return false;
    // The labels so far, this one with its length, and the final zero byte.
    if (labels.GetSize() + 1 + length + 1 > DIODNSPROTOCOL_MAXNAMESIZE) return false;
    labels.Add(static_cast<XCHAR>(length));
    XSTRING label;
    name.Copy(static_cast<int>(start), static_cast<int>(c), label);
    labels.Add(label);
    start = c + 1;
  }
  if (!labels.IsEmpty()) qname.Set(labels);
  return true;
}

bool DIODNSPROTOCOL::ReadName(const XBYTE* name, const XBYTE* message, XDWORD messagesize, int& size,
                              XSTRING* text) {
  size = 0;
  if (text) text->Empty();
  if (!name || !message || name < message) return false;
  if (static_cast<XDWORD>(name - message) >= messagesize) return false;

  XDWORD position = static_cast<XDWORD>(name - message);
  // Where the piece of the name being read began: a pointer must lead before it, so the
  // pieces start ever earlier in the message and a pointer loop cannot go on.
  XDWORD piecestart = position;
  bool pointermet = false;
  XDWORD inplace = 0;
  XDWORD wiresize = 0;
  XBYTE dotted[DIODNSPROTOCOL_MAXNAMESIZE + 1];
  XDWORD dottedsize = 0;

  while (true) {
    if (position >= messagesize) return false;
    XBYTE length = message[position];

    if (!length) {
      if (!pointermet) inplace++;
      break;
    }

    if ((length & 0xC0) == 0xC0) {
      if (position + 1 >= messagesize) return false;
      XDWORD target = (static_cast<XDWORD>(length & 0x3F) << 8) | message[position + 1];
      if (!pointermet) inplace += 2;
      pointermet = true;
      if (target >= piecestart) return false;
      position = target;
      piecestart = target;
      continue;
    }

    // 0x40 and 0x80 mark label kinds nobody uses.
    if (length & 0xC0) return false;
    if (length > messagesize - position - 1) return false;
    wiresize += 1 + length;
    if (wiresize + 1 > DIODNSPROTOCOL_MAXNAMESIZE) return false;

    for (XDWORD c = 0; c < length; c++) dotted[dottedsize++] = message[position + 1 + c];
    dotted[dottedsize++] = '.';
    if (!pointermet) inplace += 1 + length;
    position += 1 + length;
  }

  size = static_cast<int>(inplace);
  // The last "." goes; the root name (a lone zero byte) is the empty text.
  if (text && dottedsize) text->Set(dotted, dottedsize - 1);
  return true;
}

bool DIODNSPROTOCOL::NewIdentifier(XWORD& identifier) {
  // The operating system's entropy source, never a generator seeded from the clock: an
  // answer is taken only with its query's identifier, and a forger off the path must not
  // be able to know it.
  try {
    std::random_device source;
    identifier = static_cast<XWORD>(source());
    return true;
  } catch (...) {
    return false;
  }
}

bool DIODNSPROTOCOL::BuildQuery(const XSTRING& host, int type, XBUFFER& query, XWORD identifier) {
  query.Empty();

  XSTRING qname;
  if (!HostToQName(host, qname)) return false;

  bool built = AddWORD(query, identifier);
  built = built && query.Add(QUERYFLAGS, 2);
  built = built && AddWORD(query, 1);  // QDCOUNT
  built = built && AddWORD(query, 0);  // ANCOUNT
  built = built && AddWORD(query, 0);  // NSCOUNT
  built = built && AddWORD(query, 0);  // ARCOUNT
  // Each character goes out as its low byte.
  const XCHAR* labels = qname.Get();
  for (XDWORD c = 0; built && c < qname.GetSize(); c++) built = query.Add(static_cast<XBYTE>(labels[c]));
  built = built && query.Add(static_cast<XBYTE>(0));
  built = built && AddWORD(query, static_cast<XWORD>(type));
  built = built && AddWORD(query, CLASSIN);
  if (!built) query.Empty();
  return built;
}

DIODNSPROTOCOL_ANSWER DIODNSPROTOCOL::ReadAnswer(const XBYTE* answer, XDWORD answersize, const XBYTE* query,
                                                 XDWORD querysize, DIOIPADDRESS* address) {
  // The query holds the header, a name of at least its zero byte, QTYPE and QCLASS.
  if (!answer || !query || !address || querysize < HEADERSIZE + 1 + 4) return DIODNSPROTOCOL_ANSWER_NOTFORQUERY;
  if (answersize < querysize) return DIODNSPROTOCOL_ANSWER_NOTFORQUERY;

  // Our answer: a response (QR set) with the query's identifier that repeats its one question.
  if (answer[0] != query[0] || answer[1] != query[1]) return DIODNSPROTOCOL_ANSWER_NOTFORQUERY;
  if (!(answer[2] & 0x80)) return DIODNSPROTOCOL_ANSWER_NOTFORQUERY;
  if (GetWORD(&answer[4]) != GetWORD(&query[4])) return DIODNSPROTOCOL_ANSWER_NOTFORQUERY;
  XDWORD nameend = querysize - 4;
  for (XDWORD c = HEADERSIZE; c < nameend; c++) {
    if (FoldCase(answer[c]) != FoldCase(query[c])) return DIODNSPROTOCOL_ANSWER_NOTFORQUERY;
  }
  for (XDWORD c = nameend; c < querysize; c++) {
    if (answer[c] != query[c]) return DIODNSPROTOCOL_ANSWER_NOTFORQUERY;
  }

  // A truncated answer (TC) holds only what fitted: whatever address it gives may not be
  // the one asked for whole, so the server fails here (no TCP retry is made).
  if (answer[2] & 0x02) return DIODNSPROTOCOL_ANSWER_NOADDRESS;

  XWORD nanswers = GetWORD(&answer[6]);
  XDWORD position = querysize;
  for (XWORD c = 0; c < nanswers; c++) {
    int namesize = 0;
    if (!ReadName(&answer[position], answer, answersize, namesize)) return DIODNSPROTOCOL_ANSWER_NOADDRESS;
    position += static_cast<XDWORD>(namesize);
    if (answersize - position < RECORDFIXEDSIZE) return DIODNSPROTOCOL_ANSWER_NOADDRESS;

    XWORD recordtype = GetWORD(&answer[position]);
    XWORD datasize = GetWORD(&answer[position + 8]);
    position += RECORDFIXEDSIZE;
    if (answersize - position < datasize) return DIODNSPROTOCOL_ANSWER_NOADDRESS;

    if (recordtype == TYPEA && datasize == 4) {
      address->Set(&answer[position]);
      return DIODNSPROTOCOL_ANSWER_ADDRESS;
    }
    // Any other record (a CNAME on the way to the address, say) is passed over whole.
    position += datasize;
  }
  return DIODNSPROTOCOL_ANSWER_NOADDRESS;
}

bool DIODNSPROTOCOL::Exchange(XBUFFER& query, DIOIPADDRESS* address, DIODEADLINE* deadline,
                              const std::atomic<bool>* cut) {
  // The factory made the stream from a UDP configuration.
  DIOSTREAMUDP* udp = static_cast<DIOSTREAMUDP*>(stream);
  XFACTORY* factory = XFACTORY::GetInstance();
  XTIMER* timer = factory ? factory->CreateTimer() : nullptr;
  if (!timer) return false;

  XSTRING servertext;
  serverIP.GetXString(servertext);
  XWORD port = serverport ? serverport : DIODNSPROTOCOL_DEFAULTPORT;

  // Datagram mode keeps each answer whole with its sender, so that a stray datagram can be
  // told from the answer and passed over without spoiling it.
  config->SetMode(DIOSTREAMMODE_CLIENT);
  config->SetIsUsedDatagrams(true);
  // An answer may be as long as a UDP datagram can be; the monitor's own streams keep their
  // shorter limit.
  config->SetMaxDatagramSize(DIOSTREAMUDPCONFIG_LARGESTDATAGRAMSIZE);
  config->GetRemoteURL()->Set(servertext);
  config->SetRemotePort(port);

  bool resolved = false;
  if (stream->Open() && udp->AddDatagram(true, servertext.Get(), port, query.Get(), query.GetSize())) {
    // The query must leave within 3 s.
    bool sent = false;
    timer->Reset();
    // Whoever bounds the whole resolution may end it at any poll.
    auto ended = [&] { return (deadline && deadline->HasPassed()) || (cut && cut->load()); };
    while (!stream->IsDisconnected() && timer->GetMeasureSeconds() < SENDSECONDS && !ended()) {
      if (udp->GetFirstDatagram(true) == -1) {
        sent = true;
        break;
      }
      stream->Wait(POLLMILLISECONDS);
    }

    // The answer must come within 5 s; what else arrives meanwhile is dropped.
    timer->Reset();
    XBUFFER answer(false);
    while (sent && !stream->IsDisconnected() && timer->GetMeasureSeconds() < ANSWERSECONDS && !ended()) {
      int index = udp->GetFirstDatagram(false);
      if (index == -1) {
        stream->Wait(POLLMILLISECONDS);
        continue;
      }

      DIOSTREAMUDPDATAGRAM* datagram = udp->GetDatagram(index);
      bool fromserver = datagram && datagram->GetPort() == port && !datagram->GetAddress()->Compare(servertext);
      answer.Empty();
      // An answer that cannot be copied is passed over like an empty one.
      if (fromserver && datagram->GetData() && !answer.Add(*datagram->GetData())) answer.Empty();
      udp->DeleteDatagram(index);
      if (!fromserver || answer.IsEmpty()) continue;

      DIODNSPROTOCOL_ANSWER result =
          ReadAnswer(answer.Get(), answer.GetSize(), query.Get(), query.GetSize(), address);
      if (result == DIODNSPROTOCOL_ANSWER_NOTFORQUERY) continue;
      resolved = (result == DIODNSPROTOCOL_ANSWER_ADDRESS);
      break;
    }
  }

  stream->Close();
  factory->DeleteTimer(timer);
  return resolved;
}
