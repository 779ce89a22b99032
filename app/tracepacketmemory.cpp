// What the trace-packet decoder keeps with a buffer: magic numbers, later candidates, CRC registers.
#include "tracepacketmemory.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <new>
#include <typeinfo>

#include "tracepacket.h"
#include "tracepacketcrc.h"

using tracepacket::BigEndian16;
using tracepacket::BigEndian32;

namespace {

/// The memory attached to `buffer`, if it is the decoder's (exactly this kind, checked without
/// a dynamic cast: the class is final).
TRACEPACKET_MEMORY* AttachedMemory(XBUFFER* buffer) {
  XBUFFER_ATTACHMENT* attachment = buffer->GetAttachment();
  return attachment && typeid(*attachment) == typeid(TRACEPACKET_MEMORY) ? static_cast<TRACEPACKET_MEMORY*>(attachment)
                                                                          : nullptr;
}

}  // namespace

size_t TracePacketMemorySize(XBUFFER* buffer) {
  if (!buffer) return 0;
  const bool locked = buffer->SetLocked(true);
  const TRACEPACKET_MEMORY* memory = AttachedMemory(buffer);
  const size_t bytes = memory ? memory->GetBytes() : 0;
  if (locked) buffer->SetLocked(false);
  return bytes;
}

void TRACEPACKET_MEMORY::FrontRemoved(XDWORD count) {
  front += count;
  Trim();
}

size_t TRACEPACKET_MEMORY::GetBytes() const {
  return sizeof(*this) + registers.GetBytes() + magics.GetBytes() + pending.capacity() * sizeof(pending[0]);
}

TRACEPACKET_MEMORY* TRACEPACKET_MEMORY::Of(XBUFFER* buffer, XDWORD len) {
  TRACEPACKET_MEMORY* memory = AttachedMemory(buffer);
  try {
    if (!memory) {
      memory = new TRACEPACKET_MEMORY();
      buffer->SetAttachment(memory);
    }
    memory->Scan(buffer, len);
    memory->CheckInvariants(len);
    return memory;
  } catch (const std::bad_alloc&) {
    buffer->SetAttachment(nullptr);
    return nullptr;
  }
}

XWORD TRACEPACKET_MEMORY::SpanCRC(XBUFFER* buffer, XQWORD from, XQWORD to) const {
  assert(front <= from && from <= to);
  return static_cast<XWORD>(Register(buffer, to) ^
                            tracepacketcrc::Advance(static_cast<XWORD>(Register(buffer, from) ^ 0xFFFF), to - from));
}

