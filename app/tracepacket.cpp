// The trace-packet decoder: resynchronisation on the magic number, size rules, CRC, field order.
#include "tracepacket.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <new>
#include <queue>
#include <typeinfo>
#include <utility>
#include <vector>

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

/// The register after one more byte.
inline XWORD CRC16Step(XWORD crc, XBYTE b) {
  return static_cast<XWORD>((crc << 8) ^ kCRC16.entry[0][((crc >> 8) ^ b) & 0xFF]);
}

/// The register after eight more bytes.
inline XWORD CRC16Eight(XWORD crc, const XBYTE* p) {
  const auto& t = kCRC16.entry;
  return static_cast<XWORD>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
                            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
}

/// The register before the byte `b` that made it `crc`: the low bytes of the table's entries
/// are all different, so the entry, and with it the byte that chose it, follows from them.
inline XWORD CRC16Back(XWORD crc, XBYTE b) {
  struct INVERSE {
    XBYTE entry[256];
    constexpr INVERSE() : entry() {
      for (int t = 0; t < 256; t++) entry[kCRC16.entry[0][t] & 0xFF] = static_cast<XBYTE>(t);
    }
  };
  static constexpr INVERSE inverse;
  const XBYTE t = inverse.entry[crc & 0xFF];
  return static_cast<XWORD>(((t ^ b) << 8) | (((crc >> 8) ^ (kCRC16.entry[0][t] >> 8)) & 0xFF));
}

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

}  // namespace

XWORD TracePacketCRC16(const XBYTE* data, XDWORD size) {
  XWORD crc = 0xFFFF;
  XDWORD i = 0;
  for (; i + 8 <= size; i += 8) crc = CRC16Eight(crc, data + i);
  for (; i < size; i++) crc = CRC16Step(crc, data[i]);
  return crc;
}

namespace {

/// The register `crc` carried through `count` zero bytes: `crc` times x^(8 count) modulo the
/// polynomial. x^8 has the order 32767 modulo 0x11021, so the powers repeat with that period
/// and one table of them serves every count.
XWORD CRC16Advance(XWORD crc, XQWORD count) {
  struct POWERS {
    XWORD power[32767];
    XWORD reduce[16];  ///< t x^16 modulo the polynomial, for the 4 bits t shifted out at the top
    POWERS() {
      XWORD p = 1;
      for (XWORD& entry : power) {
        entry = p;
        p = CRC16Step(p, 0);
      }
      for (int t = 0; t < 16; t++) {
        XWORD r = static_cast<XWORD>(t << 12);
        for (int bit = 0; bit < 4; bit++) r = static_cast<XWORD>((r << 1) ^ ((r & 0x8000) ? 0x1021 : 0));
        reduce[t] = r;
      }
    }
  };
  static const POWERS powers;
  const XWORD p = powers.power[static_cast<XDWORD>(count % 32767)];
  // Carry-less product of crc and p modulo the polynomial, four bits of crc at a time: the 16
  // multiples of p, then Horner's rule from the top nibble down.
  XWORD multiple[16];
  multiple[0] = 0;
  multiple[1] = p;
  for (int j = 2; j < 16; j += 2) {
    multiple[j] = static_cast<XWORD>((multiple[j / 2] << 1) ^ ((multiple[j / 2] & 0x8000) ? 0x1021 : 0));
    multiple[j + 1] = static_cast<XWORD>(multiple[j] ^ p);
  }
  XWORD product = multiple[crc >> 12];
  for (int shift = 8; shift >= 0; shift -= 4)
    product = static_cast<XWORD>((product << 4) ^ powers.reduce[product >> 12] ^ multiple[(crc >> shift) & 0xF]);
  return product;
}

/// What the decoder keeps with a buffer between calls: every magic number found in it, and the
/// CRC register after every eighth of its bytes, from which the register at any position follows
/// in at most seven steps (forward, or back from the next one), and the CRC of any span from the
/// registers at its two ends (CRC-16 is linear). Each byte is searched and carried through the CRC once,
/// whatever the calls see; positions count every byte the buffer has held since the memory
/// began. The buffer drops the memory when it loses bytes other than off its front.
class TRACEPACKET_MEMORY final : public XBUFFER_ATTACHMENT {
 public:
  static constexpr XQWORD NONE = ~XQWORD(0);

  void FrontRemoved(XDWORD count) override { front += count; }
  XQWORD GetFront() const { return front; }

