// DIOPING: the instance id, echo requests, the wait for their replies and the checks a reply must pass; the reply list.
#include "dioping.h"

#include <cstring>
#include <new>

#include "diofactory.h"
#include "diostreamicmp.h"
#include "diostreamicmpconfig.h"
#include "diourl.h"
#include "hashcrc32.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xmutex.h"
#include "xrand.h"
#include "xsleep.h"
#include "xtimer.h"

namespace {

const XBYTE ICMPECHOREQUEST = 8;
const XBYTE ICMPECHOREPLY = 0;
const XBYTE IDENTIFIER[2] = {0xFE, 0xCA};  // 0xCAFE, low byte first
const XWORD FIRSTSEQUENCE = 2;
const int RANDOMBYTES = 128;

// Where the fields of a request lie; a reply carries the same ICMP message behind its header.
const XDWORD OFFSETCHECKSUM = 2;
const XDWORD OFFSETIDENTIFIER = 4;
const XDWORD OFFSETSEQUENCE = 6;
const XDWORD OFFSETLEAD = 8;
const XDWORD OFFSETINSTANCEID = 9;
const XDWORD OFFSETSENDCLOCK = 13;
const XDWORD OFFSETPAYLOAD = 17;

const XDWORD IPHEADERMINIMUM = 20;
const XDWORD IPOFFSETTTL = 8;
const XDWORD IPOFFSETSOURCE = 12;

const int CONNECTSECONDS = 5;
const int FLUSHSECONDS = 3;
const XDWORD REPLYMICROSECONDS = 1000000;
const int POLLMILLISECONDS = 10;
/// Bytes of received packets in the stream's input buffer at which the reply's wait empties it.
const XDWORD INPUTTOEMPTY = 64 * 1024;
/// Draws tried for a request whose checksum would come out 0 (one draw in 65536 does).
const int REQUESTDRAWS = 8;

void PutLow32(XBYTE* at, XDWORD value) {
  for (int c = 0; c < 4; c++) at[c] = static_cast<XBYTE>(value >> (8 * c));
}

XDWORD GetLow32(const XBYTE* at) {
  return static_cast<XDWORD>(at[0]) | static_cast<XDWORD>(at[1]) << 8 | static_cast<XDWORD>(at[2]) << 16 |
         static_cast<XDWORD>(at[3]) << 24;
}

/// The CRC-32 of the bytes; 0 when the hash could not be had.
XDWORD CRC32(const XBYTE* bytes, XDWORD size) {
  HASHCRC32 hash;
  hash.ResetResult();
  if (!hash.Do(bytes, size)) return 0;
  return hash.GetResultCRC32();
}

void Sleep(int milliseconds) {
  XSLEEP* sleep = XSLEEP::GetInstance();
  if (sleep) sleep->MilliSeconds(milliseconds);
}

}  // namespace

DIOPING::DIOPING() {
  Clean();
  RegisterEvent(DIOPING_XEVENTTYPE_DOPING);

  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) {
    timer = factory->CreateTimer();
    mutex = factory->CreateMutex();
  }
  target = new (std::nothrow) DIOURL();

  XRAND* rand = factory ? factory->CreateRand() : nullptr;
  if (rand) {
    XBYTE bytes[RANDOMBYTES];
    for (XBYTE& b : bytes) b = static_cast<XBYTE>(rand->MaxIncluded(255));
    factory->DeleteRand(rand);
    // Nobody seeds the C library's generator, so every process draws the same bytes: the
    // clock goes into the hash too, or two programs pinging on one host would take each
    // other's replies (a raw socket sees them all).
    HASHCRC32 hash;
    hash.ResetResult();
    hash.Do(bytes, sizeof(bytes));
    XQWORD now = timer ? timer->GetMicroSecondsTickCounter() : 0;
    XBYTE clock[8];
    for (int c = 0; c < 8; c++) clock[c] = static_cast<XBYTE>(now >> (8 * c));
    hash.Do(clock, sizeof(clock));
    instanceid = hash.GetResultCRC32();
  }
}

DIOPING::~DIOPING() {
  DeRegisterEvent(DIOPING_XEVENTTYPE_DOPING);
  DeleteAllReplys();
  delete target;
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) {
    if (mutex) factory->DeleteMutex(mutex);
    if (timer) factory->DeleteTimer(timer);
  }
  Clean();
}

bool DIOPING::Set(const XCHAR* text) {
  if (!target) return true;
  if (text) {
    target->Set(text);
  } else {
    target->Empty();
  }
  return true;
}

XDWORD DIOPING::Clock() { return static_cast<XDWORD>(timer->GetMicroSecondsTickCounter()); }

