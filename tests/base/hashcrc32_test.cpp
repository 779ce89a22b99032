// HASHCRC32: check values of the standard CRC-32, pieces, repeated reads, resets and result bytes.
#include "hashcrc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "xbuffer.h"

namespace {

const XBYTE* Bytes(const std::string& text) { return reinterpret_cast<const XBYTE*>(text.data()); }

XDWORD Crc(const std::string& text) {
  HASHCRC32 crc;
  crc.Do(Bytes(text), text.size());
  return crc.GetResultCRC32();
}

}  // namespace

// Values of the CRC-32 of ISO 3309 / zlib.
TEST(HashCrc32, KnownCheckValues) {
  struct {
    std::string text;
    XDWORD crc;
  } cases[] = {
      {"123456789", 0xCBF43926u},
      {"a", 0xE8B7BE43u},
      {"abc", 0x352441C2u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string("\0\0\0\0", 4), 0x2144DF1Cu},
      {std::string(1, '\xFF'), 0xFF000000u},
  };
  for (const auto& c : cases) EXPECT_EQ(Crc(c.text), c.crc) << c.text;

  // Every byte value once, and a long run, so every table entry takes part.
  std::string all;
  for (int i = 0; i < 256; i++) all += static_cast<char>(i);
  EXPECT_EQ(Crc(all), 0x29058C73u);
  std::string big(1 << 20, '\0');
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>((i * 7 + 3) % 256);
  EXPECT_EQ(Crc(big), 0x4A24D8FAu);
}

TEST(HashCrc32, NothingFedGivesTheEmptyValueAndDoOfNothingIsRefused) {
  HASHCRC32 crc;
  EXPECT_EQ(crc.GetType(), HASHTYPE_CRC32);
  EXPECT_EQ(crc.GetDefaultSize(), 4u);
  const XBYTE data[] = {0x31};
  EXPECT_FALSE(crc.Do(data, 0));
  EXPECT_FALSE(crc.Do(nullptr, 5));
  EXPECT_EQ(crc.GetResultCRC32(), 0u);  // all ones inverted
  XBUFFER empty(false);
  EXPECT_FALSE(crc.Do(empty));
  EXPECT_EQ(crc.GetResultCRC32(), 0u);
}

// Cut anywhere, the pieces give the value of the whole.
TEST(HashCrc32, PiecesGiveTheValueOfTheWhole) {
  const std::string text = "123456789";
  for (size_t cut = 1; cut < text.size(); cut++) {
    HASHCRC32 crc;
    EXPECT_TRUE(crc.Do(Bytes(text), cut));
    EXPECT_TRUE(crc.Do(Bytes(text) + cut, text.size() - cut));
    EXPECT_EQ(crc.GetResultCRC32(), 0xCBF43926u) << cut;
  }
  HASHCRC32 bytewise;
  for (char c : text) bytewise.Do(reinterpret_cast<const XBYTE*>(&c), 1);
  EXPECT_EQ(bytewise.GetResultCRC32(), 0xCBF43926u);
}

TEST(HashCrc32, ReadingLeavesTheComputationRunning) {
  HASHCRC32 crc;
  crc.Do(Bytes("1234"), 4);
  const XDWORD first = crc.GetResultCRC32();
  EXPECT_EQ(first, Crc("1234"));
  EXPECT_EQ(crc.GetResultCRC32(), first);
  XDWORD size = 0;
  crc.GetResult(size);
  EXPECT_EQ(crc.GetResultCRC32(), first);
  crc.Do(Bytes("56789"), 5);  // goes on from "1234"
  EXPECT_EQ(crc.GetResultCRC32(), 0xCBF43926u);
}

TEST(HashCrc32, ResetStartsAgain) {
  HASHCRC32 crc;
  crc.Do(Bytes("garbage"), 7);
  crc.GetResult();
  EXPECT_TRUE(crc.ResetResult());
  EXPECT_EQ(crc.GetResultCRC32(), 0u);  // nothing fed since the reset
  crc.Do(Bytes("123456789"), 9);
  EXPECT_EQ(crc.GetResultCRC32(), 0xCBF43926u);
  EXPECT_TRUE(crc.ResetResult());
  crc.Do(Bytes("123456789"), 9);
  EXPECT_EQ(crc.GetResultCRC32(), 0xCBF43926u);
}

// The result is one 32-bit value in the buffers' byte order: most significant byte first.
TEST(HashCrc32, ResultBytesAreTheValueMostSignificantFirst) {
  HASHCRC32 crc;
  crc.Do(Bytes("123456789"), 9);
  XDWORD size = 0;
  const XBYTE* bytes = crc.GetResult(size);
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(std::vector<XBYTE>(bytes, bytes + 4), (std::vector<XBYTE>{0xCB, 0xF4, 0x39, 0x26}));

  XBUFFER* result = crc.GetResult();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetSize(), 4u);  // emptied before each read, never appended to
  XDWORD value = 0;
  EXPECT_TRUE(result->Get(value, 0));
  EXPECT_EQ(value, 0xCBF43926u);
}

TEST(HashCrc32, HashesABuffersBytes) {
  XBUFFER data(false);
  EXPECT_TRUE(data.Add(Bytes("123456789"), 9));
  HASHCRC32 crc;
  EXPECT_TRUE(crc.Do(data));
  EXPECT_EQ(crc.GetResultCRC32(), 0xCBF43926u);
  EXPECT_EQ(data.GetSize(), 9u);  // the input is left as it was
}
