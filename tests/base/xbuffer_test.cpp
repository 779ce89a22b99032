// XBUFFER: storage rule, appends, positioned reads, extraction, byte order and locking.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <random>
#include <thread>
#include <vector>

#include "xbuffer.h"

namespace {

std::vector<XBYTE> Content(XBUFFER& b) {
  XBYTE* p = b.Get();
  return p ? std::vector<XBYTE>(p, p + b.GetSize()) : std::vector<XBYTE>();
}

void Fill(XBUFFER& b, std::initializer_list<int> bytes) {
  for (int v : bytes) ASSERT_TRUE(b.Add(static_cast<XBYTE>(v)));
}

/// Sets the byte-order switch for one test and puts the start-up value back.
class BYTEORDER {
 public:
  explicit BYTEORDER(bool little) { XBUFFER::SetHardwareUseLittleEndian(little); }
  ~BYTEORDER() { XBUFFER::SetHardwareUseLittleEndian(true); }
};

}  // namespace

TEST(XBuffer, NewBufferIsEmptyWithoutData) {
  XBUFFER b;
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Get(), nullptr);
  EXPECT_EQ(b.GetPosition(), 0);
  XBYTE byte = 1;
  EXPECT_FALSE(b.Get(&byte, 0, 0));  // no storage
  EXPECT_EQ(b.GetByte(0), 0);
  EXPECT_EQ(b.Extract(nullptr, 0, 1), 0u);
}

TEST(XBuffer, AddOfNothingFailsAndChangesNothing) {
  XBUFFER b;
  Fill(b, {1, 2});
  b.SetPosition(1);
  const XBYTE data[] = {7};
  EXPECT_FALSE(b.Add(nullptr, 3));
  EXPECT_FALSE(b.Add(data, 0));
  XBUFFER empty;
  EXPECT_FALSE(b.Add(empty));
  EXPECT_EQ(Content(b), (std::vector<XBYTE>{1, 2}));
  EXPECT_EQ(b.GetPosition(), 1);
}

TEST(XBuffer, EveryAppendResetsTheReadPosition) {
  XBUFFER b;
  Fill(b, {1, 2, 3, 4, 5, 6});
  b.SetPosition(5);
  ASSERT_TRUE(b.Add(static_cast<XBYTE>(7)));
  EXPECT_EQ(b.GetPosition(), 0);
  b.SetPosition(5);
  ASSERT_TRUE(b.Add(static_cast<XDWORD>(8)));
  EXPECT_EQ(b.GetPosition(), 0);
  XBUFFER other;
  Fill(other, {9});
  b.SetPosition(5);
  ASSERT_TRUE(b.Add(other));
  EXPECT_EQ(b.GetPosition(), 0);
  EXPECT_EQ(b.GetSize(), 12u);
}

TEST(XBuffer, AddOfItselfOrOfItsOwnBytes) {
  XBUFFER b;
  Fill(b, {1, 2, 3});
  ASSERT_TRUE(b.Add(b));  // the growth frees the storage the bytes come from
  EXPECT_EQ(Content(b), (std::vector<XBYTE>{1, 2, 3, 1, 2, 3}));
  ASSERT_TRUE(b.Add(b.Get() + 4, 2));
  EXPECT_EQ(Content(b), (std::vector<XBYTE>{1, 2, 3, 1, 2, 3, 2, 3}));
}

TEST(XBuffer, ExtractBeyondTheEndTakesWhatIsThereAndKeepsTheStorage) {
  XBUFFER b;
  Fill(b, {1, 2, 3, 4});
  XBYTE* storage = b.Get();
  EXPECT_EQ(b.Extract(nullptr, 0, 10), 4u);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.Get(), nullptr);
  ASSERT_TRUE(b.Resize(4));  // the storage is still there, and all zero
  EXPECT_EQ(b.Get(), storage);
  EXPECT_EQ(Content(b), (std::vector<XBYTE>{0, 0, 0, 0}));
}

