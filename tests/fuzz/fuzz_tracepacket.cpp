// The trace-packet decoder held against a small model of its rule, call by call: the input is a
// script of arrivals (noise, whole packets, headers with chosen sizes, packets cut short, a piece
// repeated into a large buffer) and of what other hands do to the buffer (a purge, bytes taken
// off the front or out of the middle), decoded as the intake does after each step, on a plain
// buffer or on a stream's input buffer (with its size limit). Every call must give the model's
// result, remove the model's bytes from the front and nothing else, and fill every output as the
// model reads it from the packet, or leave all of them as they were.
#include <string>
#include <unordered_map>

#include "diostream.h"
#include "fuzzsupport.h"
#include "tracepacket.h"
#include "tracepacketwriter.h"
#include "xdatetime.h"
#include "xstring.h"

namespace {

const unsigned char kMagic[4] = {0xAA, 0xDE, 0xB0, 0x55};
/// The model's buffer stays below this, so that each input runs in milliseconds.
const size_t kLargest = 32 * 1024;
const std::string kMagicText(reinterpret_cast<const char*>(kMagic), 4);

uint32_t Be32(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8) | static_cast<uint8_t>(s[at + 3]);
}

uint16_t Be16(const std::string& s, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(s[at]) << 8) | static_cast<uint8_t>(s[at + 1]));
}

void Put32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
}

bool MagicAt(const std::string& s, size_t at) { return at + 4 <= s.size() && std::memcmp(s.data() + at, kMagic, 4) == 0; }

/// CRC-16/CCITT-FALSE from its definition, a byte at a time through a table of its own (the
/// shared writer's bitwise form is the reference for the table).
uint16_t ModelCRC(const std::string& s, size_t from, size_t count) {
  static const struct TABLE {
    uint16_t entry[256];
    TABLE() {
      for (int b = 0; b < 256; b++) {
        uint16_t crc = static_cast<uint16_t>(b << 8);
        for (int bit = 0; bit < 8; bit++) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        entry[b] = crc;
      }
    }
  } table;
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; i++)
    crc = static_cast<uint16_t>((crc << 8) ^ table.entry[((crc >> 8) ^ static_cast<uint8_t>(s[from + i])) & 0xFF]);
  return crc;
}

bool SizeFits(uint32_t size, uint32_t limit) { return size >= 51 && (limit == 0 || size < limit); }

/// The buffer as the model sees it: its bytes, how many went off its front since the start,
/// and the CRC verdicts on whole packets by where they begin (bytes only go off the front and
/// arrive at the end, so a verdict holds until bytes go some other way).
struct MODEL {
  std::string bytes;
  size_t base = 0;
  std::unordered_map<size_t, bool> verdicts;

  void Lost() { verdicts.clear(); }
  void FrontGone(size_t count) {
    bytes.erase(0, count);
    base += count;
  }
  bool CRCChecks(size_t at, uint32_t size) {
    const auto found = verdicts.find(base + at);
    if (found != verdicts.end()) return found->second;
    const bool checks = ModelCRC(bytes, at, size - 2) == Be16(bytes, at + size - 2);
    verdicts.emplace(base + at, checks);
    return checks;
  }
  /// A whole packet whose size fits and whose CRC checks at `at`.
  bool GoodPacketAt(size_t at, uint32_t limit) {
    if (!MagicAt(bytes, at) || at + 8 > bytes.size()) return false;
    const uint32_t size = Be32(bytes, at + 4);
    if (!SizeFits(size, limit) || size > bytes.size() - at) return false;
    return CRCChecks(at, size);
  }
};

/// The rule: what one call does to a buffer that holds `m.bytes`.
struct OUTCOME {
  int result;
  size_t removed;
  size_t packet;  ///< where the decoded packet begins
};

OUTCOME Rule(MODEL& m, uint32_t limit) {
  const std::string& b = m.bytes;
  const size_t len = b.size();
  if (len < 51) return {TRACEPACKET_INCOMPLETE, 0, 0};
  const size_t first = b.find(kMagicText);
  if (first == std::string::npos) return {TRACEPACKET_INCOMPLETE, len - 4, 0};  // noise keeps its last 4 bytes
  if (len - first < 51) return {TRACEPACKET_INCOMPLETE, first, 0};
  const uint32_t size = Be32(b, first + 4);
  if (!SizeFits(size, limit)) return {TRACEPACKET_BAD, first + 4, 0};
  if (size > len - first) {
    for (size_t q = b.find(kMagicText, first + 1); q != std::string::npos; q = b.find(kMagicText, q + 1))
      if (m.GoodPacketAt(q, limit)) return {TRACEPACKET_BAD, first + 4, 0};
    return {TRACEPACKET_INCOMPLETE, first, 0};
  }
  if (!m.CRCChecks(first, size)) return {TRACEPACKET_BAD, first + 4, 0};
  return {TRACEPACKET_DECODED, first + size, first};
}

