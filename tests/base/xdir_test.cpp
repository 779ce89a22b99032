// XDIRELEMENT: its empty state, the find buffer it owns and the listing it closes when it goes.
#include "xdir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<intptr_t> closed;

void RecordClose(intptr_t handle) { closed.push_back(handle); }

}  // namespace

TEST(XDirElement, StartsWithoutListing) {
  XDIRELEMENT element;
  EXPECT_EQ(element.GetType(), XDIRELEMENTTYPE_NONE);
  EXPECT_EQ(element.GetSearchHandle(), XDIRELEMENT_NOSEARCH);
  EXPECT_EQ(element.GetSearchData(), nullptr);
  EXPECT_TRUE(element.GetPathSearch()->IsEmpty());
  EXPECT_TRUE(element.GetNameFile()->IsEmpty());
  EXPECT_FALSE(element.DeleteSearchData());
}

TEST(XDirElement, OwnsItsFindBuffer) {
  XDIRELEMENT element;
  element.SetSearchData(new XBYTE[64]);
  EXPECT_NE(element.GetSearchData(), nullptr);
  element.SetSearchData(new XBYTE[32]);  // the first is freed, not lost
  EXPECT_TRUE(element.DeleteSearchData());
  EXPECT_EQ(element.GetSearchData(), nullptr);
  EXPECT_FALSE(element.DeleteSearchData());
  element.SetSearchData(new XBYTE[16]);  // freed by the destructor
}

// A listing abandoned before its end is closed by the element; one that ended is not
// closed twice.
TEST(XDirElement, ClosesAnOpenListingWhenDestroyed) {
  closed.clear();
  {
    XDIRELEMENT element;
    element.SetSearchHandle(42, RecordClose);
  }
  EXPECT_EQ(closed, (std::vector<intptr_t>{42}));
  {
    XDIRELEMENT element;
    element.SetSearchHandle(43, RecordClose);
    element.SetSearchHandle(XDIRELEMENT_NOSEARCH);
  }
  EXPECT_EQ(closed, (std::vector<intptr_t>{42}));
}
