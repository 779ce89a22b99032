// Tests of DIOFACTORY's process-wide instance and of the base factory, which creates nothing.
#include "diofactory.h"

#include <gtest/gtest.h>

#include "diostreamconfig.h"

namespace {

/// Each test starts and ends with nothing installed (a test program may run them all in one process).
class DIOFACTORYInstance : public testing::Test {
 protected:
  void SetUp() override { DIOFACTORY::DelInstance(); }
  void TearDown() override { DIOFACTORY::DelInstance(); }
};

TEST_F(DIOFACTORYInstance, GetInstanceWithNothingInstalledGivesABaseThatCreatesNothing) {
  EXPECT_FALSE(DIOFACTORY::GetIsInstanced());
  DIOFACTORY* factory = DIOFACTORY::GetInstance();
  ASSERT_NE(factory, nullptr);
  EXPECT_TRUE(DIOFACTORY::GetIsInstanced());
  EXPECT_EQ(DIOFACTORY::GetInstance(), factory);

  DIOSTREAMCONFIG config;
  EXPECT_EQ(factory->CreateStreamIO(&config), nullptr);
  EXPECT_EQ(factory->CreateStreamIO(nullptr), nullptr);
  EXPECT_FALSE(factory->DeleteStreamIO(nullptr));
  EXPECT_EQ(factory->CreateStreamEnumDevices(1), nullptr);
  EXPECT_FALSE(factory->DeleteStreamEnumDevices(nullptr));
  EXPECT_EQ(factory->CreatePing(), nullptr);
  EXPECT_FALSE(factory->DeletePing(nullptr));
}

TEST_F(DIOFACTORYInstance, SetAndDelInstance) {
  EXPECT_FALSE(DIOFACTORY::SetInstance(nullptr));
  EXPECT_FALSE(DIOFACTORY::GetIsInstanced());

  DIOFACTORY* factory = new DIOFACTORY();
  EXPECT_TRUE(DIOFACTORY::SetInstance(factory));
  EXPECT_EQ(DIOFACTORY::GetInstance(), factory);
  EXPECT_FALSE(DIOFACTORY::SetInstance(nullptr));
  EXPECT_EQ(DIOFACTORY::GetInstance(), factory);

  EXPECT_TRUE(DIOFACTORY::DelInstance());
  EXPECT_FALSE(DIOFACTORY::GetIsInstanced());
  EXPECT_FALSE(DIOFACTORY::DelInstance());
}

}  // namespace