/// Values no output holds unless a call writes it.
const XDWORD kUntouched32 = 0x5A5A5A5Au;
const XBYTE kUntouched8 = 0x5A;
const int kUntouchedField = -0x5A5A;

std::string Content(XBUFFER& buffer) {
  std::string s(buffer.GetSize(), '\0');
  if (!s.empty()) FUZZ_CHECK(buffer.Get(reinterpret_cast<XBYTE*>(s.data()), static_cast<XDWORD>(s.size()), 0));
  return s;
}

/// A stream with nothing but its buffers, for the decoder's stream form.
class BUFFERSTREAM : public DIOSTREAM {
 public:
  DIOSTREAMCONFIG* GetConfig() override { return nullptr; }
  bool SetConfig(DIOSTREAMCONFIG*) override { return false; }
  bool Open() override { return false; }
  bool Close() override { return false; }
};

/// One call, checked against the rule; the result.
int CheckedCall(XBUFFER& buffer, DIOSTREAM* stream, MODEL& m) {
  const std::string& model = m.bytes;
  const uint32_t limit = stream ? TRACEPACKET_STREAMSIZELIMIT : 0;
  XDWORD publicip = kUntouched32, localip = kUntouched32, value = kUntouched32;
  XBYTE level = kUntouched8;
  XDATETIME datetime;
  datetime.SetYear(kUntouchedField);
  datetime.SetMonth(kUntouchedField);
  datetime.SetDay(kUntouchedField);
  datetime.SetHours(kUntouchedField);
  datetime.SetMinutes(kUntouchedField);
  datetime.SetSeconds(kUntouchedField);
  datetime.SetMilliSeconds(kUntouchedField);
  XSTRING text;
  const int result = stream ? DecodeTracePacketFromStream(stream, &publicip, &localip, &level, &value, &datetime, &text)
                            : DecodeTracePacket(&buffer, &publicip, &localip, &level, &value, &datetime, &text);
  const OUTCOME expected = Rule(m, limit);
  FUZZ_CHECK(result == expected.result);
  const std::string after = Content(buffer);
  FUZZ_CHECK(after.size() + expected.removed == model.size());
  FUZZ_CHECK(model.compare(expected.removed, std::string::npos, after) == 0);

  const int fields[7] = {datetime.GetYear(),    datetime.GetMonth(),   datetime.GetDay(),
                         datetime.GetHours(),   datetime.GetMinutes(), datetime.GetSeconds(),
                         datetime.GetMilliSeconds()};
  if (result != TRACEPACKET_DECODED) {
    FUZZ_CHECK(publicip == kUntouched32 && localip == kUntouched32 && value == kUntouched32 && level == kUntouched8);
    for (int field : fields) FUZZ_CHECK(field == kUntouchedField);
    FUZZ_CHECK(text.GetSize() == 0);
  } else {
    const size_t p = expected.packet;
    FUZZ_CHECK(publicip == Be32(model, p + 8));
    FUZZ_CHECK(localip == Be32(model, p + 12));
    FUZZ_CHECK(level == static_cast<uint8_t>(model[p + 16]));
    FUZZ_CHECK(value == Be32(model, p + 17));
    for (int i = 0; i < 7; i++) FUZZ_CHECK(fields[i] == static_cast<int>(Be32(model, p + 21 + 4 * i)));
    // The units before the terminator, zero units adding nothing.
    std::u16string units;
    const uint32_t n = (Be32(model, p + 4) - 51) / 2;
    for (uint32_t i = 0; i + 1 < n; i++) {
      const char16_t c = static_cast<char16_t>(Be16(model, p + 49 + 2 * i));
      if (c) units.push_back(c);
    }
    FUZZ_CHECK(text.GetSize() == units.size());
    FUZZ_CHECK(units.empty() || std::memcmp(text.Get(), units.data(), units.size() * 2) == 0);
  }
  m.FrontGone(expected.removed);
  return result;
}

/// A packet of `size` bytes (at least 51) whose header fields and text area come from the input,
/// each byte mixed with its offset (so that no two fields are alike when the input runs out),
/// with a correct CRC.
std::string Packet(FUZZREADER& in, uint32_t size) {
  std::string p(reinterpret_cast<const char*>(kMagic), 4);
  Put32(p, size);
  for (uint32_t i = 8; i < size - 2; i++) p.push_back(static_cast<char>(in.Byte() ^ (i * 151 + 7)));
  const uint16_t crc = ModelCRC(p, 0, size - 2);
  p.push_back(static_cast<char>(crc >> 8));
  p.push_back(static_cast<char>(crc));
  return p;
}

