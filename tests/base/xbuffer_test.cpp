// XBUFFER: storage rule, appends, positioned reads, extraction, byte order and locking.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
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
  size_t capacity = 0;       // storage known to be there: the largest size since it was freed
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

// Growth doubles the storage, or takes exactly the size asked where that is more or where
// doubling would pass the 32-bit limit.
TEST(XBuffer, GrowthDoublesUpToTheLimit) {
  const struct { XDWORD capacity, size, grown; } cases[] = {
      {0, 57, 57},
      {57, 58, 114},
      {57, 200, 200},
      {1024 * 1024, 1024 * 1024 + 57, 2 * 1024 * 1024},
      {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu},
      {0x80000000u, 0x80000001u, 0x80000001u},
      {0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XBUFFER::GetGrownCapacity(c.capacity, c.size), c.grown) << c.capacity << " to " << c.size;
  }

  // 57-byte pieces: the storage doubles, the content is every piece, the rest of the storage 0.
  XBUFFER b;
  std::vector<XBYTE> model;
  XDWORD reallocations = 0;
  for (int piece = 0; piece < 20000; piece++) {
    XBYTE bytes[57];
    for (XBYTE& x : bytes) x = static_cast<XBYTE>(1 + (model.size() + (&x - bytes)) % 251);
    const XDWORD before = b.GetCapacity();
    ASSERT_TRUE(b.Add(bytes, sizeof bytes));
    model.insert(model.end(), bytes, bytes + sizeof bytes);
    if (b.GetCapacity() != before) {
      reallocations++;
      EXPECT_EQ(b.GetCapacity(), XBUFFER::GetGrownCapacity(before, static_cast<XDWORD>(model.size())));
    }
  }
  EXPECT_LE(reallocations, 20u);
  ASSERT_EQ(Content(b), model);
  const XDWORD capacity = b.GetCapacity();
  ASSERT_GT(capacity, model.size());
  ASSERT_TRUE(b.Resize(capacity));  // the storage behind the content is all zero
  const std::vector<XBYTE> all = Content(b);
  EXPECT_TRUE(std::equal(model.begin(), model.end(), all.begin()));
  EXPECT_EQ(std::count(all.begin() + static_cast<std::ptrdiff_t>(model.size()), all.end(), 0),
            static_cast<std::ptrdiff_t>(capacity - model.size()));
  EXPECT_EQ(b.GetCapacity(), capacity);

  // An append that would pass 0xFFFFFFFF bytes fails and changes nothing.
  ASSERT_TRUE(b.Resize(static_cast<XDWORD>(model.size())));
  EXPECT_FALSE(b.Add(model.data(), 0xFFFFFFFFu));
  EXPECT_EQ(Content(b), model);
}

// A buffer drained from the front while it is filled keeps its content and its zeroes behind
// the size when its storage grows or its content moves down.
TEST(XBuffer, FillingWhileDrainingKeepsContentAndZeroes) {
  std::mt19937 random(99);
  XBUFFER b;
  std::vector<XBYTE> model;
  unsigned next = 0;
  for (int step = 0; step < 20000; step++) {
    if (random() % 2) {
      XBYTE chunk[300];
      const XDWORD n = 1 + random() % 300;
      for (XDWORD i = 0; i < n; i++) chunk[i] = static_cast<XBYTE>(1 + next++ % 255);
      ASSERT_TRUE(b.Add(chunk, n));
      model.insert(model.end(), chunk, chunk + n);
    } else {
      const XDWORD n = std::min<XDWORD>(1 + random() % 290, static_cast<XDWORD>(model.size()));
      ASSERT_EQ(b.Extract(nullptr, 0, n), n);
      model.erase(model.begin(), model.begin() + n);
    }
    ASSERT_EQ(b.GetSize(), model.size());
  }
  ASSERT_EQ(Content(b), model);
  const XDWORD size = b.GetSize();
  ASSERT_TRUE(b.Resize(b.GetCapacity()));
  const std::vector<XBYTE> all = Content(b);
  EXPECT_EQ(std::count(all.begin() + size, all.end(), 0), static_cast<std::ptrdiff_t>(all.size() - size));
}

