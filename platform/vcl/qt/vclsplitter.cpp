// TSplitter on a plain widget with a resize cursor; dragging resizes the neighbouring control.
#include "vclsplitter.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

#include "vclqt.h"

static QWidget* NewSplitterWidget() {
  vclqt::EnsureApplication();
  auto* widget = new QWidget();
  widget->setCursor(Qt::SplitHCursor);
  return widget;
}

TSplitter::TSplitter(TComponent* owner) : TControl(owner, vclqt::Native(NewSplitterWidget())) {
  Clean();
  // The platform's splitter: 3 pixels wide, on the left.
  SetBounds(0, 0, 3, 100);
  SetAlign(alLeft);
}

TSplitter::~TSplitter() {
  OnMoved = nullptr;
  Clean();
}

TControl* TSplitter::FindResizedControl() const {
  TWinControl* parent = GetParent();
  if (!parent || (GetAlign() != alLeft && GetAlign() != alRight)) return nullptr;
  TControl* before = nullptr;
  for (int index = 0; index < parent->GetControlCount(); index++) {
    TControl* control = parent->GetControl(index);
    if (control == this) break;
    if (control->GetAlign() != GetAlign() || !control->GetVisible()) continue;
    bool touches = GetAlign() == alLeft ? control->GetLeft() + control->GetWidth() == GetLeft()
                                        : control->GetLeft() == GetLeft() + GetWidth();
    if (touches) return control;
    before = control;
  }
  // The aligned controls were placed in their order: the last one before the splitter is
  // its neighbour even when a rounding left a gap.
  return before;
}

bool TSplitter::ResizeTo(TControl* control, int position) {
  if (!control) return false;
  TWinControl* parent = GetParent();
  int limit = parent ? std::max(parent->GetClientWidth() - GetWidth(), 0) : position;
  int size = GetAlign() == alLeft ? position - control->GetLeft() : control->GetLeft() + control->GetWidth() - position - GetWidth();
  size = std::clamp(size, 0, limit);
  if (size < minsize) size = 0;
  control->SetWidth(size);
  return true;
}

bool TSplitter::MoveTo(int position) {
  if (!ResizeTo(FindResizedControl(), position)) return false;
  Moved();
  return true;
}

void TSplitter::Moved() {
  if (OnMoved) {
    TNotifyEvent handler = OnMoved;
    handler(this);
  }
}

bool TSplitter::HandleNativeEvent(TNativeEvent* native) {
  QEvent* event = vclqt::Event(native);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      dragging = true;
      dragstart = static_cast<int>(mouse->globalPosition().x());
      dragleft = GetLeft();
      return true;
    }
    case QEvent::MouseMove: {
      if (!dragging) return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      ResizeTo(FindResizedControl(), dragleft + static_cast<int>(mouse->globalPosition().x()) - dragstart);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!dragging || mouse->button() != Qt::LeftButton) return false;
      dragging = false;
      ResizeTo(FindResizedControl(), dragleft + static_cast<int>(mouse->globalPosition().x()) - dragstart);
      Moved();
      return true;
    }
    default:
      return TControl::HandleNativeEvent(native);
  }
}

void TSplitter::Clean() {
  minsize = 30;
  dragging = false;
  dragstart = 0;
  dragleft = 0;
}