  /// The buffer's memory, brought up to the buffer's end; null when there is no room for it
  /// (the decoder then works without: it waits for a front packet however long it claims to be).
  /// The buffer holds `len` bytes; its lock is held (every buffer operation here is unlocked).
  static TRACEPACKET_MEMORY* Of(XBUFFER* buffer, XDWORD len) {
    XBUFFER_ATTACHMENT* attachment = buffer->GetAttachment();
    // Exactly this kind, checked without a dynamic cast (the class is final).
    auto* memory = attachment && typeid(*attachment) == typeid(TRACEPACKET_MEMORY)
                       ? static_cast<TRACEPACKET_MEMORY*>(attachment)
                       : nullptr;
    try {
      if (!memory) {
        memory = new TRACEPACKET_MEMORY();
        buffer->SetAttachment(memory);
      }
      memory->Scan(buffer, len);
      return memory;
    } catch (const std::bad_alloc&) {
      buffer->SetAttachment(nullptr);
      return nullptr;
    }
  }

  /// Where the first magic number at or behind the front lies, or NONE.
  XQWORD FirstMagic() {
    while (!magics.empty() && magics.front() < front) magics.pop_front();
    return magics.empty() ? NONE : magics.front();
  }

  /// The CRC (from 0xFFFF) of the bytes from `from` to `to`.
  XWORD SpanCRC(XBUFFER* buffer, XQWORD from, XQWORD to) const {
    return static_cast<XWORD>(Register(buffer, to) ^
                              CRC16Advance(static_cast<XWORD>(Register(buffer, from) ^ 0xFFFF), to - from));
  }

  /// Whether a magic number behind the one at `header` begins a complete packet (a size of at
  /// least the minimum, below `sizelimit` when that is not 0, all its bytes among the buffer's
  /// `len`) with a correct CRC. Candidates are judged once, when their bytes are all here; the
  /// first good one ends the search and stays known until the front passes it.
  bool HasLaterPacket(XBUFFER* buffer, XDWORD len, XQWORD header, XDWORD sizelimit) {
    try {
      while (!goods.empty() && goods.top() <= header) goods.pop();
      if (!goods.empty()) return true;
      const XQWORD end = front + len;
      while (!pending.empty() && pending.top().first <= end) {
        const XQWORD at = pending.top().second;
        const XQWORD size = pending.top().first - at;
        pending.pop();
        if (at > header && IsGood(buffer, at, size)) return Good(at);
      }
      while (!unjudged.empty()) {
        const XQWORD at = unjudged.front();
        if (at <= header) {
          unjudged.pop_front();
          continue;
        }
        XBYTE sizefield[4];
        if (at + 8 > end || !buffer->Get(sizefield, 4, static_cast<int>(at + 4 - front), false)) break;
        unjudged.pop_front();
        const XDWORD size = BigEndian32(sizefield);
        if (size < TRACEPACKET_MINSIZE || (sizelimit && size >= sizelimit)) continue;
        if (at + size > end) {
          pending.push({at + size, at});
          continue;
        }
        if (IsGood(buffer, at, size)) return Good(at);
      }
    } catch (const std::bad_alloc&) {
      // Without room to remember candidates the front waits, as without memory at all.
    }
    return false;
  }

 private:
  static constexpr XQWORD STRIDE = 8;

  /// The register after the bytes before `at` (from the front to the buffer's end).
  XWORD Register(XBUFFER* buffer, XQWORD at) const {
    XBYTE bytes[STRIDE];
    if (at >= scanned) {
      // Behind the last whole group: forward from its register.
      XWORD crc = registers.back();
      if (at > scanned && buffer->Get(bytes, static_cast<XDWORD>(at - scanned), static_cast<int>(scanned - front), false))
        for (XQWORD i = 0; i < at - scanned; i++) crc = CRC16Step(crc, bytes[i]);
      return crc;
    }
    // Back from the group's end: the bytes before `at` may be gone from the buffer already.
    const size_t next = static_cast<size_t>((at - first + STRIDE - 1) / STRIDE);
    XWORD crc = registers[next];
    const XQWORD end = first + next * STRIDE;
    if (end > at && buffer->Get(bytes, static_cast<XDWORD>(end - at), static_cast<int>(at - front), false))
      for (XQWORD i = end - at; i > 0; i--) crc = CRC16Back(crc, bytes[i - 1]);
    return crc;
  }

