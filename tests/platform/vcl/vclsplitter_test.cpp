// TSplitter: dragging resizes the control beside it, snapping below MinSize; OnMoved on release.
#include "vclsplitter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "vclapplication.h"
#include "vclform.h"
#include "vclpanel.h"
#include "vclqt.h"

namespace {

// The fixture lays out a 1000-pixel form from left to right: a 241-wide left-aligned panel, a
// 4-pixel splitter, and a client panel that takes what is left. OnMoved records the splitter's
// left edge, so each test can read how many reports came and where the splitter was.
class SplitterTest : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 1000, 600);
    // The main window's frame: the tree's panel, the splitter, the pages.
    tree = NewPanel(alLeft, 241);
    splitter = new TSplitter(form);
    splitter->SetParent(form);
    splitter->SetWidth(4);
    splitter->Show();
    text = NewPanel(alClient, 10);
    splitter->OnMoved = [this](TObject* sender) {
      EXPECT_EQ(sender, splitter);
      moves.push_back(splitter->GetLeft());
    };
  }
  void TearDown() override { delete form; }
  TPanel* NewPanel(TAlign align, int width) {
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, width, 100);
    panel->SetAlign(align);
    panel->Show();
    return panel;
  }
  // x is in form coordinates. The local point subtracts the splitter's left edge, and the row is
  // fixed at 10. The button is always the left one, and `buttons` gives the held state, so a
  // release passes NoButton.
  void Mouse(QEvent::Type type, int x, Qt::MouseButtons buttons) {
    QWidget* widget = vclqt::Widget(splitter->GetNative());
    QPointF local(x - splitter->GetLeft(), 10);
    QPointF global(x, 10);
    QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  TForm* form = nullptr;
  TPanel* tree = nullptr;
  TSplitter* splitter = nullptr;
  TPanel* text = nullptr;
  std::vector<int> moves;
};

TEST_F(SplitterTest, StandsBesideTheControlItResizes) {
  EXPECT_EQ(splitter->GetAlign(), alLeft);
  EXPECT_EQ(splitter->GetLeft(), 241);
  EXPECT_EQ(text->GetLeft(), 245);
  // Setting the panel's width moves the splitter with it.
  tree->SetWidth(300);
  EXPECT_EQ(splitter->GetLeft(), 300);
  EXPECT_EQ(text->GetWidth(), 696);
  EXPECT_TRUE(moves.empty());
}

TEST_F(SplitterTest, MovingResizesSnapsAndReports) {
  struct {
    int to;
    int width;
  } cases[] = {{500, 500}, {30, 30}, {29, 0}, {-20, 0}, {5000, 996}, {264, 264}};
  for (auto& c : cases) {
    moves.clear();
    EXPECT_TRUE(splitter->MoveTo(c.to));
    EXPECT_EQ(tree->GetWidth(), c.width) << c.to;
    EXPECT_EQ(splitter->GetLeft(), c.width) << c.to;
    // Each MoveTo reports exactly once, with the final left edge.
    EXPECT_EQ(moves, std::vector<int>{c.width}) << c.to;
  }
}

TEST_F(SplitterTest, DraggingFollowsTheMouseAndReportsOnRelease) {
  // The press at 242 is one pixel inside the splitter at 241. Moving to 342 drags by 100, so the
  // panel becomes 341 wide with no report until release.
  Mouse(QEvent::MouseButtonPress, 242, Qt::LeftButton);
  Mouse(QEvent::MouseMove, 342, Qt::LeftButton);
  EXPECT_EQ(tree->GetWidth(), 341);
  EXPECT_TRUE(moves.empty());
  Mouse(QEvent::MouseMove, 402, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, 402, Qt::NoButton);
  EXPECT_EQ(tree->GetWidth(), 401);
  EXPECT_EQ(moves, std::vector<int>{401});
  // A folded panel (width 0) is still the one the splitter opens again.
  splitter->MoveTo(0);
  EXPECT_EQ(tree->GetWidth(), 0);
  // With the panel folded, the splitter sits at 0. Pressing at 1 and releasing at 201 drags by
  // 200.
  Mouse(QEvent::MouseButtonPress, 1, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, 201, Qt::NoButton);
  EXPECT_EQ(tree->GetWidth(), 200);
}

TEST_F(SplitterTest, WithoutANeighbourNothingMoves) {
  // Inside the client panel this splitter has no control beside it, so MoveTo returns false and
  // the fixture's OnMoved stays silent.
  auto* lonely = new TSplitter(form);
  lonely->SetParent(text);
  lonely->Show();
  EXPECT_FALSE(lonely->MoveTo(100));
  EXPECT_TRUE(moves.empty());
}

}  // namespace