bool DIOPING::Do(int count, int pause, bool stopatfirst) {
  if (!target || !timer) return false;
  DIOFACTORY* factory = DIOFACTORY::GetInstance();

  DIOSTREAMICMPCONFIG config;
  DeleteAllReplys();
  ndroppedpackets = 0;
  XSTRING targetip;
  target->ResolveURL(targetip);  // a failure leaves it empty: the first send then fails
  config.SetMode(DIOSTREAMMODE_CLIENT);

  DIOSTREAM* created = factory ? factory->CreateStreamIO(&config) : nullptr;
  if (!created) return false;
  DIOSTREAMICMP* stream = dynamic_cast<DIOSTREAMICMP*>(created);
  if (!stream || !stream->Open()) {
    factory->DeleteStreamIO(created);
    return false;
  }
  if (!stream->WaitToConnected(CONNECTSECONDS)) {
    stream->Close();
    factory->DeleteStreamIO(stream);
    return false;
  }

  XWORD sequence = FIRSTSEQUENCE;
  int remaining = count > 0 ? count : 0;
  while (remaining > 0) {
    XBYTE request[DIOPING_REQUESTSIZE];
    XDWORD crc = 0;
    if (!BuildRequest(sequence, request, crc)) break;
    sequence++;

    // Each request starts with nothing left of the one before.
    if (stream->GetInXBuffer()) stream->GetInXBuffer()->Delete();
    if (stream->GetOutXBuffer()) stream->GetOutXBuffer()->Delete();
    stream->DeleteAllDatagrams();

    if (!stream->WriteDatagram(&targetip, request, DIOPING_REQUESTSIZE)) break;
    if (!stream->WaitToFlushOutXBuffer(FLUSHSECONDS)) break;

    bool answered = WaitForReply(stream, targetip, crc);
    if (stopatfirst) {
      remaining = 0;
    } else {
      if (answered) Sleep(pause);
      remaining--;
    }
  }

  ndroppedpackets = stream->GetNDroppedDatagrams();
  stream->Close();
  factory->DeleteStreamIO(stream);
  return WasConnected();
}

bool DIOPING::BuildRequest(XWORD sequence, XBYTE* request, XDWORD& crc) {
  XFACTORY* factory = XFACTORY::GetInstance();
  XRAND* rand = factory ? factory->CreateRand() : nullptr;
  if (!rand) return false;

  bool built = false;
  for (int draw = 0; draw < REQUESTDRAWS && !built; draw++) {
    std::memset(request, 0, DIOPING_REQUESTSIZE);
    request[0] = ICMPECHOREQUEST;
    request[1] = 0;
    request[OFFSETIDENTIFIER] = IDENTIFIER[0];
    request[OFFSETIDENTIFIER + 1] = IDENTIFIER[1];
    request[OFFSETSEQUENCE] = static_cast<XBYTE>(sequence & 0xFF);
    request[OFFSETSEQUENCE + 1] = static_cast<XBYTE>(sequence >> 8);
    request[OFFSETLEAD] = 0;
    PutLow32(request + OFFSETINSTANCEID, instanceid);
    for (XDWORD c = 0; c < DIOPING_PAYLOADSIZE; c++) request[OFFSETPAYLOAD + c] = static_cast<XBYTE>(rand->MaxIncluded(255));
    crc = CRC32(request + OFFSETPAYLOAD, DIOPING_PAYLOADSIZE);
    PutLow32(request + OFFSETSENDCLOCK, Clock());
    XWORD checksum = CalculateCheckSum(request, DIOPING_REQUESTSIZE);
    std::memcpy(request + OFFSETCHECKSUM, &checksum, sizeof(checksum));
    // A checksum of 0 would end the pings here for no fault of the target: such a request
    // is drawn again with fresh bytes instead.
    built = checksum != 0;
  }
  factory->DeleteRand(rand);
  return built;
}

bool DIOPING::WaitForReply(DIOSTREAMICMP* stream, const XSTRING& targetip, XDWORD crc) {
  // One deadline for the request, not one per packet: a raw socket sees every ICMP packet
  // of the host (this request itself on loopback, others' traffic), and each of them is
  // taken and passed over until the reply comes or the time is up.
  //
  // The deadline is looked at after every packet taken, not only when none is left: a host
  // flooded with ICMP packets would otherwise keep this loop going for as long as they come.
  const XDWORD start = Clock();
  XSTRING address;
  XBUFFER packet(false);
  XBUFFER* input = stream->GetInXBuffer();
  while (true) {
    XQWORD received = 0;
    if (stream->ReadDatagram(&address, &packet, &received)) {
      // The packets' bytes also stay in the input buffer, which this reader never reads:
      // emptied as it goes, it leaves the stream room for the packets still to come.
      if (input && input->GetSize() >= INPUTTOEMPTY) input->Delete();
      XDWORD sendclock = 0;
      XBYTE ttl = 0;
      XSTRING source;
      if (!CheckReply(packet, targetip, crc, sendclock, ttl, source)) {
        if (Clock() - start >= REPLYMICROSECONDS || stream->IsDisconnected()) return false;
        continue;
      }

      // Up to when the stream took the reply from its socket (the same clock as the send
      // clock), not to now: this loop looks only every few milliseconds. Unsigned 32 bits: a
      // wrap of the clock does no harm.
      const XDWORD until = received ? static_cast<XDWORD>(received) : Clock();
      XDWORD elapsed = until - sendclock;
      if (!AddReply(source.Get(), DIOPING_PAYLOADSIZE, elapsed / 1000, ttl)) return false;
      DIOPING_XEVENT event(this, DIOPING_XEVENTTYPE_DOPING, DIOPING_XEVENT_FAMILY);
      if (mutex) mutex->Lock();
      event.SetPingReply(replys.Get(replys.GetSize() - 1));
      if (mutex) mutex->UnLock();
      PostEvent(&event);
      return true;
    }
    if (Clock() - start >= REPLYMICROSECONDS || stream->IsDisconnected()) return false;
    Sleep(POLLMILLISECONDS);
  }
}

