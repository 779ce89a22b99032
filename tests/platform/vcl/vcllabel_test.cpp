// TLabel: the caption is shown as plain text; enabling.
#include "vcllabel.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "vclapplication.h"
#include "vclqt.h"

namespace {

TEST(LabelTest, CaptionIsPlainText) {
  Application->Initialize();
  TLabel label(nullptr);
  // An endpoint text may look like markup; it is shown as written.
  label.SetCaption(u"<b>udp</b>://host:10001");
  EXPECT_EQ(label.GetCaption(), u"<b>udp</b>://host:10001");
  auto* widget = static_cast<QLabel*>(vclqt::Widget(label.GetNative()));
  EXPECT_EQ(widget->text(), QString("<b>udp</b>://host:10001"));
  EXPECT_EQ(widget->textFormat(), Qt::PlainText);
  label.SetEnabled(false);
  EXPECT_FALSE(label.GetEnabled());
  label.SetEnabled(true);
  EXPECT_TRUE(label.GetEnabled());
}

}  // namespace
