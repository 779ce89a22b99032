// The trace-packet decoder: resynchronisation on the magic number, size rules, CRC, field order.
#include "tracepacket.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "diostream.h"
#include "xbuffer.h"
#include "xdatetime.h"
#include "xstring.h"

namespace {

// CRC tables for eight bytes at a time: entry[0][b] is the register after the byte b from a
// zero register, entry[k][b] the same followed by k zero bytes. The CRC is linear, so eight
// bytes (the register folded into the first two) give the XOR of eight lookups that do not
// wait on each other, instead of a chain of eight dependent steps.
struct CRC16TABLE {
  XWORD entry[8][256];
  constexpr CRC16TABLE() : entry() {
    for (int b = 0; b < 256; b++) {
      XWORD crc = static_cast<XWORD>(b << 8);
      for (int bit = 0; bit < 8; bit++) {
        crc = static_cast<XWORD>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
      }
      entry[0][b] = crc;
    }
    for (int k = 1; k < 8; k++) {
      for (int b = 0; b < 256; b++) {
        const XWORD previous = entry[k - 1][b];
        entry[k][b] = static_cast<XWORD>((previous << 8) ^ entry[0][previous >> 8]);
      }
    }
  }
};

constexpr CRC16TABLE kCRC16;

// Packets travel big-endian whatever the hardware.
inline XDWORD BigEndian32(const XBYTE* p) {
  return (static_cast<XDWORD>(p[0]) << 24) | (static_cast<XDWORD>(p[1]) << 16) | (static_cast<XDWORD>(p[2]) << 8) | p[3];
}

inline XWORD BigEndian16(const XBYTE* p) { return static_cast<XWORD>((p[0] << 8) | p[1]); }

inline bool IsMagic(const XBYTE* p) { return p[0] == 0xAA && p[1] == 0xDE && p[2] == 0xB0 && p[3] == 0x55; }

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

/// Holds the buffer's lock for one step (none for a buffer without a mutex): within it, what
/// was read and what is removed are the same bytes, whatever other threads do between steps.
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

/// Removes the noise at the front: every byte up to the first magic number, or all but the
/// last four bytes (they may start a magic number still arriving) when there is none. The
/// same as removing one byte at a time while position 0 holds no magic number, done in blocks
/// found with memchr: each block is read, searched and removed in one step, so a purge and
/// new packets between two steps are searched afresh and never removed unread. True when a
/// magic number is at the front afterwards.
bool RemoveNoise(XBUFFER* buffer) {
  constexpr XDWORD BLOCK = 16384;
  XBYTE block[BLOCK + 3];
  while (true) {
    TRACEPACKET_STEP step(buffer);
    const XDWORD len = buffer->GetSize();
    if (len < 5) return false;
    const XDWORD count = len < BLOCK + 3 ? len : BLOCK + 3;
    if (!buffer->Get(block, count, 0)) return false;
    const XDWORD end = (len - 4 < BLOCK) ? len - 4 : BLOCK;  // positions to test, each with its 3 bytes after
    const XBYTE* p = block;
    const XBYTE* stop = block + end;
    while (p < stop) {
      p = static_cast<const XBYTE*>(std::memchr(p, 0xAA, static_cast<size_t>(stop - p)));
      if (!p) break;
      if (IsMagic(p)) {
        buffer->Extract(nullptr, 0, static_cast<XDWORD>(p - block));
        return true;
      }
      p++;
    }
    buffer->Extract(nullptr, 0, end);
    if (end == len - 4) return false;
  }
}

/// Steps past the magic number of a bad header, if the front still holds that header.
void StepPastMagic(XBUFFER* buffer, const XBYTE* header) {
  TRACEPACKET_STEP step(buffer);
  XBYTE now[8];
  if (buffer->Get(now, sizeof now, 0) && std::memcmp(now, header, sizeof now) == 0) buffer->Extract(nullptr, 0, 4);
}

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

}  // namespace

XWORD TracePacketCRC16(const XBYTE* data, XDWORD size) {
  const auto& t = kCRC16.entry;
  XWORD crc = 0xFFFF;
  XDWORD i = 0;
  for (; i + 8 <= size; i += 8) {
    const XBYTE* p = data + i;
    crc = static_cast<XWORD>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]] ^
                             t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; i < size; i++) crc = static_cast<XWORD>((crc << 8) ^ t[0][((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

namespace {

/// The decoder; `sizelimit` (0: none) is the size from which a header counts as bad at once.
int Decode(XBUFFER* buffer, XDWORD sizelimit, XDWORD* publicip, XDWORD* localip, XBYTE* level, XDWORD* value,
           XDATETIME* datetime, XSTRING* text) {
  if (!datetime || !buffer) return TRACEPACKET_INCOMPLETE;

  // The buffer locks each operation on its own; another thread may append (or empty it)
  // between two of them. Every read below is checked, so that only ends the call early, and
  // every removal checks, in the same step, that it removes what was read.
  XDWORD len = buffer->GetSize();
  if (len < TRACEPACKET_MINSIZE) return TRACEPACKET_INCOMPLETE;

  XBYTE header[8];
  if (!buffer->Get(header, sizeof header, 0)) return TRACEPACKET_INCOMPLETE;
  if (!IsMagic(header)) {
    if (!RemoveNoise(buffer)) return TRACEPACKET_INCOMPLETE;
    len = buffer->GetSize();
    if (len < TRACEPACKET_MINSIZE) return TRACEPACKET_INCOMPLETE;
    if (!buffer->Get(header, sizeof header, 0) || !IsMagic(header)) return TRACEPACKET_INCOMPLETE;
  }

  const XDWORD size = BigEndian32(header + 4);
  if (size == 0 || (sizelimit && size >= sizelimit)) {
    // Step past the magic number, so that the next call looks for the next packet instead of
    // finding these same bytes again.
    StepPastMagic(buffer, header);
    return TRACEPACKET_BAD;
  }
  if (size > len) return TRACEPACKET_INCOMPLETE;

  // From here on the packet is consumed, whatever the outcome.
  TRACEPACKET_SCRATCH<XBYTE, 2048> scratch(size);
  XBYTE* packet = scratch.Get();
  {
    TRACEPACKET_STEP step(buffer);
    XBYTE now[8];
    // Emptied and refilled meanwhile: what is there now is for the next call.
    if (!buffer->Get(now, sizeof now, 0) || std::memcmp(now, header, sizeof now) != 0) return TRACEPACKET_INCOMPLETE;
    if (buffer->GetSize() < size) return TRACEPACKET_INCOMPLETE;
    if (!packet) {
      buffer->Extract(nullptr, 0, size);  // no room to check it: dropped as a bad packet
      return TRACEPACKET_BAD;
    }
    if (buffer->Extract(packet, 0, size) != size) return TRACEPACKET_BAD;
  }
  if (size < TRACEPACKET_MINSIZE) return TRACEPACKET_BAD;
  if (TracePacketCRC16(packet, size - 2) != BigEndian16(packet + size - 2)) return TRACEPACKET_BAD;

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