// Clear empties the buffer and keeps storage of up to the size it is given, all zero.
TEST(XBuffer, ClearKeepsStorageUpToItsLimit) {
  const struct { XDWORD filled, keep, capacity; } cases[] = {
      {1000, 1024 * 1024, 1000},
      {1024 * 1024, 1024 * 1024, 1024 * 1024},
      {1024 * 1024 + 1, 1024 * 1024, 1024 * 1024},
      {3000, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filled);
    XBUFFER b;
    ASSERT_TRUE(b.Resize(c.filled));
    std::vector<XBYTE> ones(c.filled, 1);
    ASSERT_TRUE(b.Extract(nullptr, 0, c.filled) == c.filled);
    ASSERT_TRUE(b.Add(ones.data(), c.filled));
    ASSERT_TRUE(b.Clear(c.keep));
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetPosition(), 0);
    EXPECT_EQ(b.GetCapacity(), c.capacity);
    if (c.capacity) {
      ASSERT_TRUE(b.Resize(c.capacity));
      const std::vector<XBYTE> all = Content(b);
      EXPECT_EQ(std::count(all.begin(), all.end(), 0), static_cast<std::ptrdiff_t>(c.capacity));
    }
  }
}

namespace {

/// Counts what the buffer tells it; `gone` is set when the buffer deletes it.
class COUNTINGATTACHMENT : public XBUFFER_ATTACHMENT {
 public:
  COUNTINGATTACHMENT(XDWORD& removed, bool& gone) : removed_(removed), gone_(gone) {}
  ~COUNTINGATTACHMENT() override { gone_ = true; }
  void FrontRemoved(XDWORD count) override { removed_ += count; }

 private:
  XDWORD& removed_;
  bool& gone_;
};

}  // namespace

// An attachment follows removals at the front and goes with every other loss of bytes.
TEST(XBuffer, AttachmentFollowsTheFrontAndGoesWithOtherLosses) {
  const struct { const char* name; std::function<void(XBUFFER&)> act; bool kept; XDWORD removed; } cases[] = {
      {"append", [](XBUFFER& b) { b.Add(static_cast<XBYTE>(9)); }, true, 0},
      {"growing resize", [](XBUFFER& b) { b.Resize(100); }, true, 0},
      {"extract at the front", [](XBUFFER& b) { b.Extract(nullptr, 0, 3); }, true, 3},
      {"extract past the end at the front", [](XBUFFER& b) { b.Extract(nullptr, 0, 50); }, true, 10},
      {"extract at the front with the pointer out",
       [](XBUFFER& b) {
         b.Get();
         b.Extract(nullptr, 0, 2);
       },
       true, 2},
      {"extract behind the front", [](XBUFFER& b) { b.Extract(nullptr, 4, 1); }, false, 0},
      {"shrinking resize", [](XBUFFER& b) { b.Resize(5); }, false, 0},
      {"resize to 0", [](XBUFFER& b) { b.Resize(0); }, false, 0},
      {"Delete", [](XBUFFER& b) { b.Delete(); }, false, 0},
      {"Empty", [](XBUFFER& b) { b.Empty(); }, false, 0},
      {"Clear", [](XBUFFER& b) { b.Clear(1024); }, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XDWORD removed = 0;
    bool gone = false;
    {
      XBUFFER b;
      Fill(b, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
      auto* attachment = new COUNTINGATTACHMENT(removed, gone);
      b.SetAttachment(attachment);
      c.act(b);
      EXPECT_EQ(b.GetAttachment() == attachment, c.kept);
      EXPECT_EQ(gone, !c.kept);
      EXPECT_EQ(removed, c.removed);
    }
    EXPECT_TRUE(gone);  // the buffer's destruction takes it too
  }
}
