// XWINDOWSFACTORY: what its slots make, and its Delete rules for null.
#include <gtest/gtest.h>

#include "xfactory.h"
#include "xmutex.h"
#include "xwindowsfactory.h"

// Passes only when a factory is already installed before any test runs and that installed instance
// is an XWINDOWSFACTORY.
TEST(XWindowsFactory, IsTheInstalledFactory) {
  ASSERT_TRUE(XFACTORY::GetIsInstanced());
  EXPECT_NE(dynamic_cast<XWINDOWSFACTORY*>(XFACTORY::GetInstance()), nullptr);
}

TEST(XWindowsFactory, DeleteOfNullIsFalseExceptForThreads) {
  XWINDOWSFACTORY factory;
  EXPECT_FALSE(factory.DeleteTimer(nullptr));
  EXPECT_FALSE(factory.DeleteDateTime(nullptr));
  EXPECT_FALSE(factory.DeleteRand(nullptr));
  EXPECT_FALSE(factory.DeleteFile(nullptr));
  EXPECT_FALSE(factory.DeleteDir(nullptr));
  EXPECT_FALSE(factory.DeleteConsole(nullptr));
  EXPECT_FALSE(factory.DeleteMutex(nullptr));
  EXPECT_FALSE(factory.DeleteSharedMemory(nullptr));
  // Unlike every other Delete above, DeleteThread with a null thread returns true for any group
  // byte, from 0 up to 255.
  for (int group : {0, 5, 7, 255}) EXPECT_TRUE(factory.DeleteThread(static_cast<XBYTE>(group), nullptr));
}

TEST(XWindowsFactory, MakesWorkingMutexesAndDeletesThem) {
  XWINDOWSFACTORY factory;
  XMUTEX* a = factory.CreateMutex();
  XMUTEX* b = factory.CreateMutex();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // Both locks are held at once, so the two mutexes made by one factory never share one lock.
  EXPECT_TRUE(a->Lock());
  EXPECT_TRUE(b->Lock());
  EXPECT_TRUE(a->UnLock());
  EXPECT_TRUE(b->UnLock());
  EXPECT_TRUE(factory.DeleteMutex(a));
  EXPECT_TRUE(factory.DeleteMutex(b));
}
