// XCONSOLE: the base, which has no console and reports failure.
#include "xconsole.h"

#include <gtest/gtest.h>

TEST(XConsole, BaseDoesNothingAndReportsFailure) {
  XCONSOLE console;
  int a = 5, b = 6;
  EXPECT_FALSE(console.GetSize(a, b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  a = b = 7;
  EXPECT_FALSE(console.GetSizeText(a, b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(console.SetSize(800, 600));
  EXPECT_FALSE(console.Maximize());
  EXPECT_FALSE(console.Minimize());
  EXPECT_FALSE(console.Hide());
  EXPECT_FALSE(console.IsHide());
  EXPECT_FALSE(console.UnHide());
  EXPECT_TRUE(console.Print(u""));  // a text is given, even an empty one
  EXPECT_FALSE(console.Print(nullptr));
  EXPECT_FALSE(console.Clear());
  EXPECT_FALSE(console.KBHit());
  EXPECT_EQ(console.GetChar(), 0);
}
