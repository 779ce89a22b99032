// The trace-packet decoder against packets built by a small encoder, and its CRC.
#include "tracepacket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "diostream.h"
#include "tracepacketmemory.h"
#include "tracepacketwriter.h"
#include "xbuffer.h"
#include "xdatetime.h"
#include "xstring.h"

namespace {

typedef std::vector<XBYTE> BYTES;

// Packets come from the shared writer, whose CRC is worked out apart from the decoder's.
using tracepacketwriter::FIELDS;

BYTES Encode(const FIELDS& f, XDWORD size = 0) { return tracepacketwriter::Packet(f, size); }

BYTES Noise(size_t count, unsigned seed = 1) {
  std::mt19937 random(seed);
  BYTES out(count);
  for (XBYTE& b : out) {
    b = static_cast<XBYTE>(random());
    if (b == 0xAA) b = 0xAB;  // no magic number by chance
  }
  return out;
}

BYTES Join(std::initializer_list<BYTES> parts) {
  BYTES out;
  for (const BYTES& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

void Append(XBUFFER& buffer, const BYTES& bytes) {
  if (!bytes.empty()) {
    ASSERT_TRUE(buffer.Add(bytes.data(), static_cast<XDWORD>(bytes.size())));
  }
}

BYTES Content(XBUFFER& buffer) {
  BYTES out(buffer.GetSize());
  if (!out.empty()) {
    EXPECT_TRUE(buffer.Get(out.data(), static_cast<XDWORD>(out.size()), 0));
  }
  return out;
}

// One call's outputs, pre-set to values no packet here carries, so untouched outputs show.
struct DECODED {
  XDWORD publicip = 0x11111111;
  XDWORD localip = 0x22222222;
  XBYTE level = 0x33;
  XDWORD value = 0x44444444;
  XDATETIME datetime;
  XSTRING text;
  int result = -1;

  std::u16string Text() const { return std::u16string(text.Get(), text.GetSize()); }
  bool Untouched() const {
    return publicip == 0x11111111 && localip == 0x22222222 && level == 0x33 && value == 0x44444444 &&
           datetime.GetYear() == 0 && text.GetSize() == 0;
  }
};

DECODED Decode(XBUFFER& buffer) {
  DECODED d;
  d.result = DecodeTracePacket(&buffer, &d.publicip, &d.localip, &d.level, &d.value, &d.datetime, &d.text);
  return d;
}

void ExpectFields(const DECODED& d, const FIELDS& f) {
  EXPECT_EQ(d.result, TRACEPACKET_DECODED);
  EXPECT_EQ(d.publicip, f.publicip);
  EXPECT_EQ(d.localip, f.localip);
  EXPECT_EQ(d.level, f.level);
  EXPECT_EQ(d.value, f.value);
  const int got[7] = {d.datetime.GetYear(), d.datetime.GetMonth(), d.datetime.GetDay(), d.datetime.GetHours(),
                      d.datetime.GetMinutes(), d.datetime.GetSeconds(), d.datetime.GetMilliSeconds()};
  for (int i = 0; i < 7; i++) EXPECT_EQ(got[i], static_cast<int>(f.datetime[i])) << "date-time field " << i;
}

}  // namespace

TEST(TracePacketCRC, StandardCheckValueAndReferenceForm) {
  const XBYTE digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  for (XWORD check : {TracePacketCRC16(digits, 9), tracepacketwriter::CRC16(digits, 9)}) EXPECT_EQ(check, 0x29B1);
  EXPECT_EQ(TracePacketCRC16(digits, 0), 0xFFFF);
  BYTES data = Noise(300, 7);
  for (XDWORD n = 0; n <= data.size(); n++) {
    ASSERT_EQ(TracePacketCRC16(data.data(), n), tracepacketwriter::CRC16(data.data(), n)) << n;
  }
}

TEST(TracePacket, WorkedExampleByteForByte) {
  const BYTES example = {
      0xAA, 0xDE, 0xB0, 0x55, 0x00, 0x00, 0x00, 0x39, 0xCB, 0x00, 0x71, 0x07, 0xC0, 0xA8, 0x01, 0x14, 0x82,
      0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x07, 0xE8, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x11, 0x00,
      0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00, 0xFA, 0x00, 0x48,
      0x00, 0x69, 0x00, 0x00, 0xB2, 0x09,
  };
  ASSERT_EQ(example.size(), 57u);
  EXPECT_EQ(Encode(FIELDS()), example);  // the test encoder speaks the same format

  XBUFFER buffer;
  Append(buffer, example);
  DECODED d = Decode(buffer);
  ExpectFields(d, FIELDS());
  EXPECT_EQ(d.Text(), u"Hi");
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_EQ(Decode(buffer).result, TRACEPACKET_INCOMPLETE);
}

TEST(TracePacket, TextLengthFollowsTheSize) {
  FIELDS f;
  f.text = u"AB";
  // size -> text: n = (size - 51) / 2 units, the last of which is the terminator.
  const struct { XDWORD size; std::u16string text; } cases[] = {
      {51, u""}, {52, u""}, {53, u""}, {54, u""}, {55, u"A"}, {56, u"A"}, {57, u"AB"},
  };
  for (const auto& c : cases) {
    XBUFFER buffer;
    Append(buffer, Encode(f, c.size));
    DECODED d = Decode(buffer);
    ExpectFields(d, f);
    EXPECT_EQ(d.Text(), c.text) << "size " << c.size;
    EXPECT_EQ(buffer.GetSize(), 0u) << "size " << c.size;
  }
}

TEST(TracePacket, FieldsAreTakenAsTheyCome) {
  FIELDS f;
  f.publicip = 0xFFFFFFFF;
  f.localip = 0xFFFFFFFF;
  f.level = 0x7F;
  f.value = 0xDEADBEEF;
  const int odd[7] = {-1, 13, 0, 99, 61, -5, 1000};
  std::copy(odd, odd + 7, f.datetime);
  // Units are kept as they are (beyond ASCII, surrogates), except that a zero unit adds nothing.
  f.text = std::u16string(u"a\u20AC") + char16_t(0) + u"\U0001F600z";
  XBUFFER buffer;
  Append(buffer, Encode(f));
  DECODED d = Decode(buffer);
  ExpectFields(d, f);
  EXPECT_EQ(d.Text(), u"a\u20AC\U0001F600z");

  // A long text goes through whole.
  f.text.assign(486, u'x');
  for (size_t i = 0; i < f.text.size(); i++) f.text[i] = static_cast<char16_t>(u'A' + i % 26);
  Append(buffer, Encode(f));
  EXPECT_EQ(Encode(f).size(), 1025u);
  d = Decode(buffer);
  ExpectFields(d, f);
  EXPECT_EQ(d.Text(), f.text);
}

// What each arrival leaves in the buffer, and what the calls that follow give.
TEST(TracePacket, StreamCases) {
  FIELDS first, second;
  second.value = 8;
  second.text = u"second";
  const BYTES p1 = Encode(first), p2 = Encode(second);
  const BYTES magic = {0xAA, 0xDE, 0xB0, 0x55};

  struct STEP {
    BYTES arrival;                // appended before the call
    int result;                   // the call's result
    size_t left;                  // bytes in the buffer after it
    const FIELDS* fields = nullptr;
  };
  BYTES size10 = Join({magic, {0, 0, 0, 10}, Noise(52, 3)});
  BYTES size0 = Join({magic, {0, 0, 0, 0}, Noise(45, 4)});
  BYTES partial_magics = {0xAA, 0xDE, 0xB0, 0x54, 0xAA, 0xAA, 0xDE, 0x00, 0xAA};
  BYTES noise96 = Noise(96, 5);
  BYTES forged = Join({magic, {0, 0x0F, 0xFF, 0xC0}});  // claims 1,048,512 bytes
  BYTES cut = BYTES(p1.begin(), p1.begin() + 30);
  BYTES tail = BYTES(p2.begin() + 40, p2.end());
  BYTES early = BYTES(p2.begin(), p2.begin() + 40);
  const struct { const char* name; std::vector<STEP> steps; } cases[] = {
      {"three bytes of noise, then a packet", {{Join({Noise(3), p1}), 0, 0, &first}}},
      {"two packets back to back", {{Join({p1, p2}), 0, p2.size(), &first}, {{}, 0, 0, &second}, {{}, 1, 0}}},
      {"a packet in two arrivals",
       {{BYTES(p1.begin(), p1.end() - 1), 1, p1.size() - 1}, {BYTES(p1.end() - 1, p1.end()), 0, 0, &first}}},
      {"a split of the header", {{BYTES(p1.begin(), p1.begin() + 30), 1, 30}, {BYTES(p1.begin() + 30, p1.end()), 0, 0, &first}}},
      {"100 bytes of noise keep their last 4", {{Noise(100), 1, 4}}},
      {"50 bytes that start with a magic number", {{BYTES(p1.begin(), p1.begin() + 50), 1, 50}}},
      {"a size of 10 in 60 bytes loses only its magic number", {{size10, 2, 56}, {{}, 1, 4}}},
      {"a zero size steps past its magic number, then the next packet",
       {{Join({size0, p1}), 2, size0.size() - 4 + p1.size()}, {{}, 0, 0, &first}}},
      {"a size beyond the buffer waits", {{Join({magic, {0, 0, 1, 0}, Noise(100)}), 1, 108}}},
      {"an endless size waits", {{Join({magic, {0xFF, 0xFF, 0xFF, 0xFF}, Noise(100)}), 1, 108}}},
      {"a forged size is bad once a later packet checks",
       {{Join({forged, Noise(20, 6), p1, p2}), 2, 20 + p1.size() + p2.size() + 4},
        {{}, 0, p2.size(), &first},
        {{}, 0, 0, &second}}},
      {"a forged size waits while the packet behind it arrives",
       {{Join({forged, early}), 1, forged.size() + early.size()},
        {tail, 2, forged.size() - 4 + p2.size()},
        {{}, 0, 0, &second}}},
      {"a later packet with a wrong CRC leaves a forged size waiting",
       {{Join({forged, BYTES(p2.begin(), p2.end() - 1), {static_cast<XBYTE>(p2.back() ^ 1)}}), 1, forged.size() + p2.size()}}},
      {"a later magic number with too small a size is no packet",
       {{Join({forged, magic, {0, 0, 0, 50}, Noise(50, 8)}), 1, forged.size() + 58}}},
      {"a packet cut short costs no packet behind it",
       {{Join({cut, p2}), 2, cut.size() - 4 + p2.size()}, {{}, 0, 0, &second}}},
      {"a packet cut short in front of one still arriving",
       {{Join({cut, early}), 2, cut.size() - 4 + early.size()},
        {tail, 0, 0, &second}}},
      {"partial magic numbers are noise", {{Join({partial_magics, p1}), 0, 0, &first}}},
      {"a magic number in the last 4 bytes stays for the next arrival",
       {{Join({noise96, magic}), 1, 4}, {BYTES(p1.begin() + 4, p1.end()), 0, 0, &first}}},
      {"noise, then a magic number too short to be a packet yet",
       {{Join({Noise(60), BYTES(p1.begin(), p1.begin() + 20)}), 1, 20}, {BYTES(p1.begin() + 20, p1.end()), 0, 0, &first}}},
      {"a short buffer is not searched", {{Noise(50), 1, 50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XBUFFER buffer;
    for (size_t i = 0; i < c.steps.size(); i++) {
      const STEP& s = c.steps[i];
      SCOPED_TRACE("call " + std::to_string(i + 1));
      Append(buffer, s.arrival);
      DECODED d = Decode(buffer);
      EXPECT_EQ(d.result, s.result);
      EXPECT_EQ(buffer.GetSize(), s.left);
      if (s.fields) ExpectFields(d, *s.fields);
      else EXPECT_TRUE(d.Untouched());
    }
  }
}

TEST(TracePacket, KeptBytesAreTheTail) {
  const BYTES noise = Noise(100);
  XBUFFER buffer;
  Append(buffer, noise);
  EXPECT_EQ(Decode(buffer).result, TRACEPACKET_INCOMPLETE);
  EXPECT_EQ(Content(buffer), BYTES(noise.end() - 4, noise.end()));

  // After a bad size, only its magic number is gone and the rest is as it came.
  const BYTES size10 = Join({{0xAA, 0xDE, 0xB0, 0x55, 0, 0, 0, 10}, Noise(52, 9)});
  XBUFFER bad;
  Append(bad, size10);
  EXPECT_EQ(Decode(bad).result, TRACEPACKET_BAD);
  EXPECT_EQ(Content(bad), BYTES(size10.begin() + 4, size10.end()));
}

TEST(TracePacket, EveryFlippedBitBehindTheSizeIsBad) {
  FIELDS f;
  const BYTES good = Encode(f);
  for (size_t byte = 8; byte < good.size(); byte++) {
    for (int bit = 0; bit < 8; bit++) {
      BYTES damaged = good;
      damaged[byte] ^= static_cast<XBYTE>(1 << bit);
      XBUFFER buffer;
      Append(buffer, Join({damaged, good}));
      DECODED d = Decode(buffer);
      ASSERT_EQ(d.result, TRACEPACKET_BAD) << "byte " << byte << " bit " << bit;
      EXPECT_TRUE(d.Untouched());
      // Only the damaged packet's magic number is gone; the next call skips the rest of it.
      ASSERT_EQ(buffer.GetSize(), damaged.size() - 4 + good.size());
      ExpectFields(Decode(buffer), f);
      EXPECT_EQ(buffer.GetSize(), 0u);
    }
  }
}

// A flipped bit in the size field makes it too small, too large for the buffer, or cuts the
// CRC off its place: each time the packet is bad alone, and the one behind it decodes.
TEST(TracePacket, EveryFlippedBitInTheSizeCostsOnlyItsOwnPacket) {
  FIELDS f, next;
  next.text = u"next";
  const BYTES good = Encode(f);
  const BYTES after = Encode(next);
  for (size_t byte = 4; byte < 8; byte++) {
    for (int bit = 0; bit < 8; bit++) {
      SCOPED_TRACE("byte " + std::to_string(byte) + " bit " + std::to_string(bit));
      BYTES damaged = good;
      damaged[byte] ^= static_cast<XBYTE>(1 << bit);
      XBUFFER buffer;
      Append(buffer, Join({damaged, after}));
      EXPECT_EQ(Decode(buffer).result, TRACEPACKET_BAD);
      DECODED d = Decode(buffer);
      ExpectFields(d, next);
      EXPECT_EQ(d.Text(), u"next");
      EXPECT_EQ(buffer.GetSize(), 0u);
    }
  }
}

// A stream with nothing but its buffers, for the decoder's stream form.
class BUFFERSTREAM : public DIOSTREAM {
 public:
  DIOSTREAMCONFIG* GetConfig() override { return nullptr; }
  bool SetConfig(DIOSTREAMCONFIG*) override { return false; }
  bool Open() override { return false; }
  bool Close() override { return false; }
};

// On a stream's input buffer, which is purged before it could hold such a packet, a size of
// the purge limit or more is bad at once; any other buffer waits for it until a later packet
// checks. With a packet behind it, both lose only the forged header.
TEST(TracePacket, ASizeAStreamCanNeverCompleteIsBadAtOnce) {
  FIELDS f;
  const BYTES good = Encode(f);
  struct CASE {
    XDWORD size;
    int fromstream;  // result through the stream without a packet behind; a plain buffer waits
  };
  const CASE cases[] = {
      {TRACEPACKET_STREAMSIZELIMIT - 1, TRACEPACKET_INCOMPLETE},
      {TRACEPACKET_STREAMSIZELIMIT, TRACEPACKET_BAD},
      {0x7FFFFFFFu, TRACEPACKET_BAD},
      {0xFFFFFFFFu, TRACEPACKET_BAD},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.size);
    const BYTES forged = Join({{0xAA, 0xDE, 0xB0, 0x55, static_cast<XBYTE>(c.size >> 24), static_cast<XBYTE>(c.size >> 16),
                                static_cast<XBYTE>(c.size >> 8), static_cast<XBYTE>(c.size)},
                               Noise(60, 7)});
    BUFFERSTREAM stream;
    XBUFFER buffer;
    ASSERT_NE(stream.GetInXBuffer(), nullptr);
    Append(*stream.GetInXBuffer(), forged);
    Append(buffer, forged);
    auto fromstream = [&stream]() {
      DECODED d;
      d.result = DecodeTracePacketFromStream(&stream, &d.publicip, &d.localip, &d.level, &d.value, &d.datetime, &d.text);
      return d;
    };
    DECODED d = fromstream();
    EXPECT_EQ(d.result, c.fromstream);
    EXPECT_TRUE(d.Untouched());
    // Past the magic number only, or nothing.
    EXPECT_EQ(stream.GetInXBuffer()->GetSize(), forged.size() - (c.fromstream == TRACEPACKET_BAD ? 4 : 0));
    EXPECT_EQ(Decode(buffer).result, TRACEPACKET_INCOMPLETE);
    EXPECT_EQ(buffer.GetSize(), forged.size());

    // A packet arrives behind it: the header is bad (unless it was already), the packet decodes.
    Append(*stream.GetInXBuffer(), good);
    Append(buffer, good);
    if (c.fromstream != TRACEPACKET_BAD) {
      EXPECT_EQ(fromstream().result, TRACEPACKET_BAD);
    }
    ExpectFields(fromstream(), f);
    EXPECT_EQ(Decode(buffer).result, TRACEPACKET_BAD);
    ExpectFields(Decode(buffer), f);
  }
}

TEST(TracePacket, MissingDateTimeOrEmptyBuffer) {
  XBUFFER buffer;
  DECODED d;
  EXPECT_EQ(DecodeTracePacket(&buffer, &d.publicip, &d.localip, &d.level, &d.value, &d.datetime, &d.text), 1);
  Append(buffer, Encode(FIELDS()));
  EXPECT_EQ(DecodeTracePacket(&buffer, &d.publicip, &d.localip, &d.level, &d.value, nullptr, &d.text), 1);
  EXPECT_EQ(buffer.GetSize(), 57u);
  EXPECT_TRUE(d.Untouched());
  EXPECT_EQ(DecodeTracePacket(nullptr, &d.publicip, &d.localip, &d.level, &d.value, &d.datetime, &d.text), 1);
}

// The stream's worker appends in pieces of any size, with noise in between, while the reader
// decodes; a purge empties the buffer now and then. Every decoded packet must be one that was
// sent, whole, and nothing may be read outside the buffer.
TEST(TracePacket, DecodingWhileAnotherThreadAppendsAndPurges) {
  for (bool purge : {false, true}) {
    SCOPED_TRACE(purge ? "with purges" : "without purges");
    XBUFFER buffer(true);
    ASSERT_TRUE(buffer.SetLocked(true));  // the buffer has a mutex of its own
    buffer.SetLocked(false);
    const int packets = 3000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
      std::mt19937 random(11);
      BYTES stream;
      for (int i = 0; i < packets; i++) {
        FIELDS f;
        f.value = static_cast<XDWORD>(i);
        f.text = u"line " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
        BYTES p = Encode(f);
        stream.insert(stream.end(), p.begin(), p.end());
        if (i % 50 == 0) {
          BYTES n = Noise(random() % 40, static_cast<unsigned>(i));
          stream.insert(stream.end(), n.begin(), n.end());
        }
      }
      size_t at = 0;
      int round = 0;
      while (at < stream.size()) {
        size_t piece = 1 + random() % 200;
        if (piece > stream.size() - at) piece = stream.size() - at;
        EXPECT_TRUE(buffer.Add(stream.data() + at, static_cast<XDWORD>(piece)));
        at += piece;
        if (purge && ++round % 97 == 0) buffer.Empty();
        if (round % 16 == 0) std::this_thread::yield();
      }
      done = true;
    });

    std::vector<bool> seen(packets, false);
    int decoded = 0, bad = 0;
    auto drain = [&] {
      for (;;) {
        DECODED d = Decode(buffer);
        if (d.result == TRACEPACKET_INCOMPLETE) return;
        if (d.result == TRACEPACKET_BAD) {
          bad++;
          continue;
        }
        ASSERT_EQ(d.result, TRACEPACKET_DECODED);
        ASSERT_LT(d.value, static_cast<XDWORD>(packets));
        EXPECT_FALSE(seen[d.value]) << d.value;
        seen[d.value] = true;
        decoded++;
        EXPECT_EQ(d.Text(), u"line " + std::u16string(1, static_cast<char16_t>(u'a' + d.value % 26)));
        EXPECT_EQ(d.datetime.GetYear(), 2024);
      }
    };
    while (!done) drain();
    writer.join();
    drain();
    if (!purge) {
      EXPECT_EQ(decoded, packets);
      EXPECT_EQ(bad, 0);
    } else {
      EXPECT_GT(decoded, 0);
    }
  }
}

// A purge may come while the decoder searches a long run of noise, and new packets behind
// it: those were never searched and must all be decoded. Each round appends 512 KiB of noise,
// waits a moment (the decoder is searching it), purges as the monitor does, appends 20
// packets and waits until the decoder has left nothing of them.
TEST(TracePacket, PacketsAppendedAfterAPurgeDuringANoiseSearchAreAllDecoded) {
  XBUFFER buffer(true);
  const int ROUNDS = 200;
  const int PERROUND = 20;
  const BYTES noise = Noise(512 * 1024, 21);
  BYTES packets;
  for (int i = 0; i < PERROUND; i++) {
    FIELDS f;
    f.value = static_cast<XDWORD>(i);
    const BYTES p = Encode(f);
    packets.insert(packets.end(), p.begin(), p.end());
  }
  std::atomic<bool> done{false};
  std::atomic<int> decoded{0};
  std::thread reader([&] {
    while (!done) {
      DECODED d = Decode(buffer);
      if (d.result == TRACEPACKET_DECODED) decoded++;
    }
  });
  std::mt19937 random(5);
  for (int round = 0; round < ROUNDS; round++) {
    Append(buffer, noise);
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 200);
    while (std::chrono::steady_clock::now() < until) {
    }
    buffer.Delete(true);
    Append(buffer, packets);
    // Done with the round once no packet is left in the buffer and the one the decoder may
    // still be finishing is counted (or, if packets were lost, after 200 ms at most), so
    // that the next purge cannot take packets of this round.
    while (buffer.GetSize() >= TRACEPACKET_MINSIZE) std::this_thread::yield();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (decoded.load() < (round + 1) * PERROUND && std::chrono::steady_clock::now() < limit) {
      std::this_thread::yield();
    }
  }
  done = true;
  reader.join();
  EXPECT_EQ(decoded.load(), ROUNDS * PERROUND);
}

// A stream of packets with noise, forged sizes, damaged and cut packets between them, arriving
// in pieces of random sizes (a datagram, a serial read): every whole packet decodes, once, in
// order, whatever the pieces, and each bad header costs only itself.
TEST(TracePacket, PacketsArrivingInRandomPiecesDecodeWhole) {
  std::mt19937 random(3);
  BYTES stream;
  std::vector<XDWORD> sent;
  for (int i = 0; i < 400; i++) {
    FIELDS f;
    f.value = static_cast<XDWORD>(i);
    f.text = u"line " + std::u16string(1 + i % 40, static_cast<char16_t>(u'a' + i % 26));
    BYTES p = Encode(f);
    switch (random() % 8) {
      case 0: {  // a forged size in front of it
        const XDWORD size = 1000 + random() % 1000000;
        stream.insert(stream.end(), {0xAA, 0xDE, 0xB0, 0x55, static_cast<XBYTE>(size >> 24), static_cast<XBYTE>(size >> 16),
                                     static_cast<XBYTE>(size >> 8), static_cast<XBYTE>(size)});
        break;
      }
      case 1: {  // a packet cut short in front of it (a board reset)
        BYTES cut = Encode(FIELDS());
        stream.insert(stream.end(), cut.begin(), cut.begin() + 8 + random() % (cut.size() - 9));
        break;
      }
      case 2: {  // a damaged packet in front of it
        BYTES damaged = Encode(FIELDS());
        damaged[8 + random() % (damaged.size() - 8)] ^= 0x10;
        stream.insert(stream.end(), damaged.begin(), damaged.end());
        break;
      }
      case 3: {
        BYTES noise = Noise(random() % 100, static_cast<unsigned>(i));
        stream.insert(stream.end(), noise.begin(), noise.end());
        break;
      }
      default:
        break;
    }
    stream.insert(stream.end(), p.begin(), p.end());
    sent.push_back(f.value);
  }
  const struct { const char* name; size_t largest; } cases[] = {
      {"one byte at a time", 1}, {"up to 7 bytes", 7}, {"up to 200 bytes", 200}, {"up to 4000 bytes", 4000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XBUFFER buffer;
    std::vector<XDWORD> decoded;
    for (size_t at = 0; at < stream.size();) {
      const size_t piece = std::min<size_t>(1 + random() % c.largest, stream.size() - at);
      Append(buffer, BYTES(stream.begin() + at, stream.begin() + at + piece));
      at += piece;
      for (;;) {
        DECODED d = Decode(buffer);
        if (d.result == TRACEPACKET_INCOMPLETE) break;
        if (d.result == TRACEPACKET_DECODED) decoded.push_back(d.value);
      }
    }
    EXPECT_EQ(decoded, sent);
  }
}

// What the decoder learnt of a buffer goes when the buffer loses bytes by other hands (the
// purge, the discard at Run, a reopen): the bytes that follow are judged on their own.
TEST(TracePacket, WhatTheDecoderLearntGoesWithTheBytes) {
  FIELDS f, other;
  other.text = u"other";
  const BYTES p1 = Encode(f), p2 = Encode(other);
  const BYTES forged = {0xAA, 0xDE, 0xB0, 0x55, 0x00, 0x0F, 0x00, 0x00};
  const struct { const char* name; std::function<void(XBUFFER&)> lose; } cases[] = {
      {"Delete", [](XBUFFER& b) { b.Delete(); }},
      {"Empty", [](XBUFFER& b) { b.Empty(); }},
      {"Clear", [](XBUFFER& b) { b.Clear(1024 * 1024); }},
      {"Resize to 0", [](XBUFFER& b) { b.Resize(0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XBUFFER buffer;
    // A forged size with a packet behind it that has not all arrived: the decoder waits and
    // remembers where that packet begins.
    Append(buffer, Join({forged, BYTES(p1.begin(), p1.end() - 1)}));
    EXPECT_EQ(Decode(buffer).result, TRACEPACKET_INCOMPLETE);
    c.lose(buffer);
    // New bytes where the old ones were: a packet cut short in front of another.
    Append(buffer, Join({BYTES(p2.begin(), p2.begin() + 20), p2}));
    EXPECT_EQ(Decode(buffer).result, TRACEPACKET_BAD);
    DECODED d = Decode(buffer);
    ExpectFields(d, other);
    EXPECT_EQ(d.Text(), u"other");
    EXPECT_EQ(Decode(buffer).result, TRACEPACKET_INCOMPLETE);
  }

  // Bytes taken off the front by another reader only move what the decoder learnt.
  XBUFFER buffer;
  Append(buffer, Join({forged, forged, BYTES(p1.begin(), p1.end() - 1)}));
  EXPECT_EQ(Decode(buffer).result, TRACEPACKET_INCOMPLETE);
  EXPECT_EQ(buffer.Extract(nullptr, 0, 8), 8u);
  Append(buffer, BYTES(p1.end() - 1, p1.end()));
  EXPECT_EQ(Decode(buffer).result, TRACEPACKET_BAD);
  ExpectFields(Decode(buffer), f);
}

// Forged headers, one every 8 bytes, each claiming all the bytes up to the end of the headers
// (whole, with a wrong CRC) or beyond the buffer's end (never whole): each is bad alone, and
// the packet behind them decodes.
TEST(TracePacket, ForgedHeadersEveryEightBytesAreBadOneByOne) {
  FIELDS f;
  const BYTES good = Encode(f);
  const XDWORD total = 8192;
  const struct { const char* name; bool whole; } cases[] = {{"whole, wrong CRC", true}, {"beyond the end", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BYTES hostile;
    for (XDWORD at = 0; at < total; at += 8) {
      const XDWORD size = c.whole ? total + 2 - at : 0x000FFFFF - at;
      hostile.insert(hostile.end(), {0xAA, 0xDE, 0xB0, 0x55, static_cast<XBYTE>(size >> 24), static_cast<XBYTE>(size >> 16),
                                     static_cast<XBYTE>(size >> 8), static_cast<XBYTE>(size)});
    }
    // The two bytes every whole header takes for its CRC: a value none of their CRCs has.
    std::vector<bool> taken(65536, false);
    for (XDWORD at = 0; at < total; at += 8) taken[tracepacketwriter::CRC16(hostile.data() + at, total - at)] = true;
    XDWORD stored = 0;
    while (taken[stored]) stored++;
    hostile.push_back(static_cast<XBYTE>(stored >> 8));
    hostile.push_back(static_cast<XBYTE>(stored));

    XBUFFER buffer;
    Append(buffer, Join({hostile, good}));
    XDWORD bad = 0;
    DECODED d;
    while ((d = Decode(buffer)).result == TRACEPACKET_BAD) bad++;
    EXPECT_EQ(bad, total / 8);
    ExpectFields(d, f);
    EXPECT_EQ(buffer.GetSize(), 0u);
  }
}

// What the decoder remembers of a buffer follows the bytes the buffer holds. Whole packets one
// per append (as most senders send them, one or more to a datagram) leave the buffer empty after
// every call, and so must they leave the memory: millions of them cost no more than one.
TEST(TracePacketMemory, WholePacketsOnePerAppendLeaveNothingBehind) {
  FIELDS f;
  const BYTES packet = Encode(f);
  const size_t kBound = 4096;  // a few hundred bytes of bookkeeping, whatever was decoded
  // No lock: what is measured is the decoder's memory, which is the same for a locked buffer,
  // and millions of lock round trips would be most of the time (under Wine each is a call to
  // its server).
  XBUFFER buffer(false);
  size_t largest = 0;
  for (int i = 0; i < 4000000; i++) {
    ASSERT_TRUE(buffer.Add(packet.data(), static_cast<XDWORD>(packet.size())));
    DECODED d = Decode(buffer);
    ASSERT_EQ(d.result, TRACEPACKET_DECODED) << i;
    if (i % 1024 == 0) largest = std::max(largest, TracePacketMemorySize(&buffer));
  }
  largest = std::max(largest, TracePacketMemorySize(&buffer));
  EXPECT_GT(largest, 0u);  // the memory was there to be measured
  EXPECT_LE(largest, kBound);
  EXPECT_EQ(buffer.GetSize(), 0u);
}

// A buffer of nothing but magic numbers, each claiming more than the buffer holds (its size
// field is the next magic number), makes the decoder remember the most: a candidate for every
// 4 bytes. The memory stays within a few times the bytes held, while a packet behind them makes
// each header bad in turn, and it goes with them.
TEST(TracePacketMemory, MagicNumbersOnlyCostAFewTimesTheBytesHeld) {
  const XDWORD kMagics = 1u << 20;  // 4 MiB
  BYTES block;
  block.reserve(4 * kMagics);
  for (XDWORD i = 0; i < kMagics; i++) block.insert(block.end(), {0xAA, 0xDE, 0xB0, 0x55});
  XBUFFER buffer(false);  // no lock, as above: a million calls each take it
  Append(buffer, block);
  EXPECT_EQ(Decode(buffer).result, TRACEPACKET_INCOMPLETE);
  const size_t kRatio = 10;  // bytes of memory per byte held, at most
  size_t largest = TracePacketMemorySize(&buffer);
  EXPECT_LE(largest, kRatio * block.size());
  double ratio = static_cast<double>(largest) / block.size();

  FIELDS f;
  Append(buffer, Encode(f));
  XDWORD bad = 0;
  DECODED d;
  while ((d = Decode(buffer)).result == TRACEPACKET_BAD) {
    if (++bad % 1024 == 0) {
      const size_t memory = TracePacketMemorySize(&buffer);
      ASSERT_LE(memory, kRatio * buffer.GetSize() + 4096) << bad;
      if (buffer.GetSize() >= 65536) ratio = std::max(ratio, static_cast<double>(memory) / buffer.GetSize());
    }
  }
  EXPECT_EQ(bad, kMagics);
  ExpectFields(d, f);
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_LE(TracePacketMemorySize(&buffer), 4096u);
  RecordProperty("largest_ratio", std::to_string(ratio));
  std::printf("largest memory per byte held: %.2f\n", ratio);
}
