// TCheckBox: state, OnClick on every change from the user or the code, caption.
#include "vclcheckbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>

#include "vclapplication.h"
#include "vclform.h"
#include "vclqt.h"

namespace {

// The fixture's OnClick records the checked state at each call, so a test can see which state the
// handler read.
class CheckBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 300);
    box = new TCheckBox(form);
    box->SetParent(form);
    box->SetBounds(10, 10, 150, 20);
    box->SetCaption(u"Show IPs");
    box->Show();
    form->Show();
    box->OnClick = [this](TObject* sender) {
      clicks++;
      EXPECT_EQ(sender, box);
      statesseen.push_back(box->GetChecked());
    };
  }
  void TearDown() override { delete form; }
  TForm* form = nullptr;
  TCheckBox* box = nullptr;
  int clicks = 0;
  std::vector<bool> statesseen;
};

// Only a real change runs OnClick. Going false to false gives none, false to true one, true to
// true none, and true to false one, so the total is 2.
TEST_F(CheckBoxTest, SettingTheStateRunsOnClickOnlyForAChange) {
  EXPECT_FALSE(box->GetChecked());
  box->SetChecked(false);
  EXPECT_EQ(clicks, 0);
  box->SetChecked(true);
  box->SetChecked(true);
  box->SetChecked(false);
  EXPECT_EQ(clicks, 2);
  // The handler already reads the new state.
  EXPECT_EQ(statesseen, (std::vector<bool>{true, false}));
  EXPECT_EQ(static_cast<QCheckBox*>(vclqt::Widget(box->GetNative()))->text(), QString("Show IPs"));
  EXPECT_EQ(box->GetCaption(), u"Show IPs");
}

TEST_F(CheckBoxTest, UserClickTogglesBeforeOnClickRuns) {
  QWidget* widget = vclqt::Widget(box->GetNative());
  // A point 8 pixels from the left at half the height lies inside the check box.
  QPointF inside(8, widget->height() / 2.0);
  QPointF global = widget->mapToGlobal(inside);
  QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
  // The state is already true here, and the handler also saw true, so the toggle happens before
  // OnClick.
  EXPECT_TRUE(box->GetChecked());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(statesseen, std::vector<bool>{true});
}

}  // namespace