TEST(XBuffer, ExtractPositionsAndCounts) {
  struct CASE {
    XDWORD position, count, removed;
    std::vector<XBYTE> rest;
  } cases[] = {
      {0, 2, 2, {3, 4, 5}},
      {1, 2, 2, {1, 4, 5}},
      {3, 5, 2, {1, 2, 3}},
      {4, 1, 1, {1, 2, 3, 4}},
      {5, 1, 0, {1, 2, 3, 4, 5}},                // at the size
      {9, 1, 0, {1, 2, 3, 4, 5}},                // beyond it
      {2, 0xFFFFFFFFu, 3, {1, 2}},               // position + count would wrap in 32 bits
      {0xFFFFFFFFu, 2, 0, {1, 2, 3, 4, 5}},
  };
  for (const CASE& c : cases) {
    XBUFFER b;
    Fill(b, {1, 2, 3, 4, 5});
    b.SetPosition(3);
    std::vector<XBYTE> out(8, 0xEE);
    EXPECT_EQ(b.Extract(out.data(), c.position, c.count), c.removed) << c.position << "," << c.count;
    EXPECT_EQ(Content(b), c.rest) << c.position << "," << c.count;
    for (XDWORD i = 0; i < c.removed; i++) EXPECT_EQ(out[i], c.position + i + 1);
    EXPECT_EQ(out[c.removed], 0xEE);
    if (c.removed) {
      EXPECT_EQ(b.GetPosition(), 0);
    }
  }
}

