// Tests of XFILECONTAINER: it owns the one file object it takes from the installed factory.
#include "xfile.h"

#include <gtest/gtest.h>

#include "xfactory.h"

namespace {

class CONTAINER : public XFILECONTAINER {
 public:
  bool IsOwned() const { return isowned; }
};

}  // namespace

TEST(XFileContainer, OwnsTheFileFromCreateToDelete) {
  CONTAINER container;
  EXPECT_EQ(container.GetPrimaryFile(), nullptr);
  EXPECT_FALSE(container.DeletePrimaryFile());
  ASSERT_TRUE(container.CreatePrimaryFile());
  EXPECT_NE(container.GetPrimaryFile(), nullptr);
  EXPECT_TRUE(container.IsOwned());
  EXPECT_TRUE(container.DeletePrimaryFile());
  EXPECT_EQ(container.GetPrimaryFile(), nullptr);
  EXPECT_FALSE(container.DeletePrimaryFile());
}
