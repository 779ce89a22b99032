// The trace-packet decoder: resynchronisation on the magic number, size rules, CRC, field order.
#include "tracepacket.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "diostream.h"
#include "tracepacketmemory.h"
#include "xbuffer.h"
#include "xdatetime.h"
#include "xstring.h"

using tracepacket::BigEndian16;
using tracepacket::BigEndian32;

XDWORD TracePacketFindMagic(const XBYTE* data, XDWORD size) {
  if (size < 4) return size;
  const XBYTE* p = data;
  const XBYTE* stop = data + size - 3;  // each position tested has its 3 bytes after it
  while (p < stop && (p = static_cast<const XBYTE*>(std::memchr(p, 0xAA, static_cast<size_t>(stop - p))))) {
    if (p[1] == 0xDE && p[2] == 0xB0 && p[3] == 0x55) return static_cast<XDWORD>(p - data);
    p++;
  }
  return size;
}

namespace {

// Scratch room that lives on the stack for the usual sizes and on the heap beyond them.
template <class T, XDWORD LOCAL>
class TRACEPACKET_SCRATCH {
 public:
  explicit TRACEPACKET_SCRATCH(XDWORD count)
      : data_(count <= LOCAL ? local_ : static_cast<T*>(std::malloc(static_cast<size_t>(count) * sizeof(T)))) {}
  ~TRACEPACKET_SCRATCH() {
    if (data_ != local_) std::free(data_);
  }
  T* Get() { return data_; }
  TRACEPACKET_SCRATCH(const TRACEPACKET_SCRATCH&) = delete;
  TRACEPACKET_SCRATCH& operator=(const TRACEPACKET_SCRATCH&) = delete;

 private:
  T local_[LOCAL];
  T* data_;
};

/// Holds the buffer's lock for a whole call (none for a buffer without a mutex): what was read,
/// what the decoder remembers of the buffer and what it removes are then the same bytes,
/// whatever the stream's worker and the purge do before and after.
class TRACEPACKET_STEP {
 public:
  explicit TRACEPACKET_STEP(XBUFFER* buffer) : buffer_(buffer), locked_(buffer->SetLocked(true)) {}
  ~TRACEPACKET_STEP() {
    if (locked_) buffer_->SetLocked(false);
  }
  TRACEPACKET_STEP(const TRACEPACKET_STEP&) = delete;
  TRACEPACKET_STEP& operator=(const TRACEPACKET_STEP&) = delete;

