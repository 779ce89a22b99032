// STATUSLINEQUEUE: order of lines and the one wake per batch.
#include "statuslinequeue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(StatusLineQueueTest, OneWakeServesEveryLineUntilTheyAreTaken) {
  STATUSLINEQUEUE queue;
  std::vector<std::u16string> lines;
  EXPECT_FALSE(queue.TakeAll(lines));
  // Post returns true only when the queue was empty before it, so the first line of a batch asks
  // for a wake and later ones don't.
  EXPECT_TRUE(queue.Post(u"a", 1));
  EXPECT_FALSE(queue.Post(u"bc", 2));
  // A null pointer with zero length still posts a line, which comes out empty.
  EXPECT_FALSE(queue.Post(nullptr, 0));
  EXPECT_EQ(queue.GetSize(), 3u);
  EXPECT_TRUE(queue.TakeAll(lines));
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"a", u"bc", u""}));
  EXPECT_EQ(queue.GetSize(), 0u);
  // Taken: the next line needs a wake again.
  EXPECT_TRUE(queue.Post(u"d", 1));
}

TEST(StatusLineQueueTest, LinesOfManyThreadsAreAllKeptInEachThreadsOrder) {
  STATUSLINEQUEUE queue;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&queue, t]() {
      for (int i = 0; i < 1000; i++) {
        // The first unit names the thread and the second holds its index, so each thread's order
        // can be checked afterwards.
        char16_t line[2] = {static_cast<char16_t>(u'0' + t), static_cast<char16_t>(i)};
        queue.Post(line, 2);
      }
    });
  std::vector<std::u16string> all;
  std::vector<std::u16string> batch;
  while (all.size() < 4000) {
    if (queue.TakeAll(batch)) all.insert(all.end(), batch.begin(), batch.end());
  }
  for (auto& t : threads) t.join();
  int next[4] = {0, 0, 0, 0};
  // next[t] holds the index each thread's following line must carry.
  for (const std::u16string& line : all) EXPECT_EQ(line[1], static_cast<char16_t>(next[line[0] - u'0']++));
}

}  // namespace
