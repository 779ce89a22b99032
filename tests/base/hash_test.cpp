// HASH: the base hashes nothing and keeps an empty result.
#include "hash.h"

#include <gtest/gtest.h>

#include "xbuffer.h"

TEST(Hash, BaseHashesNothing) {
  HASH hash;
  const XBYTE data[] = {1, 2, 3};
  EXPECT_EQ(hash.GetType(), HASHTYPE_NONE);
  EXPECT_FALSE(hash.Do(data, sizeof(data)));
  EXPECT_EQ(hash.GetDefaultSize(), 0u);
  ASSERT_NE(hash.GetResult(), nullptr);
  EXPECT_TRUE(hash.GetResult()->IsEmpty());
  XDWORD size = 99;
  EXPECT_EQ(hash.GetResult(size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(hash.ResetResult());
}
