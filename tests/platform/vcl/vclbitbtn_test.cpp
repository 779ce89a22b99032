// TBitBtn: one OnClick per press and release, none while disabled, caption.
#include "vclbitbtn.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

#include "vclapplication.h"
#include "vclform.h"
#include "vclqt.h"

namespace {

// Builds a shown form holding one shown button captioned Save, whose OnClick checks the sender and
// counts.
class BitBtnTest : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 300);
    button = new TBitBtn(form);
    button->SetParent(form);
    button->SetBounds(10, 10, 80, 30);
    button->SetCaption(u"Save");
    button->Show();
    form->Show();
    button->OnClick = [this](TObject* sender) {
      EXPECT_EQ(sender, button);
      clicks++;
    };
  }
  void TearDown() override { delete form; }
  // Sends a left-button press and release at the button's centre straight to its Qt widget, so
  // their effect is complete when this returns.
  void PressAndRelease() {
    QWidget* widget = vclqt::Widget(button->GetNative());
    QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
    QPointF global = widget->mapToGlobal(inside);
    QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
  }
  TForm* form = nullptr;
  TBitBtn* button = nullptr;
  int clicks = 0;
};

TEST_F(BitBtnTest, APressAndReleaseIsOneClick) {
  EXPECT_EQ(static_cast<QPushButton*>(vclqt::Widget(button->GetNative()))->text(), QString("Save"));
  PressAndRelease();
  EXPECT_EQ(clicks, 1);
  // Click from the code runs OnClick too, one call for each Click.
  button->Click();
  EXPECT_EQ(clicks, 2);
}

TEST_F(BitBtnTest, ADisabledButtonIgnoresTheUser) {
  button->SetEnabled(false);
  EXPECT_FALSE(button->GetEnabled());
  PressAndRelease();
  // Neither the mouse events nor a click on the disabled native widget may reach OnClick.
  static_cast<QPushButton*>(vclqt::Widget(button->GetNative()))->click();
  EXPECT_EQ(clicks, 0);
  button->SetEnabled(true);
  // Moved onto another place, it still answers there.
  button->SetLeft(200);
  EXPECT_EQ(button->GetLeft(), 200);
  PressAndRelease();
  EXPECT_EQ(clicks, 1);
}

}  // namespace
