// What the trace-packet decoder keeps with a buffer between calls, and the size it takes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "xbase.h"
#include "xbuffer.h"

/// The bytes the decoder's memory of `buffer` takes (0 while it has none). It follows what the
/// buffer holds: about 8 bytes for each byte held at the most (a buffer of nothing but magic
/// numbers, each claiming more than the buffer holds), and a few hundred bytes for a buffer
/// that the decoder empties, however many packets went through it.
size_t TracePacketMemorySize(XBUFFER* buffer);

namespace tracepacket {

// Packets travel big-endian whatever the hardware.
inline XDWORD BigEndian32(const XBYTE* p) {
  return (static_cast<XDWORD>(p[0]) << 24) | (static_cast<XDWORD>(p[1]) << 16) | (static_cast<XDWORD>(p[2]) << 8) | p[3];
}

inline XWORD BigEndian16(const XBYTE* p) { return static_cast<XWORD>((p[0] << 8) | p[1]); }

/// A queue in one ring of storage that grows by a quarter when full and shrinks to a quarter
/// more than it holds once it holds less than two thirds, so that the storage stays within one
/// and a half times what it holds and each resize is paid for by the pushes or pops since the
/// last. Growth throws std::bad_alloc; a shrink without room keeps the storage it has.
template <class T>
class RING {
 public:
  size_t GetCount() const { return count; }
  bool IsEmpty() const { return count == 0; }
  /// The `i`-th element from the front.
  T& operator[](size_t i) { return data[Slot(i)]; }
  const T& operator[](size_t i) const { return data[Slot(i)]; }
  T& Front() { return data[head]; }
  const T& Back() const { return data[Slot(count - 1)]; }
  void PushBack(const T& value) {
    if (count == capacity) Reshape(Roomy(capacity));
    data[Slot(count++)] = value;
  }
  /// Room for `more` elements behind those held, in one growth.
  void Reserve(size_t more) {
    if (count + more > capacity) Reshape(Roomy(count + more));
  }
  /// Drops the first `n` elements (at most all).
  void PopFront(size_t n = 1) {
    if (n > count) n = count;
    if (!n) return;
    head = Slot(n);
    count -= n;
    if (capacity > MINIMUM && 3 * count < 2 * capacity) {
      try {
        Reshape(Roomy(count));
      } catch (const std::bad_alloc&) {
      }
    }
  }
  /// Empties the queue; the smallest storage stays for what comes next.
  void Clear() {
    head = count = 0;
    if (capacity > MINIMUM) {
      data.reset();
      capacity = 0;
    }
  }
  size_t GetBytes() const { return capacity * sizeof(T); }

 private:
  static constexpr size_t MINIMUM = 16;
  static size_t Roomy(size_t size) { return size < MINIMUM ? MINIMUM : size + size / 4; }
  size_t Slot(size_t i) const { return head + i < capacity ? head + i : head + i - capacity; }
  // The storage moves only when it resizes; the elements are copied in at most two runs.
  void Reshape(size_t size) {
    std::unique_ptr<T[]> storage(new T[size]);
    const size_t run = count < capacity - head ? count : capacity - head;
    std::copy(data.get() + head, data.get() + head + run, storage.get());
    std::copy(data.get(), data.get() + (count - run), storage.get() + run);
    data = std::move(storage);
    capacity = size;
    head = 0;
  }
  std::unique_ptr<T[]> data;
  size_t capacity = 0;
  size_t head = 0;
  size_t count = 0;
};

}  // namespace tracepacket

/// What the decoder keeps with a buffer between calls: every magic number found in it, the
/// candidates for a later packet behind a header that waits, and the CRC register after every
/// eighth of its bytes, from which the register at any position follows in at most seven steps
/// (forward, or back from the next one), and the CRC of any span from the registers at its two
/// ends (CRC-16 is linear). Each byte is searched and carried through the CRC once, whatever the
/// calls see; positions count every byte the buffer has held since the memory began. What lies
/// before the buffer's front goes with every removal there, so the memory is of the bytes held
/// (TracePacketMemorySize). The buffer drops the memory when it loses bytes other than off its
/// front.
class TRACEPACKET_MEMORY final : public XBUFFER_ATTACHMENT {
 public:
  static constexpr XQWORD NONE = ~XQWORD(0);

