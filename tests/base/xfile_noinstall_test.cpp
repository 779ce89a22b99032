// Tests of XFILECONTAINER when no platform kind is installed: the base factory makes no file.
#include <gtest/gtest.h>

#include "xfactory.h"
#include "xfile.h"

TEST(XFileContainerNoInstall, WithoutAPlatformThereIsNoFile) {
  XFILECONTAINER container;
  EXPECT_FALSE(container.CreatePrimaryFile());
  EXPECT_EQ(container.GetPrimaryFile(), nullptr);
  EXPECT_FALSE(container.DeletePrimaryFile());
  XFACTORY::DelInstance();
}