size_t TRACEPACKET_MEMORY::MagicIndex(XQWORD at) const {
  size_t low = 0, high = magics.GetCount();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (Position(magics[middle]) < at)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

bool TRACEPACKET_MEMORY::HasLaterPacket(XBUFFER* buffer, XDWORD len, XQWORD header, XDWORD sizelimit) {
  assert(header >= front && header < front + len);
  const XQWORD end = front + len;
  try {
    if (good != NONE && good <= header) good = NONE;
    if (good != NONE) return true;
    const auto nearest = std::greater<>();
    while (!pending.empty() && pending.front().End() <= end) {
      std::pop_heap(pending.begin(), pending.end(), nearest);
      const XQWORD stop = pending.back().End();
      const XQWORD at = pending.back().Begin();
      pending.pop_back();
      if (at < front) continue;  // passed by the front: only its entry was left
      const size_t index = MagicIndex(at);
      assert(index < magics.GetCount() && magics[index] == (at | WAITING));
      magics[index] &= ~WAITING;
      waiting--;
      if (at > header && IsGood(buffer, at, stop - at)) {
        good = at;
        return true;
      }
    }
    if (judged <= header) judged = header + 1;
    for (size_t i = MagicIndex(judged); i < magics.GetCount(); i++) {
      const XQWORD at = Position(magics[i]);
      XBYTE sizefield[4];
      if (at + 8 > end || !buffer->Get(sizefield, 4, static_cast<int>(at + 4 - front), false)) break;
      const XDWORD size = BigEndian32(sizefield);
      if (TracePacketSizeFits(size, sizelimit)) {
        if (at + size > end) {
          // The heap's storage grows by a quarter, as the magic numbers' does.
          if (pending.size() == pending.capacity()) pending.reserve(pending.size() + pending.size() / 4 + 16);
          pending.push_back({static_cast<XDWORD>(at), static_cast<XDWORD>(at >> 32), size});
          std::push_heap(pending.begin(), pending.end(), nearest);
          magics[i] |= WAITING;
          waiting++;
        } else if (IsGood(buffer, at, size)) {
          judged = at + 1;
          good = at;
          return true;
        }
      }
      judged = at + 1;
    }
  } catch (const std::bad_alloc&) {
    // Without room to remember candidates the front waits, as without memory at all.
  }
  return false;
}

XWORD TRACEPACKET_MEMORY::Register(XBUFFER* buffer, XQWORD at) const {
  assert(at >= front && first <= front);
  XBYTE bytes[STRIDE];
  if (at >= scanned) {
    // Behind the last whole group: forward from its register.
    XWORD crc = registers.Back();
    if (at > scanned && buffer->Get(bytes, static_cast<XDWORD>(at - scanned), static_cast<int>(scanned - front), false))
      for (XQWORD i = 0; i < at - scanned; i++) crc = tracepacketcrc::Step(crc, bytes[i]);
    return crc;
  }
  // Back from the end of the group that holds `at`: the bytes before it may be gone already.
  const size_t next = static_cast<size_t>((at - first + STRIDE - 1) / STRIDE);
  assert(next < registers.GetCount());
  XWORD crc = registers[next];
  const XQWORD end = first + next * STRIDE;
  if (end > at && buffer->Get(bytes, static_cast<XDWORD>(end - at), static_cast<int>(at - front), false))
    for (XQWORD i = end - at; i > 0; i--) crc = tracepacketcrc::Back(crc, bytes[i - 1]);
  return crc;
}

bool TRACEPACKET_MEMORY::IsGood(XBUFFER* buffer, XQWORD at, XQWORD size) const {
  XBYTE stored[2];
  if (!buffer->Get(stored, 2, static_cast<int>(at + size - 2 - front), false)) return false;
  return SpanCRC(buffer, at, at + size - 2) == BigEndian16(stored);
}

void TRACEPACKET_MEMORY::Trim() {
  // The register at or before the front stays: spans from the front start from it.
  if (registers.GetCount() > 1 && first + STRIDE <= front) {
    XQWORD gone = (front - first) / STRIDE;
    if (gone > registers.GetCount() - 1) gone = registers.GetCount() - 1;
    registers.PopFront(static_cast<size_t>(gone));
    first += gone * STRIDE;
  }
  size_t passed = 0;
  for (; passed < magics.GetCount() && Position(magics[passed]) < front; passed++)
    if (magics[passed] & WAITING) waiting--;
  magics.PopFront(passed);
  if (good != NONE && good < front) good = NONE;
  if (judged < front) judged = front;
  if (searched < front) searched = front;
  // The entries of candidates the front passed leave the heap together once they are a ninth
  // of it, and the heap's storage follows what it holds (within one and a half times).
  if (pending.size() > waiting + waiting / 8 + 64 || 2 * pending.capacity() > 3 * pending.size() + 128) {
    const XQWORD passed = front;
    pending.erase(std::remove_if(pending.begin(), pending.end(), [passed](const CANDIDATE& c) { return c.Begin() < passed; }),
                  pending.end());
    std::make_heap(pending.begin(), pending.end(), std::greater<>());
    assert(pending.size() == waiting);
    try {
      if (2 * pending.capacity() > 3 * pending.size() + 128) pending.shrink_to_fit();
    } catch (const std::bad_alloc&) {
    }
  }
}

void TRACEPACKET_MEMORY::Scan(XBUFFER* buffer, XDWORD len) {
  const XQWORD end = front + len;
  if (registers.IsEmpty() || scanned < front) {
    // New, or bytes went off the front before they were carried through the CRC: the
    // registers start again at the front (the magic numbers found so far stay).
    registers.Clear();
    registers.PushBack(0xFFFF);
    first = scanned = front;
  }
  Trim();

  registers.Reserve(static_cast<size_t>((end - scanned) / STRIDE));
  constexpr XDWORD BLOCK = 16384;
  XBYTE block[BLOCK + STRIDE];
  XWORD crc = registers.Back();
  XQWORD from = searched < scanned ? searched : scanned;
  while (end - from >= STRIDE || end - searched >= 4) {
    const XDWORD count = static_cast<XDWORD>(end - from < BLOCK + STRIDE ? end - from : BLOCK + STRIDE);
    if (!buffer->Get(block, count, static_cast<int>(from - front), false)) break;
    for (; scanned + STRIDE <= from + count; scanned += STRIDE) {
      crc = tracepacketcrc::Eight(crc, block + (scanned - from));
      registers.PushBack(crc);
    }
    if (from + count >= searched + 4) {
      for (XDWORD i = static_cast<XDWORD>(searched - from);;) {
        const XDWORD found = TracePacketFindMagic(block + i, count - i);
        if (found == count - i) break;
        const XQWORD at = from + i + found;
        assert(magics.IsEmpty() || Position(magics.Back()) < at);
        magics.PushBack(at);
        i += found + 1;
      }
      searched = from + count - 3;  // each position tested has its 3 bytes after it
    }
    if (from + count >= end) break;
    from = searched < scanned ? searched : scanned;
  }
}

void TRACEPACKET_MEMORY::CheckInvariants([[maybe_unused]] XDWORD len) const {
#ifndef NDEBUG
  const XQWORD end = front + len;
  assert(!registers.IsEmpty());
  assert(first <= front && front <= scanned && scanned <= end);
  assert(scanned == first + (registers.GetCount() - 1) * STRIDE);
  assert(front <= searched && searched <= end);
  assert(front <= judged);
  assert(good == NONE || (front <= good && good < end));
  assert(waiting <= pending.size() && waiting <= magics.GetCount());
  // Candidates lie in the buffer, in order: the first and last here, each one when it is found.
  if (!magics.IsEmpty()) {
    assert(front <= Position(magics[0]) && Position(magics.Back()) + 4 <= end);
    assert(magics.GetCount() < 2 || Position(magics[0]) < Position(magics[1]));
  }
#endif
}