  /// Whatever the front passed goes at once.
  void FrontRemoved(XDWORD count) override;
  XQWORD GetFront() const { return front; }
  /// The bytes this memory takes.
  size_t GetBytes() const;

  /// The buffer's memory, brought up to the buffer's end; null when there is no room for it
  /// (the decoder then works without: it waits for a front packet however long it claims to be).
  /// The buffer holds `len` bytes; its lock is held (every buffer operation here is unlocked).
  static TRACEPACKET_MEMORY* Of(XBUFFER* buffer, XDWORD len);

  /// Where the first magic number at or behind the front lies, or NONE.
  XQWORD FirstMagic() const { return magics.IsEmpty() ? NONE : Position(magics[0]); }

  /// The CRC (from 0xFFFF) of the bytes from `from` to `to`.
  XWORD SpanCRC(XBUFFER* buffer, XQWORD from, XQWORD to) const;

  /// Whether a magic number behind the one at `header` begins a complete packet (a size that
  /// fits `sizelimit`, all its bytes among the buffer's `len`) with a correct CRC. Candidates are
  /// judged once, when their bytes are all here; the first good one ends the search and stays
  /// known until the front passes it.
  bool HasLaterPacket(XBUFFER* buffer, XDWORD len, XQWORD header, XDWORD sizelimit);

 private:
  static constexpr XQWORD STRIDE = 8;
  /// Marks a magic number whose candidate waits in `pending` (positions never reach this bit).
  static constexpr XQWORD WAITING = XQWORD(1) << 63;
  static XQWORD Position(XQWORD magic) { return magic & ~WAITING; }

  /// The register after the bytes before `at` (from the front to the buffer's end).
  XWORD Register(XBUFFER* buffer, XQWORD at) const;
  bool IsGood(XBUFFER* buffer, XQWORD at, XQWORD size) const;
  /// Drops what lies before the front.
  void Trim();
  /// Searches and carries through the CRC the bytes that arrived since the last call.
  void Scan(XBUFFER* buffer, XDWORD len);
  /// The index of the first magic number at or behind `at`.
  size_t MagicIndex(XQWORD at) const;
  /// Checks what the memory relies on (Debug builds).
  void CheckInvariants(XDWORD len) const;

  XQWORD front = 0;     ///< position of the buffer's first byte
  XQWORD first = 0;     ///< position whose register is registers[0]
  XQWORD scanned = 0;   ///< registers are known up to here, every STRIDE bytes from `first`
  XQWORD searched = 0;  ///< every position before this was tested for a magic number
  XQWORD judged = 0;    ///< every magic number before this was judged as a later candidate
  XQWORD good = NONE;   ///< a good candidate found, until the front passes it
  tracepacket::RING<XWORD> registers;  ///< the register after the bytes before first + i STRIDE
  tracepacket::RING<XQWORD> magics;    ///< magic numbers from the front on, in order
  /// A candidate whose bytes had not all arrived, in 12 bytes.
  struct CANDIDATE {
    XDWORD atlow, athigh, size;
    XQWORD Begin() const { return (static_cast<XQWORD>(athigh) << 32) | atlow; }
    XQWORD End() const { return Begin() + size; }
    bool operator>(const CANDIDATE& other) const { return End() > other.End(); }
  };
  /// The candidates waiting for their bytes, as a heap with the nearest end on top; `waiting` of
  /// them begin at or behind the front, the others were passed and go when they come to the top
  /// or when they are too many.
  std::vector<CANDIDATE> pending;
  size_t waiting = 0;
};
