// XBUFFER's mutex from the factory: none from the base factory, given back to the one that made it.
#include <gtest/gtest.h>

#include "xbuffer.h"
#include "xfactory.h"
#include "xwindowsfactory.h"

namespace {

struct COUNTINGFACTORY : XWINDOWSFACTORY {
  XMUTEX* CreateMutex() override {
    created++;
    return XWINDOWSFACTORY::CreateMutex();
  }
  bool DeleteMutex(XMUTEX* mutex) override {
    deleted++;
    return XWINDOWSFACTORY::DeleteMutex(mutex);
  }
  int created = 0;
  int deleted = 0;
};

class XBufferFactory : public testing::Test {
 protected:
  void SetUp() override {
    while (XFACTORY::DelInstance()) {
    }
  }
  void TearDown() override {
    while (XFACTORY::DelInstance()) {
    }
  }
};

}  // namespace

TEST_F(XBufferFactory, ThreadSafeBufferWithoutPlatformWorksUnlocked) {
  XBUFFER buffer(true);  // the base factory gives no mutex
  EXPECT_TRUE(XFACTORY::GetIsInstanced());
  EXPECT_FALSE(buffer.SetLocked(true));
  EXPECT_FALSE(buffer.SetLocked(false));
  const XBYTE bytes[] = {1, 2, 3};
  EXPECT_TRUE(buffer.Add(bytes, 3));
  XBYTE out[3] = {};
  EXPECT_EQ(buffer.Extract(out, 0, 3), 3u);
  EXPECT_EQ(out[2], 3);
}

TEST_F(XBufferFactory, MutexComesFromTheFactoryAndGoesBackToIt) {
  auto* factory = new COUNTINGFACTORY();
  ASSERT_TRUE(XFACTORY::SetInstance(factory));
  {
    XBUFFER unlocked(false);
    EXPECT_EQ(factory->created, 0);
    EXPECT_FALSE(unlocked.SetLocked(true));

    XBUFFER locked(true);
    EXPECT_EQ(factory->created, 1);
    EXPECT_TRUE(locked.SetLocked(true));
    EXPECT_TRUE(locked.SetLocked(true));  // re-entrant
    EXPECT_TRUE(locked.Add(static_cast<XBYTE>(9)));  // a locked operation inside the lock
    EXPECT_TRUE(locked.SetLocked(false));
    EXPECT_TRUE(locked.SetLocked(false));
    EXPECT_FALSE(locked.SetLocked(false));  // not held any more
  }
  EXPECT_EQ(factory->deleted, 1);
}

TEST_F(XBufferFactory, BufferOutlivingTheFactoryInstallsNoBaseFactory) {
  ASSERT_TRUE(XFACTORY::SetInstance(new XWINDOWSFACTORY()));
  auto* buffer = new XBUFFER(true);
  EXPECT_TRUE(buffer->SetLocked(true));
  EXPECT_TRUE(buffer->SetLocked(false));
  ASSERT_TRUE(XFACTORY::DelInstance());
  delete buffer;  // deletes its mutex itself
  EXPECT_FALSE(XFACTORY::GetIsInstanced());
}