bool DIOPING::CheckReply(XBUFFER& packet, const XSTRING& targetip, XDWORD crc, XDWORD& sendclock, XBYTE& ttl,
                         XSTRING& source) {
  const XDWORD size = packet.GetSize();
  if (size < IPHEADERMINIMUM + DIOPING_REQUESTSIZE) return false;
  const XBYTE* bytes = packet.Get();
  // An IPv4 header with options is longer than 20 bytes; the message starts behind it.
  if ((bytes[0] >> 4) != 4) return false;
  const XDWORD header = static_cast<XDWORD>(bytes[0] & 0x0F) * 4;
  if (header < IPHEADERMINIMUM || size < header + DIOPING_REQUESTSIZE) return false;

  const XBYTE* icmp = bytes + header;
  if (icmp[0] != ICMPECHOREPLY) return false;
  if (CRC32(icmp + OFFSETPAYLOAD, DIOPING_PAYLOADSIZE) != crc) return false;
  if (CalculateCheckSum(icmp, DIOPING_REQUESTSIZE) != 0) return false;
  const XBYTE* from = bytes + IPOFFSETSOURCE;
  source.Format(u"%d.%d.%d.%d", from[0], from[1], from[2], from[3]);
  if (source.Compare(targetip) != 0) return false;
  if (GetLow32(icmp + OFFSETINSTANCEID) != instanceid) return false;

  sendclock = GetLow32(icmp + OFFSETSENDCLOCK);
  ttl = bytes[IPOFFSETTTL];
  return true;
}

bool DIOPING::WasConnected() {
  if (!mutex) return false;
  mutex->Lock();
  bool any = !replys.IsEmpty();
  mutex->UnLock();
  return any;
}

XDWORD DIOPING::CalculateMeanTime() {
  if (!mutex) return 0;
  mutex->Lock();
  XQWORD sum = 0;
  XDWORD n = replys.GetSize();
  for (XDWORD c = 0; c < n; c++) {
    DIOPINGREPLY* reply = replys.GetUnchecked(c);
    if (reply) sum += reply->GetTimeElapsed();
  }
  mutex->UnLock();
  return n ? static_cast<XDWORD>(sum / n) : 0;
}

bool DIOPING::DeleteAllReplys() {
  if (!mutex) return false;
  mutex->Lock();
  bool deleted = replys.DeleteContents();
  if (deleted) replys.DeleteAll();
  mutex->UnLock();
  return deleted;
}

bool DIOPING::AddReply(const XCHAR* from, XDWORD size, XDWORD elapsed, XBYTE ttl) {
  if (!mutex) return false;
  DIOPINGREPLY* reply = new (std::nothrow) DIOPINGREPLY();
  if (!reply) return false;
  if (from) reply->GetFromIP()->Set(from);
  reply->SetNBytes(size);
  reply->SetTimeElapsed(elapsed);
  reply->SetTTL(ttl);
  mutex->Lock();
  bool added = replys.Add(reply);
  mutex->UnLock();
  if (!added) delete reply;
  return added;
}

XWORD DIOPING::CalculateCheckSum(const XBYTE* bytes, XDWORD count) {
  if (!bytes) return 0xFFFF;  // the checksum of nothing
  XDWORD sum = 0;
  XDWORD c = 0;
  for (; c + 1 < count; c += 2) {
    XWORD word;
    std::memcpy(&word, bytes + c, sizeof(word));
    sum += word;
  }
  if (c < count) {
    const XBYTE last[2] = {bytes[c], 0};
    XWORD word;
    std::memcpy(&word, last, sizeof(word));
    sum += word;
  }
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<XWORD>(~sum & 0xFFFF);
}

void DIOPING::Clean() {
  timer = nullptr;
  ndroppedpackets = 0;
  instanceid = 0;
  target = nullptr;
  mutex = nullptr;
}