  bool IsGood(XBUFFER* buffer, XQWORD at, XQWORD size) {
    XBYTE stored[2];
    if (!buffer->Get(stored, 2, static_cast<int>(at + size - 2 - front), false)) return false;
    return SpanCRC(buffer, at, at + size - 2) == BigEndian16(stored);
  }

  bool Good(XQWORD at) {
    goods.push(at);
    return true;
  }

  /// Searches and carries through the CRC the bytes that arrived since the last call.
  void Scan(XBUFFER* buffer, XDWORD len) {
    const XQWORD end = front + len;
    if (registers.empty() || scanned < front) {
      // New, or bytes went off the front before they were seen: start at the front.
      registers.assign(1, 0xFFFF);
      first = scanned = searched = front;
    } else {
      const size_t gone = static_cast<size_t>((front - first) / STRIDE);
      if (gone >= 8192 && gone >= registers.size() / 2) {
        registers.erase(registers.begin(), registers.begin() + static_cast<std::ptrdiff_t>(gone));
        first += gone * STRIDE;
      }
    }
    if (searched < front) searched = front;

    constexpr XDWORD BLOCK = 16384;
    XBYTE block[BLOCK + STRIDE];
    XWORD crc = registers.back();
    XQWORD from = searched < scanned ? searched : scanned;
    while (end - from >= STRIDE || end - searched >= 4) {
      const XDWORD count = static_cast<XDWORD>(end - from < BLOCK + STRIDE ? end - from : BLOCK + STRIDE);
      if (!buffer->Get(block, count, static_cast<int>(from - front), false)) break;
      for (; scanned + STRIDE <= from + count; scanned += STRIDE) {
        crc = CRC16Eight(crc, block + (scanned - from));
        registers.push_back(crc);
      }
      if (from + count - searched >= 4) {
        const XBYTE* p = block + (searched - from);
        const XBYTE* stop = block + count - 3;  // each position tested has its 3 bytes after it
        while (p < stop && (p = static_cast<const XBYTE*>(std::memchr(p, 0xAA, static_cast<size_t>(stop - p))))) {
          if (IsMagic(p)) {
            magics.push_back(from + static_cast<XQWORD>(p - block));
            unjudged.push_back(magics.back());
          }
          p++;
        }
        searched = from + count - 3;
      }
      if (from + count >= end) break;
      from = searched < scanned ? searched : scanned;
    }
  }

  XQWORD front = 0;     ///< position of the buffer's first byte
  XQWORD first = 0;     ///< position whose register is registers[0]
  XQWORD scanned = 0;   ///< registers are known up to here, every STRIDE bytes from `first`
  XQWORD searched = 0;  ///< every position before this was tested for a magic number
  std::vector<XWORD> registers;  ///< the register after the bytes before first + i STRIDE
  std::deque<XQWORD> magics;     ///< magic numbers for resynchronisation
  std::deque<XQWORD> unjudged;   ///< magic numbers not yet judged as packets behind the front
  /// Candidates whose bytes had not all arrived: (where they end, where they begin).
  std::priority_queue<std::pair<XQWORD, XQWORD>, std::vector<std::pair<XQWORD, XQWORD>>, std::greater<>> pending;
  std::priority_queue<XQWORD, std::vector<XQWORD>, std::greater<>> goods;  ///< good candidates found
};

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
    const XBYTE* p = block;
    const XBYTE* stop = block + count - 3;  // each position tested has its 3 bytes after it
    while (p < stop && (p = static_cast<const XBYTE*>(std::memchr(p, 0xAA, static_cast<size_t>(stop - p))))) {
      if (IsMagic(p)) return from + static_cast<XDWORD>(p - block);
      p++;
    }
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
  auto removing = [buffer](XDWORD count, int result) {
    if (count) buffer->Extract(nullptr, 0, count, false);
    return result;
  };
  const XDWORD at = FindMagic(buffer, len, memory);
  if (at == len) return removing(len > 4 ? len - 4 : 0, TRACEPACKET_INCOMPLETE);
  XBYTE header[8];
  if (len - at < TRACEPACKET_MINSIZE || !buffer->Get(header, sizeof header, static_cast<int>(at), false))
    return removing(at, TRACEPACKET_INCOMPLETE);

  // A bad header loses only its magic number: the next call searches the bytes behind it.
  const XDWORD size = BigEndian32(header + 4);
  if (size < TRACEPACKET_MINSIZE || (sizelimit && size >= sizelimit)) return removing(at + 4, TRACEPACKET_BAD);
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
