// Tests of the scrapers' cache: keys, ownership of results and adding from several threads.
#include "dioscraperwebcache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> deleted{0};

class COUNTED : public DIOSCRAPERWEBCACHE_RESULT {
 public:
  ~COUNTED() override { deleted++; }
};

TEST(DIOSCRAPERWEBCACHE, KeysAreExactAndTheCacheOwnsWhatItTook) {
  deleted = 0;
  {
    DIOSCRAPERWEBCACHE cache;
    EXPECT_FALSE(cache.DeleteAll());
    COUNTED* one = new COUNTED();
    COUNTED* other = new COUNTED();
    ASSERT_TRUE(cache.AddResult(XSTRING(u"public IP ID"), one));
    EXPECT_EQ(cache.GetResult(XSTRING(u"public IP ID")), one);
    EXPECT_EQ(cache.GetResult(XSTRING(u"PUBLIC IP ID")), nullptr);
    // A key already present refuses the result, which stays the caller's.
    EXPECT_FALSE(cache.AddResult(XSTRING(u"public IP ID"), other));
    EXPECT_FALSE(cache.AddResult(XSTRING(u"null"), nullptr));
    EXPECT_EQ(deleted.load(), 0);
    delete other;
    EXPECT_TRUE(cache.DeleteAll());
    EXPECT_EQ(deleted.load(), 2);
    EXPECT_EQ(cache.GetResult(XSTRING(u"public IP ID")), nullptr);
    ASSERT_TRUE(cache.AddResult(XSTRING(u"again"), new COUNTED()));
  }
  // The cache deletes what it still holds when it goes.
  EXPECT_EQ(deleted.load(), 3);
}

TEST(DIOSCRAPERWEBCACHE, OnlyOneOfConcurrentAddsOfAKeyWins) {
  deleted = 0;
  DIOSCRAPERWEBCACHE cache;
  std::atomic<int> added{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([&] {
      for (int round = 0; round < 200; round++) {
        XSTRING key;
        key.Format(u"key %d", round);
        COUNTED* result = new COUNTED();
        if (cache.AddResult(key, result)) {
          added++;
        } else {
          delete result;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(added.load(), 200);
  EXPECT_EQ(deleted.load(), 7 * 200);
}

}  // namespace
