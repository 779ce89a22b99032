// Tests of DIOSTREAMDEVICE: copying a device record keeps the target's type.
#include "diostreamdevice.h"
#include "testtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::Text;

TEST(DIOSTREAMDEVICE, CopyToCopiesEverythingButTheType) {
  DIOSTREAMDEVICE from, to;
  EXPECT_EQ(from.GetIndex(), 0u);
  EXPECT_EQ(from.GetType(), 0);
  from.SetIndex(7);
  from.SetType(1);
  from.GetName()->Set(u"name");
  from.GetDescription()->Set(u"description");
  from.GetResource()->Set(u"COM7");
  to.SetType(3);

  EXPECT_TRUE(from.CopyTo(&to));
  EXPECT_EQ(to.GetIndex(), 7u);
  EXPECT_EQ(to.GetType(), 3);
  EXPECT_EQ(Text(to.GetName()), u"name");
  EXPECT_EQ(Text(to.GetDescription()), u"description");
  EXPECT_EQ(Text(to.GetResource()), u"COM7");

  DIOSTREAMDEVICE back;
  EXPECT_TRUE(back.CopyFrom(&to));
  EXPECT_EQ(Text(back.GetResource()), u"COM7");
  EXPECT_EQ(back.GetType(), 0);

  EXPECT_FALSE(from.CopyTo(nullptr));
  EXPECT_FALSE(from.CopyFrom(nullptr));
  EXPECT_FALSE(from.DebugPrintInfo());
}

}  // namespace
