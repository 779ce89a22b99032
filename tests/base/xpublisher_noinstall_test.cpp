// XPUBLISHER with nothing installed: the base factory gives no mutex and the bus runs unlocked.
#include "xpublisher.h"

#include <gtest/gtest.h>

#include "xevent.h"
#include "xobserver.h"
#include "xsubject.h"

namespace {
struct COUNTER : public XOBSERVER {
  int calls = 0;
  bool HandleEvent(XEVENT*) override { return ++calls > 0; }
};
}  // namespace

TEST(XPublisherNoInstall, WorksWithoutAMutex) {
  XSUBJECT s;
  COUNTER c;
  EXPECT_TRUE(s.RegisterEvent(0x3001));
  EXPECT_FALSE(s.RegisterEvent(0x3001));
  ASSERT_TRUE(XPUBLISHER::GetInstance()->SubscribeEvent(0x3001, &s, &c));
  XEVENT event(&s, 0x3001, 0x3000);
  EXPECT_TRUE(s.PostEvent(&event));
  EXPECT_EQ(c.calls, 1);
  EXPECT_TRUE(s.DeRegisterEvent(0x3001));
  EXPECT_FALSE(s.PostEvent(&event));
}