 private:
  XBUFFER* buffer_;
  bool locked_;
};

/// Appends `count` big-endian units to `text`. A unit of 0 adds nothing, as XSTRING::Add of
/// the character 0 does; into an empty text (what callers pass) the units go in one append.
void AddText(XSTRING* text, const XBYTE* units, XDWORD count) {
  if (!count) return;
  TRACEPACKET_SCRATCH<XCHAR, 512> wide(text->GetSize() == 0 ? count + 1 : 0);
  XCHAR* out = wide.Get();
  if (text->GetSize() != 0 || !out) {
    for (XDWORD i = 0; i < count; i++) text->Add(static_cast<XCHAR>(BigEndian16(units + 2 * i)));
    return;
  }
  XDWORD n = 0;
  for (XDWORD i = 0; i < count; i++) {
    const XCHAR c = static_cast<XCHAR>(BigEndian16(units + 2 * i));
    if (c) out[n++] = c;
  }
  out[n] = 0;
  if (n) text->Add(out);
}

/// Where the first magic number of the buffer's `len` bytes lies, or `len` when there is none:
/// from the memory, or without one searched in blocks with memchr.
XDWORD FindMagic(XBUFFER* buffer, XDWORD len, TRACEPACKET_MEMORY* memory) {
  if (memory) {
    const XQWORD magic = memory->FirstMagic();
    return magic == TRACEPACKET_MEMORY::NONE ? len : static_cast<XDWORD>(magic - memory->GetFront());
  }
  constexpr XDWORD BLOCK = 16384;
  XBYTE block[BLOCK + 3];
  for (XDWORD from = 0; len - from >= 4; from += BLOCK) {
    const XDWORD count = len - from < BLOCK + 3 ? len - from : BLOCK + 3;
    if (!buffer->Get(block, count, static_cast<int>(from), false)) return len;
    const XDWORD found = TracePacketFindMagic(block, count);
    if (found < count) return from + found;
    if (count < BLOCK + 3) break;
  }
  return len;
}

/// The decoder; `sizelimit` (0: none) is the size from which a header counts as bad at once.
int Decode(XBUFFER* buffer, XDWORD sizelimit, XDWORD* publicip, XDWORD* localip, XBYTE* level, XDWORD* value,
           XDATETIME* datetime, XSTRING* text) {
  if (!datetime || !buffer) return TRACEPACKET_INCOMPLETE;

  // One hold of the lock for the whole call; the operations inside take it no more.
  TRACEPACKET_STEP step(buffer);
  const XDWORD len = buffer->GetSize(false);
  if (len < TRACEPACKET_MINSIZE) return TRACEPACKET_INCOMPLETE;
  TRACEPACKET_MEMORY* memory = TRACEPACKET_MEMORY::Of(buffer, len);
  // The call removes once, at its end: the noise before the first magic number, and with it
  // a bad header's magic number or a whole packet. Noise alone keeps its last 4 bytes (they
  // may start a magic number still arriving).
  auto removing = [buffer, len](XDWORD count, int result) {
    assert(count <= len);
    if (count) buffer->Extract(nullptr, 0, count, false);
    return result;
  };
  const XDWORD at = FindMagic(buffer, len, memory);
  assert(at <= len);
  if (at == len) return removing(len > 4 ? len - 4 : 0, TRACEPACKET_INCOMPLETE);
  XBYTE header[8];
  if (len - at < TRACEPACKET_MINSIZE || !buffer->Get(header, sizeof header, static_cast<int>(at), false))
    return removing(at, TRACEPACKET_INCOMPLETE);

  // A bad header loses only its magic number: the next call searches the bytes behind it.
  const XDWORD size = BigEndian32(header + 4);
  if (!TracePacketSizeFits(size, sizelimit)) return removing(at + 4, TRACEPACKET_BAD);
  if (size > len - at) {
    // A packet that claims more than the buffer holds is taken for a damaged or forged header
    // as soon as a later magic number begins a whole packet whose CRC checks: a cut packet or
    // a false size then costs only its own lines.
    if (memory && memory->HasLaterPacket(buffer, len, memory->GetFront() + at, sizelimit))
      return removing(at + 4, TRACEPACKET_BAD);
    return removing(at, TRACEPACKET_INCOMPLETE);
  }
  if (memory) {
    // The CRC from the registers first, so that a bad header costs no copy of what it claims.
    XBYTE stored[2];
    const XQWORD from = memory->GetFront() + at;
    if (!buffer->Get(stored, 2, static_cast<int>(at + size - 2), false) ||
        memory->SpanCRC(buffer, from, from + size - 2) != BigEndian16(stored))
      return removing(at + 4, TRACEPACKET_BAD);
  }
  TRACEPACKET_SCRATCH<XBYTE, 2048> scratch(size);
  XBYTE* packet = scratch.Get();
  // Without room to decode it, a packet whose CRC checked goes whole, an unchecked one only with
  // its magic number.
  if (!packet || !buffer->Get(packet, size, static_cast<int>(at), false))
    return removing(memory ? at + size : at + 4, TRACEPACKET_BAD);
  if (!memory && TracePacketCRC16(packet, size - 2) != BigEndian16(packet + size - 2))
    return removing(at + 4, TRACEPACKET_BAD);
  assert(at + size <= len);
  removing(at + size, TRACEPACKET_DECODED);

  if (publicip) *publicip = BigEndian32(packet + 8);
  if (localip) *localip = BigEndian32(packet + 12);
  if (level) *level = packet[16];
  if (value) *value = BigEndian32(packet + 17);
  datetime->SetYear(static_cast<int>(BigEndian32(packet + 21)));
  datetime->SetMonth(static_cast<int>(BigEndian32(packet + 25)));
  datetime->SetDay(static_cast<int>(BigEndian32(packet + 29)));
  datetime->SetHours(static_cast<int>(BigEndian32(packet + 33)));
  datetime->SetMinutes(static_cast<int>(BigEndian32(packet + 37)));
  datetime->SetSeconds(static_cast<int>(BigEndian32(packet + 41)));
  datetime->SetMilliSeconds(static_cast<int>(BigEndian32(packet + 45)));

  // n whole units follow the header; the last is the terminator and is not part of the text.
  const XDWORD n = (size - TRACEPACKET_MINSIZE) / 2;
  if (text && n >= 2) AddText(text, packet + TRACEPACKET_TEXTOFFSET, n - 1);
  return TRACEPACKET_DECODED;
}

}  // namespace

int DecodeTracePacket(XBUFFER* buffer, XDWORD* publicip, XDWORD* localip, XBYTE* level, XDWORD* value,
                      XDATETIME* datetime, XSTRING* text) {
  return Decode(buffer, 0, publicip, localip, level, value, datetime, text);
}

int DecodeTracePacketFromStream(DIOSTREAM* stream, XDWORD* publicip, XDWORD* localip, XBYTE* level, XDWORD* value,
                                XDATETIME* datetime, XSTRING* text) {
  if (!stream || !datetime) return TRACEPACKET_INCOMPLETE;
  return Decode(stream->GetInXBuffer(), TRACEPACKET_STREAMSIZELIMIT, publicip, localip, level, value, datetime, text);
}
