// TProgressBar: position held inside its range, orientation.
#include "vclprogressbar.h"

#include <gtest/gtest.h>

#include <QProgressBar>

#include "vclapplication.h"
#include "vclqt.h"

namespace {

TEST(ProgressBarTest, PositionStaysInsideTheRange) {
  Application->Initialize();
  TProgressBar bar(nullptr);
  EXPECT_EQ(bar.GetMin(), 0);
  EXPECT_EQ(bar.GetMax(), 100);
  auto* widget = static_cast<QProgressBar*>(vclqt::Widget(bar.GetNative()));
  struct {
    int set;
    int expected;
  } cases[] = {{0, 0}, {99, 99}, {100, 100}, {101, 100}, {5000, 100}, {-1, 0}};
  for (auto& c : cases) {
    bar.SetPosition(c.set);
    EXPECT_EQ(bar.GetPosition(), c.expected) << c.set;
    EXPECT_EQ(widget->value(), c.expected) << c.set;
  }
  bar.SetPosition(80);
  // Narrowing the range to 0 to 50 pulls the position of 80 down to the new maximum of 50.
  bar.SetRange(0, 50);
  EXPECT_EQ(bar.GetPosition(), 50);
  // With the minimum given above the maximum, the maximum reads back as 10 and the position as 10.
  bar.SetRange(10, 5);
  EXPECT_EQ(bar.GetMax(), 10);
  EXPECT_EQ(bar.GetPosition(), 10);
  bar.SetOrientation(pbVertical);
  EXPECT_EQ(widget->orientation(), Qt::Vertical);
  bar.SetEnabled(false);
  EXPECT_FALSE(bar.GetEnabled());
}

}  // namespace
