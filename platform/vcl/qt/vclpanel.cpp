// TPanel on a QFrame that paints the panel's caption.
#include "vclpanel.h"

#include <QFrame>
#include <QPainter>

#include "vclqt.h"

/// The panel's widget: a frame that draws the caption in its middle.
class TPanelWidget : public QFrame {
 public:
  TPanelWidget() = default;
  TPanel* panel = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The frame draws its bevel first, then the caption goes over the contents rectangle, inside
    // the frame line.
    QFrame::paintEvent(event);
    // After the panel's destructor has cleared the back pointer, only the frame is drawn.
    if (!panel || panel->caption.empty()) return;
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, vclqt::ToQString(panel->caption));
  }
};

static TPanelWidget* NewPanelWidget() {
  vclqt::EnsureApplication();
  return new TPanelWidget();
}

TPanel::TPanel(TComponent* owner) : TWinControl(owner, vclqt::Native(NewPanelWidget())) {
  Clean();
  // The back pointer lets paintEvent read the caption.
  if (auto* widget = static_cast<TPanelWidget*>(vclqt::Widget(GetNative()))) widget->panel = this;
  ApplyBevels();
}

TPanel::~TPanel() {
  if (auto* widget = static_cast<TPanelWidget*>(vclqt::Widget(GetNative()))) widget->panel = nullptr;
  Clean();
}

void TPanel::SetCaption(std::u16string_view newcaption) {
  caption.assign(newcaption);
  // The widget reads the caption at its next paint, so scheduling one is all that is needed.
  if (vclqt::Widget(GetNative())) vclqt::Widget(GetNative())->update();
}

void TPanel::ApplyBevels() {
  auto* frame = static_cast<QFrame*>(vclqt::Widget(GetNative()));
  if (!frame) return;
  // The outer bevel wins; the inner one counts only when the outer is bvNone. Outer bvNone with
  // inner bvLowered gives a sunken panel one pixel wide.
  TBevelCut bevel = bevelouter != bvNone ? bevelouter : bevelinner;
  // bvSpace draws no line, just as no bevel.
  if (bevel == bvNone || bevel == bvSpace) {
    frame->setFrameStyle(QFrame::NoFrame);
  } else {
    frame->setFrameStyle(QFrame::Panel | (bevel == bvLowered ? QFrame::Sunken : QFrame::Raised));
    frame->setLineWidth(1);
  }
}

bool TPanel::HandleNativeEvent(TNativeEvent* event) { return TWinControl::HandleNativeEvent(event); }
