// TEdit: text from the code and from typing, OnChange, length limit.
#include "vcledit.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "vclapplication.h"
#include "vclqt.h"

namespace {

TEST(EditTest, TextReadsBackAndOnChangeFollowsEveryChange) {
  Application->Initialize();
  TEdit edit(nullptr);
  int changes = 0;
  edit.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &edit);
    changes++;
  };
  EXPECT_EQ(edit.GetText(), u"");
  edit.SetText(u"168.001");
  EXPECT_EQ(edit.GetText(), u"168.001");
  edit.SetText(u"168.001");
  EXPECT_EQ(changes, 1);
  // Text typed into the widget reaches the control too.
  static_cast<QLineEdit*>(vclqt::Widget(edit.GetNative()))->insert(QString::fromUtf16(u"\u00e9"));
  EXPECT_EQ(edit.GetText(), u"168.001\u00e9");
  EXPECT_EQ(changes, 2);
  edit.SetText(u"");
  EXPECT_EQ(edit.GetText(), u"");
  EXPECT_EQ(changes, 3);
}

TEST(EditTest, MaxLengthCutsLongerText) {
  Application->Initialize();
  TEdit edit(nullptr);
  edit.SetMaxLength(4);
  edit.SetText(u"abcdef");
  EXPECT_EQ(edit.GetText(), u"abcd");
  edit.SetMaxLength(0);
  edit.SetText(u"abcdef");
  EXPECT_EQ(edit.GetText(), u"abcdef");
}

}  // namespace
