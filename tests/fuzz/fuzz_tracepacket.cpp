// The trace-packet decoder on a byte stream that arrives in chunks of varying size. After each
// call the buffer must hold exactly what the call left of the bytes it was given (a suffix: the
// decoder removes only at the front, never more than it holds), and what it removed must be
// what the result says: noise without a magic number in it, plus for a decoded packet one whole
// packet whose size field names its length, whose CRC checks and whose fields are the outputs,
// or for a bad one the magic number of a header that is bad: too small a size, a whole packet
// whose CRC fails, or a size beyond the buffer with a later whole packet whose CRC checks. A
// front packet is left waiting only while no such later packet exists.
#include <string>

#include "fuzzsupport.h"
#include "tracepacket.h"
#include "tracepacketwriter.h"
#include "xdatetime.h"
#include "xstring.h"

namespace {

const unsigned char kMagic[4] = {0xAA, 0xDE, 0xB0, 0x55};

uint32_t Be32(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8) | static_cast<uint8_t>(s[at + 3]);
}

uint16_t Be16(const std::string& s, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(s[at]) << 8) | static_cast<uint8_t>(s[at + 1]));
}

bool MagicAt(const std::string& s, size_t at) { return at + 4 <= s.size() && std::memcmp(s.data() + at, kMagic, 4) == 0; }

/// The shared packet writer's own CRC, to hold the decoder's against.
uint16_t ReferenceCRC(const std::string& s, size_t from, size_t count) {
  return tracepacketwriter::CRC16(reinterpret_cast<const uint8_t*>(s.data()) + from, count);
}

/// A whole packet with a correct CRC at `at`.
bool GoodPacketAt(const std::string& s, size_t at) {
  if (!MagicAt(s, at) || at + 8 > s.size()) return false;
  const uint32_t size = Be32(s, at + 4);
  if (size < TRACEPACKET_MINSIZE || size > s.size() - at) return false;
  return ReferenceCRC(s, at, size - 2) == Be16(s, at + size - 2);
}

/// A good packet behind `at`.
bool GoodPacketBehind(const std::string& s, size_t at) {
  for (size_t q = at + 1; q + 8 <= s.size(); q++)
    if (GoodPacketAt(s, q)) return true;
  return false;
}

std::string Content(XBUFFER& buffer) {
  std::string s(buffer.GetSize(), '\0');
  if (!s.empty()) FUZZ_CHECK(buffer.Get(reinterpret_cast<XBYTE*>(s.data()), static_cast<XDWORD>(s.size()), 0));
  return s;
}

/// One call on a buffer that holds `before`; checks what it did and gives what is left.
std::string CheckedCall(XBUFFER& buffer, const std::string& before, int& result) {
  XDWORD publicip = 0, localip = 0, value = 0;
  XBYTE level = 0;
  XDATETIME datetime;
  XSTRING text;
  result = DecodeTracePacket(&buffer, &publicip, &localip, &level, &value, &datetime, &text);
  const std::string after = Content(buffer);

  FUZZ_CHECK(after.size() <= before.size());
  FUZZ_CHECK(before.compare(before.size() - after.size(), after.size(), after) == 0);
  const size_t removed = before.size() - after.size();

  size_t first = 0;  // the first magic number, where the decoder must resynchronise to
  while (first < before.size() && !MagicAt(before, first)) first++;

  if (result == TRACEPACKET_INCOMPLETE) {
    if (before.size() < TRACEPACKET_MINSIZE) FUZZ_CHECK(removed == 0);
    FUZZ_CHECK(removed <= first);  // only noise went
    FUZZ_CHECK(removed == 0 || after.size() == 4 || MagicAt(after, 0));
    if (before.size() >= TRACEPACKET_MINSIZE && before.size() - first >= TRACEPACKET_MINSIZE) {
      // A header at the front waits only for bytes it needs, and only while nothing behind it checks.
      const uint32_t size = Be32(before, first + 4);
      FUZZ_CHECK(size >= TRACEPACKET_MINSIZE && size > before.size() - first);
      FUZZ_CHECK(!GoodPacketBehind(before, first));
    }
    return after;
  }
  FUZZ_CHECK(result == TRACEPACKET_DECODED || result == TRACEPACKET_BAD);
  FUZZ_CHECK(before.size() >= TRACEPACKET_MINSIZE);
  FUZZ_CHECK(first + TRACEPACKET_MINSIZE <= before.size());
  const uint32_t size = Be32(before, first + 4);
  if (result == TRACEPACKET_BAD) {
    FUZZ_CHECK(removed == first + 4);  // the noise and the bad header's magic number
    if (size >= TRACEPACKET_MINSIZE && size <= before.size() - first)
      FUZZ_CHECK(!GoodPacketAt(before, first));  // whole: bad only for its CRC
    else if (size >= TRACEPACKET_MINSIZE)
      FUZZ_CHECK(GoodPacketBehind(before, first));  // not whole: bad for the packet behind it
    return after;
  }
  FUZZ_CHECK(removed == first + size);
  FUZZ_CHECK(size >= TRACEPACKET_MINSIZE);
  FUZZ_CHECK(ReferenceCRC(before, first, size - 2) == Be16(before, first + size - 2));
  FUZZ_CHECK(publicip == Be32(before, first + 8));
  FUZZ_CHECK(localip == Be32(before, first + 12));
  FUZZ_CHECK(level == static_cast<uint8_t>(before[first + 16]));
  FUZZ_CHECK(value == Be32(before, first + 17));
  FUZZ_CHECK(datetime.GetYear() == static_cast<int>(Be32(before, first + 21)));
  FUZZ_CHECK(datetime.GetMilliSeconds() == static_cast<int>(Be32(before, first + 45)));
  // The units before the terminator, zero units adding nothing.
  std::u16string expected;
  const uint32_t units = (size - TRACEPACKET_MINSIZE) / 2;
  for (uint32_t i = 0; i + 1 < units; i++) {
    const char16_t c = static_cast<char16_t>(Be16(before, first + TRACEPACKET_TEXTOFFSET + 2 * i));
    if (c) expected.push_back(c);
  }
  FUZZ_CHECK(text.GetSize() == expected.size());
  FUZZ_CHECK(expected.empty() || std::memcmp(text.Get(), expected.data(), expected.size() * 2) == 0);
  return after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallKinds();
  FUZZREADER in(data, size);
  // The first bytes give the sizes of the chunks, used in turn; the rest is the stream.
  uint8_t chunks[4];
  for (uint8_t& c : chunks) c = static_cast<uint8_t>(in.Byte() % 80 + 1);

  XBUFFER buffer(true);
  std::string model;
  for (int turn = 0; in.Left(); turn++) {
    size_t taken = 0;
    const uint8_t* chunk = in.Bytes(chunks[turn % 4], taken);
    FUZZ_CHECK(buffer.Add(chunk, static_cast<XDWORD>(taken)));
    model.append(reinterpret_cast<const char*>(chunk), taken);
    FUZZ_CHECK(Content(buffer) == model);
    // As the intake does: again while the decoder makes progress.
    for (int result = TRACEPACKET_DECODED; result != TRACEPACKET_INCOMPLETE;) {
      model = CheckedCall(buffer, model, result);
    }
  }
  // The table form of the CRC against the plain one, on the raw input.
  const std::string raw(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(TracePacketCRC16(data, static_cast<XDWORD>(size)) == ReferenceCRC(raw, 0, size));
  return 0;
}
