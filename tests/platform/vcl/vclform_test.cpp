// TForm: caption and geometry, OnCanResize, closing, activation and the window procedure.
#include "vclform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>
#include <vector>

#include "vclapplication.h"
#include "vclqt.h"

namespace {

// Each test gets a fresh ownerless form on an initialized application, and TearDown deletes it, so
// handlers, size and window procedure never carry over from one test to the next.
class FormTest : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
  }
  void TearDown() override { delete form; }
  TForm* form = nullptr;
};

TEST_F(FormTest, CaptionAndGeometryReadBack) {
  form->SetCaption(u"Lab A");
  form->SetBounds(10, 20, 1536, 793);
  // Showing the form and turning the loop once lets the widget take the title and geometry before
  // both the control's getters and the widget's own title are read back.
  form->Show();
  Application->ProcessMessages();
  EXPECT_EQ(form->GetCaption(), u"Lab A");
  EXPECT_EQ(vclqt::Widget(form->GetNative())->windowTitle(), QString("Lab A"));
  EXPECT_EQ(form->GetLeft(), 10);
  EXPECT_EQ(form->GetTop(), 20);
  EXPECT_EQ(form->GetWidth(), 1536);
  EXPECT_EQ(form->GetHeight(), 793);
}

/// The monitor's rule: too narrow becomes 1526, too low becomes 300.
void MonitorCanResize(TObject*, int& width, int& height, bool& resize) {
  // The comparisons use <=, so the boundary values 1520 and 132 are themselves raised; resize is
  // set to true so the adjusted size is the one applied.
  if (width <= 1520) width = 1526;
  if (height <= 132) height = 300;
  resize = true;
}

TEST_F(FormTest, CanResizeAdjustsSizesSetByCode) {
  form->OnCanResize = MonitorCanResize;
  struct {
    int width, height, expectwidth, expectheight;
  } cases[] = {{1400, 700, 1526, 700}, {1600, 700, 1600, 700}, {1600, 100, 1600, 300}, {1520, 132, 1526, 300}};
  for (auto& c : cases) {
    form->SetBounds(0, 0, c.width, c.height);
    EXPECT_EQ(form->GetWidth(), c.expectwidth) << c.width;
    EXPECT_EQ(form->GetHeight(), c.expectheight) << c.height;
  }
}

TEST_F(FormTest, CanResizeAdjustsSizesFromOutside) {
  // The size is set before the handler is attached, so 1600 by 700 is taken as is and only the
  // later outside resizes pass through the rule.
  form->SetBounds(0, 0, 1600, 700);
  form->OnCanResize = MonitorCanResize;
  form->Show();
  Application->ProcessMessages();
  // As the user's drag of the border arrives: a resize of the window itself.
  vclqt::Widget(form->GetNative())->resize(1400, 700);
  Application->ProcessMessages();
  EXPECT_EQ(form->GetWidth(), 1526);
  // At 1700 wide the width is over 1520 and at 500 high the height is over 132, so this outside
  // resize is kept unchanged.
  vclqt::Widget(form->GetNative())->resize(1700, 500);
  Application->ProcessMessages();
  EXPECT_EQ(form->GetWidth(), 1700);
  EXPECT_EQ(form->GetHeight(), 500);
}

TEST_F(FormTest, RefusedResizeKeepsTheSize) {
  form->SetBounds(5, 5, 300, 200);
  // The handler vetoes every size change, yet the move to 7, 8 still happens: left reads 7 while
  // width and height stay at 300 and 200.
  form->OnCanResize = [](TObject*, int&, int&, bool& resize) { resize = false; };
  form->SetBounds(7, 8, 500, 400);
  EXPECT_EQ(form->GetLeft(), 7);
  EXPECT_EQ(form->GetWidth(), 300);
  EXPECT_EQ(form->GetHeight(), 200);
}

