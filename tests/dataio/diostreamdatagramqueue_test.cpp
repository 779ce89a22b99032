// Tests of DIOSTREAMDATAGRAMQUEUE: its bounds under millions of datagrams, and its order and indexes against a plain model.
#include "diostreamdatagramqueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "diostreamudp.h"
#include "testsupport.h"
#include "xbuffer.h"

namespace {

using QUEUE = DIOSTREAMDATAGRAMQUEUE<DIOSTREAMUDPDATAGRAM>;

/// A datagram whose first byte (and port) tells it apart; `size` bytes of data.
DIOSTREAMUDPDATAGRAM* Datagram(bool istosend, XWORD tag, XDWORD size = 1) {
  DIOSTREAMUDPDATAGRAM* datagram = new DIOSTREAMUDPDATAGRAM();
  datagram->SetIsToSend(istosend);
  datagram->SetPort(tag);
  XBYTE bytes[2048] = {static_cast<XBYTE>(tag)};
  datagram->SetData(bytes, size);
  return datagram;
}

}  // namespace

// Millions of datagrams arrive faster than they are taken: the queue never holds more than
// its bounds (in datagrams, in bytes, in storage), and every one it did not keep is counted.
TEST(DIOSTREAMDATAGRAMQUEUE, MillionsOfDatagramsStayWithinTheBoundsAndTheRestAreCounted) {
  QUEUE queue;
  const XDWORD MAXDATAGRAMS = 1000;
  const XQWORD MAXBYTES = 64 * 1024;
  queue.SetLimits(MAXDATAGRAMS, MAXBYTES);
  // Under Wine every mutex of a datagram is a call to its server: fewer there, the same bounds.
  const int N = testsupport::RunningUnderWine() ? 20000 : 2000000;
  XDWORD kept = 0;
  XDWORD taken = 0;
  XDWORD mostdatagrams = 0;
  XQWORD mostbytes = 0;
  for (int c = 0; c < N; c++) {
    // Small ones, and now and then one of a kilobyte, which the bytes bound meets first.
    const XDWORD size = (c % 10 == 0) ? 1024 : 40;
    if (queue.Add(Datagram(false, static_cast<XWORD>(c), size))) kept++;
    // A reader that takes one for every three that come.
    if (c % 3 == 0 && queue.Delete(queue.GetFirst(false))) taken++;
    if (c % 1000 == 0) {
      if (queue.GetSize() > mostdatagrams) mostdatagrams = queue.GetSize();
      if (queue.GetNBytes(false) > mostbytes) mostbytes = queue.GetNBytes(false);
    }
  }
  EXPECT_LE(mostdatagrams, MAXDATAGRAMS);
  EXPECT_LE(mostbytes, MAXBYTES);
  EXPECT_LE(queue.GetCapacity(), 2 * MAXDATAGRAMS);  // the ring's storage is bounded too
  EXPECT_EQ(kept + queue.GetNDropped(false), static_cast<XDWORD>(N));
  EXPECT_EQ(kept - taken, queue.GetSize());
  EXPECT_GT(queue.GetNDropped(false), static_cast<XDWORD>(N / 3));
  EXPECT_EQ(queue.GetNDropped(true), 0u);

  // Each direction has bounds of its own: a full received side leaves room to send.
  EXPECT_TRUE(queue.Add(Datagram(true, 1)));
  queue.ResetDropped();
  EXPECT_EQ(queue.GetNDropped(false), 0u);
  EXPECT_TRUE(queue.DeleteAll(true));
  EXPECT_EQ(queue.GetNBytes(false), 0u);
  EXPECT_EQ(queue.GetCapacity(), 0u);
  EXPECT_FALSE(queue.Add(nullptr));
}

// The ring wraps, grows and closes gaps from either side: after every one of many random
// adds and removals (from the front, from the middle, by direction) its order, indexes and
// first datagrams of each direction are those of a plain list.
TEST(DIOSTREAMDATAGRAMQUEUE, OrderIndexesAndFirstsMatchAPlainListThroughRandomChanges) {
  QUEUE queue;
  queue.SetLimits(100000, 1ULL << 40);
  struct ITEM {
    bool istosend;
    XWORD tag;
  };
  std::deque<ITEM> model;
  std::mt19937 random(12345);
  XWORD next = 0;
  const int STEPS = testsupport::RunningUnderWine() ? 5000 : 200000;
  for (int step = 0; step < STEPS; step++) {
    const int what = static_cast<int>(random() % 10);
    if (what < 5 || model.empty()) {
      const bool istosend = (random() % 4) == 0;
      ASSERT_TRUE(queue.Add(Datagram(istosend, next)));
      model.push_back({istosend, next});
      next++;
    } else if (what < 8) {
      // The first of a direction, as the stream's reader and worker take them.
      const bool istosend = what == 7;
      int index = -1;
      for (size_t c = 0; c < model.size(); c++) {
        if (model[c].istosend == istosend) {
          index = static_cast<int>(c);
          break;
        }
      }
      ASSERT_EQ(queue.GetFirst(istosend), index);
      if (index >= 0) {
        ASSERT_TRUE(queue.Delete(index));
        model.erase(model.begin() + index);
      }
    } else {
      const int index = static_cast<int>(random() % model.size());
      ASSERT_TRUE(queue.Delete(index));
      model.erase(model.begin() + index);
    }
    if (step % 97 == 0) {
      ASSERT_EQ(queue.GetSize(), model.size());
      for (size_t c = 0; c < model.size(); c++) {
        DIOSTREAMUDPDATAGRAM* datagram = queue.Get(static_cast<int>(c));
        ASSERT_NE(datagram, nullptr);
        ASSERT_EQ(datagram->GetPort(), model[c].tag);
        ASSERT_EQ(datagram->IsToSend(), model[c].istosend);
      }
    }
  }
  EXPECT_EQ(queue.Get(static_cast<int>(model.size())), nullptr);
  EXPECT_EQ(queue.Get(-1), nullptr);
  EXPECT_FALSE(queue.Delete(static_cast<int>(model.size())));
}
