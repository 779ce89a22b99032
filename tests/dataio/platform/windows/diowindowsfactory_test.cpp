// Tests of DIOWINDOWSFACTORY: which configuration types make a stream, and deleting through it.
#include "diowindowsfactory.h"

#include <gtest/gtest.h>

#include "diostream.h"
#include "diostreamconfig.h"

namespace {

/// A configuration of any type, as the configuration subclasses set theirs.
class TYPEDCONFIG : public DIOSTREAMCONFIG {
 public:
  explicit TYPEDCONFIG(XBYTE t) { type = t; }
};

class ANYSTREAM : public DIOSTREAM {
 public:
  explicit ANYSTREAM(bool* deleted) : deleted(deleted) {}
  ~ANYSTREAM() override { *deleted = true; }
  DIOSTREAMCONFIG* GetConfig() override { return nullptr; }
  bool SetConfig(DIOSTREAMCONFIG*) override { return false; }
  bool Open() override { return false; }
  bool Close() override { return false; }

 private:
  bool* deleted;
};

/// The Windows factory installed as the start-up installs it, and removed afterwards.
class DIOWINDOWSFACTORYTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
    factory = DIOFACTORY::GetInstance();
  }
  void TearDown() override { DIOFACTORY::DelInstance(); }

  DIOFACTORY* factory = nullptr;
};

TEST_F(DIOWINDOWSFACTORYTest, TypesWithoutAStreamKindGiveNull) {
  EXPECT_EQ(factory->CreateStreamIO(nullptr), nullptr);
  for (XBYTE type : {0, 2, 6, 7, 255}) {
    TYPEDCONFIG config(type);
    EXPECT_EQ(factory->CreateStreamIO(&config), nullptr) << int(type);
  }
}

TEST_F(DIOWINDOWSFACTORYTest, EnumeratorsOfOtherTypesGiveNull) {
  for (XBYTE type : {0, 2, 4, 255}) EXPECT_EQ(factory->CreateStreamEnumDevices(type), nullptr) << int(type);
}

TEST_F(DIOWINDOWSFACTORYTest, DeletesReturnFalseForNullAndDeleteStreams) {
  EXPECT_FALSE(factory->DeleteStreamIO(nullptr));
  EXPECT_FALSE(factory->DeleteStreamEnumDevices(nullptr));
  EXPECT_FALSE(factory->DeletePing(nullptr));

  bool deleted = false;
  EXPECT_TRUE(factory->DeleteStreamIO(new ANYSTREAM(&deleted)));
  EXPECT_TRUE(deleted);
}

}  // namespace
