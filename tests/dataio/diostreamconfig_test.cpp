// Tests of DIOSTREAMCONFIG: its defaults and the server test of the mode.
#include "diostreamconfig.h"

#include <gtest/gtest.h>

namespace {

TEST(DIOSTREAMCONFIG, DefaultsAndModes) {
  DIOSTREAMCONFIG config;
  EXPECT_EQ(config.GetType(), DIOSTREAMTYPE_UNKNOWN);
  EXPECT_EQ(config.GetMode(), DIOSTREAMMODE_NONE);
  EXPECT_EQ(config.GetSizeBufferSO(), 0u);
  EXPECT_EQ(config.GetThreadPriority(), 2);
  EXPECT_EQ(config.GetThreadWaitYield(), 10u);
  EXPECT_FALSE(config.IsServer());
  config.SetMode(DIOSTREAMMODE_SERVER);
  EXPECT_TRUE(config.IsServer());
  // Every other mode acts as a client.
  for (XBYTE mode : {0, 2, 3, 4, 255}) {
    config.SetMode(mode);
    EXPECT_FALSE(config.IsServer()) << int(mode);
  }
  config.SetSizeBufferSO(10240000);
  config.SetThreadPriority(4);
  config.SetThreadWaitYield(0);
  EXPECT_EQ(config.GetSizeBufferSO(), 10240000u);
  EXPECT_EQ(config.GetThreadPriority(), 4);
  EXPECT_EQ(config.GetThreadWaitYield(), 0u);
}

}  // namespace
