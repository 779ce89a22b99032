// XSHAREDMEMORY: the base, which shares nothing.
#include "xsharedmemory.h"

#include <gtest/gtest.h>

// Create and Open both return null, Open writes 0 into the size it was given (7 becomes 0), and
// Close fails because nothing is open.
TEST(XSharedMemory, BaseCreatesAndOpensNothing) {
  XSHAREDMEMORY memory;
  EXPECT_EQ(memory.Create(u"NorvaneBase", 300, false), nullptr);
  XDWORD size = 7;
  EXPECT_EQ(memory.Open(u"NorvaneBase", size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(memory.Close());
  EXPECT_EQ(memory.GetPointer(), nullptr);
  EXPECT_EQ(memory.GetTotalSize(), 0u);
  EXPECT_FALSE(memory.IsCreated());
}