/// The size of a header: as the input has it, about the stream's limit, too small, or about the
/// bytes the buffer holds.
uint32_t HeaderSize(FUZZREADER& in, size_t held) {
  switch (in.Byte() % 4) {
    case 0: return static_cast<uint32_t>(in.Byte()) << 24 | static_cast<uint32_t>(in.Byte()) << 16 | in.Word();
    case 1: return TRACEPACKET_STREAMSIZELIMIT - 1 + in.Byte() % 3;
    case 2: return in.Byte() % 60;
    default: return static_cast<uint32_t>(held + in.Word() % 512);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallKinds();
  FUZZREADER in(data, size);
  BUFFERSTREAM stream;
  const bool fromstream = in.Byte() & 1;
  XBUFFER plain(true);
  XBUFFER& buffer = fromstream ? *stream.GetInXBuffer() : plain;
  DIOSTREAM* decoding = fromstream ? &stream : nullptr;
  MODEL m;
  std::string& model = m.bytes;
  std::string last;  // the last piece appended, for a repeat
  auto append = [&](const std::string& piece) {
    if (piece.empty() || model.size() + piece.size() > kLargest) return;
    FUZZ_CHECK(buffer.Add(reinterpret_cast<const XBYTE*>(piece.data()), static_cast<XDWORD>(piece.size())));
    model += piece;
    last = piece;
  };
  while (in.Left()) {
    const uint8_t op = in.Byte();
    switch (op & 7) {
      case 0: {  // noise, or anything
        size_t taken = 0;
        const uint8_t* bytes = in.Bytes(in.Byte() % 96 + 1, taken);
        append(std::string(reinterpret_cast<const char*>(bytes), taken));
        break;
      }
      case 1: {  // a whole packet, maybe with one bit flipped
        std::string p = Packet(in, 51 + in.Byte() % 128);
        if (op & 0x40) p[in.Word() % p.size()] ^= static_cast<char>(1 << (in.Byte() % 8));
        append(p);
        break;
      }
      case 2: {  // a header, with what follows it to come
        std::string h(reinterpret_cast<const char*>(kMagic), 4);
        Put32(h, HeaderSize(in, model.size()));
        append(h);
        break;
      }
      case 3: {  // the last piece again, many times: a large buffer
        const std::string piece = last;
        for (int n = in.Byte() % 64 + 1; n > 0; n--) append(piece);
        break;
      }
      case 4: {  // a purge by other hands: the decoder's memory goes with the bytes
        switch (in.Byte() % 4) {
          case 0: buffer.Empty(); break;
          case 1: buffer.Delete(); break;
          case 2: buffer.Clear(in.Byte() * 16u); break;
          default: buffer.Resize(0); break;
        }
        model.clear();
        m.Lost();
        break;
      }
      case 5: {  // another reader takes bytes off the front
        const XDWORD count = in.Byte();
        const XDWORD gone = buffer.Extract(nullptr, 0, count);
        FUZZ_CHECK(gone == (count < model.size() ? count : model.size()));
        m.FrontGone(gone);
        break;
      }
      case 6: {  // bytes taken out of the middle
        if (model.empty()) break;
        const XDWORD at = static_cast<XDWORD>(in.Word() % model.size());
        const XDWORD gone = buffer.Extract(nullptr, at, in.Byte() + 1u);
        model.erase(at, gone);
        m.Lost();
        break;
      }
      default: {  // a packet cut short
        const std::string p = Packet(in, 51 + in.Byte() % 128);
        append(p.substr(0, in.Byte() % p.size()));
        break;
      }
    }
    FUZZ_CHECK(Content(buffer) == model);
    // As the intake does: again while the decoder makes progress (now and then not at once).
    if (!(op & 0x80))
      while (CheckedCall(buffer, decoding, m) != TRACEPACKET_INCOMPLETE) {
      }
  }
  while (CheckedCall(buffer, decoding, m) != TRACEPACKET_INCOMPLETE) {
  }
  // The table form of the CRC against the shared writer's bitwise one, on the raw input.
  FUZZ_CHECK(TracePacketCRC16(data, static_cast<XDWORD>(size)) == tracepacketwriter::CRC16(data, size));
  const std::string raw(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(ModelCRC(raw, 0, size) == tracepacketwriter::CRC16(data, size));
  return 0;
}
