// TControl, TWinControl and TPanel: alignment, ownership, visibility and clicks.
#include "vclcontrol.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "vclapplication.h"
#include "vclform.h"
#include "vclpanel.h"
#include "vclqt.h"

namespace {

class ControlTest : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 1000, 600);
  }
  void TearDown() override { delete form; }
  TPanel* NewPanel(TWinControl* parent, TAlign align, int width, int height) {
    auto* panel = new TPanel(form);
    panel->SetParent(parent);
    panel->SetBounds(0, 0, width, height);
    panel->SetAlign(align);
    panel->Show();
    return panel;
  }
  TForm* form = nullptr;
};

TEST_F(ControlTest, AlignedChildrenShareTheParent) {
  // The main window's frame: a tool bar at the bottom, a tree on the left, the pages filling.
  TPanel* toolbar = NewPanel(form, alBottom, 50, 144);
  TPanel* tree = NewPanel(form, alLeft, 241, 50);
  TPanel* text = NewPanel(form, alClient, 10, 10);
  TPanel* status = NewPanel(toolbar, alRight, 528, 10);
  auto bounds = [](TControl* c) { return std::vector<int>{c->GetLeft(), c->GetTop(), c->GetWidth(), c->GetHeight()}; };
  EXPECT_EQ(bounds(toolbar), (std::vector<int>{0, 456, 1000, 144}));
  EXPECT_EQ(bounds(tree), (std::vector<int>{0, 0, 241, 456}));
  EXPECT_EQ(bounds(text), (std::vector<int>{241, 0, 759, 456}));
  EXPECT_EQ(bounds(status), (std::vector<int>{472, 0, 528, 144}));
  // Resizing the window and a child place them again.
  form->SetBounds(0, 0, 1200, 700);
  tree->SetWidth(0);
  EXPECT_EQ(bounds(text), (std::vector<int>{0, 0, 1200, 556}));
  EXPECT_EQ(bounds(status), (std::vector<int>{672, 0, 528, 144}));
  // A hidden child takes no room.
  toolbar->Hide();
  EXPECT_EQ(bounds(text), (std::vector<int>{0, 0, 1200, 700}));
}

TEST_F(ControlTest, OwnerDeletesWhatItOwnsAndEarlierDeletionsLeaveItsList) {
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  auto* inner = new TPanel(panel);
  inner->SetParent(panel);
  auto* other = new TPanel(form);
  other->SetParent(panel);  // owned by the form, shown in the panel
  EXPECT_EQ(form->GetComponentCount(), 2);
  EXPECT_EQ(panel->GetControlCount(), 2);
  delete inner;
  EXPECT_EQ(panel->GetComponentCount(), 0);
  EXPECT_EQ(panel->GetControlCount(), 1);
  // Deleting the panel deletes the child it shows, which leaves its owner's list.
  delete panel;
  EXPECT_EQ(form->GetComponentCount(), 0);
  EXPECT_EQ(form->GetControlCount(), 0);
}

TEST_F(ControlTest, VisibleIsTheControlsOwnFlag) {
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  EXPECT_FALSE(panel->GetVisible());
  panel->Show();
  // Inside the hidden window the panel is Visible, though nothing of it is on the screen.
  EXPECT_TRUE(panel->GetVisible());
  EXPECT_FALSE(vclqt::Widget(panel->GetNative())->isVisible());
  form->Show();
  EXPECT_TRUE(vclqt::Widget(panel->GetNative())->isVisible());
  panel->Hide();
  EXPECT_FALSE(panel->GetVisible());
}

TEST_F(ControlTest, ClickOnThePanelRunsOnClick) {
  TPanel* panel = NewPanel(form, alNone, 100, 40);
  panel->SetCaption(u"Level Filter");
  form->Show();
  int clicks = 0;
  panel->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, panel);
    clicks++;
  };
  QPointF inside(10, 10);
  QMouseEvent press(QEvent::MouseButtonPress, inside, vclqt::Widget(panel->GetNative())->mapToGlobal(inside), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, vclqt::Widget(panel->GetNative())->mapToGlobal(inside), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(vclqt::Widget(panel->GetNative()), &press);
  QApplication::sendEvent(vclqt::Widget(panel->GetNative()), &release);
  EXPECT_EQ(clicks, 1);
  panel->SetEnabled(false);
  EXPECT_FALSE(panel->GetEnabled());
}

}  // namespace