TEST_F(FormTest, ReplacedWindowProcedureSeesMessagesAndPassesOnTheRest) {
  std::vector<unsigned int> seen;
  int closes = 0;
  form->OnClose = [&](TObject*, TCloseAction&) { closes++; };
  // The form's own procedure is kept so the replacement can pass messages on, and so it can be put
  // back at the end.
  TWndMethod oldproc = form->WindowProc;
  form->WindowProc = [&](TMessage& message) {
    seen.push_back(message.Msg);
    if (message.Msg == 0x004A) {  // handled here, not passed on
      message.Result = 7;
      return;
    }
    oldproc(message);
  };
  // Perform returns message.Result: the replacement sets 7 for 0x004A, while User + 1 goes to the
  // old procedure and comes back as 0.
  EXPECT_EQ(form->Perform(0x004A, 1, 2), 7);
  EXPECT_EQ(form->Perform(vclmsg::User + 1), 0);
  // OnClose can only run if the replacement forwarded the close message to the old procedure, so a
  // count of 1 proves the forwarding.
  form->Perform(vclmsg::Close);
  EXPECT_EQ(closes, 1);  // the form's own procedure closed it
  EXPECT_EQ(seen, (std::vector<unsigned int>{0x004A, vclmsg::User + 1, vclmsg::Close}));

  // Once the old procedure is back, Perform bypasses the lambda, so seen stays at three entries.
  form->WindowProc = oldproc;
  form->Perform(0x004A);
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(FormTest, ClosingFromTheWindowGoesThroughTheWindowProcedure) {
  form->Show();
  int closes = 0;
  form->OnClose = [&](TObject*, TCloseAction&) { closes++; };
  TWndMethod oldproc = form->WindowProc;
  bool swallow = true;
  form->WindowProc = [&](TMessage& message) {
    // While swallow is true the close message never reaches the form's own procedure, so OnClose
    // does not run and the window is not hidden.
    if (message.Msg == vclmsg::Close && swallow) return;
    oldproc(message);
  };
  // The window manager's close button arrives as a close event of the window.
  vclqt::Widget(form->GetNative())->close();
  // The widget's close is routed through WindowProc as a close message; swallowed there, the form
  // counts no close and stays visible.
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(form->GetVisible());
  swallow = false;
  vclqt::Widget(form->GetNative())->close();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(form->GetVisible());
  // The lambda holds references to this test's locals (swallow, closes, oldproc), so the form's
  // procedure is restored before they go out of scope and TearDown deletes the form.
  form->WindowProc = oldproc;
}

TEST_F(FormTest, CloseActionDecides) {
  form->Show();
  // caNone returned from OnClose keeps the form shown; with no handler at all, Close hides it.
  form->OnClose = [](TObject*, TCloseAction& action) { action = caNone; };
  form->Close();
  EXPECT_TRUE(form->GetVisible());
  form->OnClose = nullptr;
  form->Close();
  EXPECT_FALSE(form->GetVisible());
}

TEST_F(FormTest, ActivationRunsOnActivate) {
  int activations = 0;
  form->OnActivate = [&](TObject* sender) {
    EXPECT_EQ(sender, form);
    activations++;
  };
  // A WParam of 0 does not run OnActivate, while 1 does, so only the second Perform raises the
  // count.
  form->Perform(vclmsg::Activate, 0);
  EXPECT_EQ(activations, 0);
  form->Perform(vclmsg::Activate, 1);
  EXPECT_EQ(activations, 1);
  // The platform's activation of the window arrives the same way.
  form->Show();
  // Making the widget the active window and turning the loop delivers the platform's activation as
  // the same message, raising the count to 2.
  QApplication::setActiveWindow(vclqt::Widget(form->GetNative()));
  Application->ProcessMessages();
  EXPECT_EQ(activations, 2);
}

TEST_F(FormTest, CentredOnTheScreenWhenFirstShown) {
  form->SetBounds(0, 0, 200, 100);
  form->SetPosition(poScreenCenter);
  form->Show();
  QRect area = vclqt::Widget(form->GetNative())->screen()->availableGeometry();
  // Integer division centres within the available area; for an area at x 0 and 1920 wide this
  // gives 0 + (1920 - 200) / 2 = 860. No loop turn follows Show, so the centring is done by Show
  // itself.
  EXPECT_EQ(form->GetLeft(), area.x() + (area.width() - 200) / 2);
  EXPECT_EQ(form->GetTop(), area.y() + (area.height() - 100) / 2);
}

TEST_F(FormTest, WithoutTitleBarButtons) {
  // A value of 0 for the border icons must leave the widget's flags without the close, minimize
  // and maximize button hints.
  form->SetBorderIcons(0);
  Qt::WindowFlags flags = vclqt::Widget(form->GetNative())->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

}  // namespace