TEST(XBuffer, RemovedBytesLeaveZeroesBehindTheSize) {
  XBUFFER b;
  Fill(b, {1, 2, 3, 4, 5, 6});
  XBYTE* p = b.Get();
  EXPECT_EQ(b.Extract(nullptr, 2, 2), 2u);
  EXPECT_EQ(b.Get(), p);
  EXPECT_EQ(std::vector<XBYTE>(p, p + 6), (std::vector<XBYTE>{1, 2, 5, 6, 0, 0}));
  EXPECT_EQ(b.Extract(nullptr, 0, 1), 1u);
  EXPECT_EQ(std::vector<XBYTE>(p, p + 6), (std::vector<XBYTE>{2, 5, 6, 0, 0, 0}));
  ASSERT_TRUE(b.Resize(1));
  EXPECT_EQ(std::vector<XBYTE>(p, p + 6), (std::vector<XBYTE>{2, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(b.Resize(6));  // growing back within the storage brings zeroes, not old bytes
  EXPECT_EQ(b.Get(), p);
  EXPECT_EQ(Content(b), (std::vector<XBYTE>{2, 0, 0, 0, 0, 0}));
}

TEST(XBuffer, ExtractOfA32BitValue) {
  BYTEORDER order(true);
  XBUFFER b;
  Fill(b, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
  XDWORD v = 0;
  EXPECT_TRUE(b.Extract(v, 1));
  EXPECT_EQ(v, 0x22334455u);
  EXPECT_EQ(Content(b), (std::vector<XBYTE>{0x11, 0x66}));
  v = 7;
  EXPECT_FALSE(b.Extract(v, 0));  // only 2 bytes: they are removed, the value is not set
  EXPECT_EQ(v, 7u);
  EXPECT_TRUE(b.IsEmpty());
}

TEST(XBuffer, ByteOrderSwitch) {
  for (bool little : {true, false}) {
    BYTEORDER order(little);
    XBUFFER b;
    ASSERT_TRUE(b.Add(static_cast<XDWORD>(0x11223344)));
    EXPECT_EQ(Content(b), little ? (std::vector<XBYTE>{0x11, 0x22, 0x33, 0x44})
                                 : (std::vector<XBYTE>{0x44, 0x33, 0x22, 0x11}));
    XDWORD d = 0;
    EXPECT_TRUE(b.Get(d, 0));
    EXPECT_EQ(d, 0x11223344u);

    XBUFFER w;
    Fill(w, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    XWORD word = 0;
    XQWORD quad = 0;
    EXPECT_TRUE(w.Get(word, 0));
    EXPECT_TRUE(w.Get(quad, 0));
    EXPECT_EQ(word, little ? 0x0102 : 0x0201);
    EXPECT_EQ(quad, little ? 0x0102030405060708ull : 0x0807060504030201ull);
  }
}

TEST(XBuffer, Swaps) {
  EXPECT_EQ(XBUFFER::SwapWORD(0x1234), 0x3412);
  EXPECT_EQ(XBUFFER::SwapDWORD(0x12345678u), 0x78563412u);
  EXPECT_EQ(XBUFFER::SwapQWORD(0x0102030405060708ull), 0x0807060504030201ull);
}

TEST(XBuffer, ReadsMustLieWithinTheSize) {
  XBUFFER b;
  Fill(b, {1, 2, 3, 4});
  XWORD w = 0;
  XBYTE byte = 0;
  XBYTE out[8] = {};
  struct CASE {
    XDWORD count;
    int position;
    bool ok;
  } cases[] = {
      {4, 0, true},  {1, 3, true},  {0, 4, true},           {2, 3, false},
      {5, 0, false}, {1, 4, false}, {0xFFFFFFFFu, 2, false},  // 2 + count wraps to 1 in 32 bits
      {2, INT_MAX, false}, {1, -2, false}, {1, INT_MIN, false},
  };
  for (const CASE& c : cases) {
    b.SetPosition(0);
    EXPECT_EQ(b.Get(out, c.count, c.position), c.ok) << c.count << "@" << c.position;
  }
  EXPECT_FALSE(b.Get(w, 3));  // only one byte is left at 3
  EXPECT_FALSE(b.Get(byte, 4));
  EXPECT_TRUE(b.Get(byte, 3));
  EXPECT_EQ(byte, 4);
  EXPECT_FALSE(b.Get(nullptr, 1, 0));
}

TEST(XBuffer, ReadPositionFollowsTheReads) {
  BYTEORDER order(true);
  XBUFFER b;
  for (XDWORD v : {0xA1u, 0xB2u, 0xC3u}) ASSERT_TRUE(b.Add(v));
  b.SetPosition(0);
  XDWORD v = 0;
  for (XDWORD want : {0xA1u, 0xB2u, 0xC3u}) {
    EXPECT_TRUE(b.Get(v, -1));
    EXPECT_EQ(v, want);
  }
  EXPECT_EQ(b.GetPosition(), 12);
  EXPECT_FALSE(b.Get(v, -1));
  EXPECT_TRUE(b.Get(v, 4));  // an explicit position also moves the read position
  EXPECT_EQ(b.GetPosition(), 8);
}

TEST(XBuffer, GetByteCountsUpWithoutTakingTheIndex) {
  XBUFFER b;
  Fill(b, {10, 20, 30, 40});
  b.SetPosition(0);
  EXPECT_EQ(b.GetByte(3), 40);
  EXPECT_EQ(b.GetPosition(), 1);
  EXPECT_EQ(b.GetByte(0), 10);
  EXPECT_EQ(b.GetPosition(), 2);
  EXPECT_EQ(b.GetByte(4), 0);
  EXPECT_EQ(b.GetPosition(), 2);
  b.SetPosition(INT_MAX);
  b.GetByte(0);  // no overflow trap at the top of the range
}

TEST(XBuffer, ResizeKeepsTheStorageAndDeleteFreesIt) {
  XBUFFER b;
  Fill(b, {1, 2, 3, 4, 5, 6, 7, 8});
  XBYTE* p = b.Get();
  b.SetPosition(3);
  ASSERT_TRUE(b.Resize(0));
  EXPECT_EQ(b.GetPosition(), 0);
  EXPECT_EQ(b.Get(), nullptr);
  ASSERT_TRUE(b.Resize(8));
  EXPECT_EQ(b.Get(), p);  // no reallocation below the largest size
  EXPECT_EQ(Content(b), std::vector<XBYTE>(8, 0));
  ASSERT_TRUE(b.Resize(10));  // growth keeps the content and brings zeroes
  EXPECT_EQ(Content(b), std::vector<XBYTE>(10, 0));
  EXPECT_TRUE(b.Delete());
  EXPECT_EQ(b.GetSize(), 0u);
  XBYTE out = 0;
  EXPECT_FALSE(b.Get(&out, 0, 0));  // no storage any more
  Fill(b, {5});
  EXPECT_TRUE(b.Empty());
  EXPECT_TRUE(b.IsEmpty());
}

// Front removal takes a shortcut while nobody holds the data pointer; this compares a long
// random sequence of operations with what moving the bytes gives, byte for byte, including
// the zeroes behind the size and a data pointer held across removals.
TEST(XBuffer, FrontRemovalMatchesMovingTheBytes) {
  std::mt19937 random(12345);
  XBUFFER b;
  std::vector<XBYTE> model;  // the content
  size_t capacity = 0;       // largest size since the storage was freed
  unsigned next = 0;
  XBYTE* held = nullptr;  // a data pointer taken with Get() and still valid
  for (int step = 0; step < 20000; step++) {
    int op = static_cast<int>(random() % 100);
    if (op < 35) {
      XBYTE chunk[40];
      XDWORD n = 1 + random() % 40;
      for (XDWORD i = 0; i < n; i++) chunk[i] = static_cast<XBYTE>(1 + next++ % 255);  // never 0
      if (model.size() + n > capacity) held = nullptr;  // growth reallocates
      ASSERT_TRUE(b.Add(chunk, n));
      model.insert(model.end(), chunk, chunk + n);
      capacity = std::max(capacity, model.size());
    } else if (op < 80) {
      XDWORD at = (op < 70 || model.empty()) ? 0 : static_cast<XDWORD>(random() % (model.size() + 1));
      XDWORD n = 1 + random() % 30;
      XBYTE out[64];
      XDWORD want = at >= model.size() ? 0 : std::min<XDWORD>(n, static_cast<XDWORD>(model.size()) - at);
      ASSERT_EQ(b.Extract(out, at, n), want);
      ASSERT_TRUE(std::equal(out, out + want, model.begin() + at));
      model.erase(model.begin() + at, model.begin() + at + want);
    } else if (op < 90 && !model.empty()) {
      int at = static_cast<int>(random() % model.size());
      XBYTE v = 0;
      ASSERT_TRUE(b.Get(v, at));
      ASSERT_EQ(v, model[at]);
      ASSERT_EQ(b.GetByte(static_cast<XDWORD>(at)), model[at]);
    } else if (op < 96) {
      held = b.Get();
      ASSERT_EQ(held == nullptr, model.empty());
      if (!held) continue;
    } else if (op < 98) {
      size_t n = random() % (capacity + 5);
      if (n > capacity) held = nullptr;
      ASSERT_TRUE(b.Resize(static_cast<XDWORD>(n)));
      model.resize(n, 0);
      capacity = std::max(capacity, n);
    } else if (op < 99) {
      ASSERT_TRUE(b.Delete());
      model.clear();
      capacity = 0;
      held = nullptr;
    }
    ASSERT_EQ(b.GetSize(), model.size());
    if (held) {  // what the holder sees is the content followed by zeroes up to the storage's end
      for (size_t i = 0; i < capacity; i++)
        ASSERT_EQ(held[i], i < model.size() ? model[i] : 0) << "step " << step << " byte " << i;
    }
  }
  XBYTE* p = b.Get();
  if (p) {
    for (size_t i = 0; i < capacity; i++) ASSERT_EQ(p[i], i < model.size() ? model[i] : 0);
  }
}

TEST(XBuffer, OneThreadAppendsWhileAnotherDrainsTheFront) {
  BYTEORDER order(true);
  XBUFFER b(true);
  const XDWORD count = 50000;
  std::thread writer([&] {
    for (XDWORD i = 0; i < count; i++) ASSERT_TRUE(b.Add(i));
  });
  XDWORD expected = 0;
  std::atomic<bool> ok{true};
  std::thread reader([&] {
    while (expected < count) {
      XDWORD v = 0;
      b.SetLocked(true);  // size and extraction as one step
      bool have = b.GetSize() >= 4 && b.Extract(v, 0);
      b.SetLocked(false);
      if (!have) {
        std::this_thread::yield();
        continue;
      }
      if (v != expected) ok = false;
      expected++;
    }
  });
  writer.join();
  reader.join();
  EXPECT_TRUE(ok.load());
  EXPECT_TRUE(b.IsEmpty());
}
