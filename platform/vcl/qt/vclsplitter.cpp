// TSplitter on a plain widget with a resize cursor: the mouse drags it.
#include "vclsplitter.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "vclqt.h"

static QWidget* NewSplitterWidget() {
  vclqt::EnsureApplication();
  auto* widget = new QWidget();
  // The widget shows a horizontal resize cursor.
  widget->setCursor(Qt::SplitHCursor);
  return widget;
}

TSplitter::TSplitter(TComponent* owner) : TControl(owner, vclqt::Native(NewSplitterWidget())) {
  Clean();
  // The platform's splitter: 3 pixels wide, on the left.
  SetBounds(0, 0, 3, 100);
  SetAlign(alLeft);
}

bool TSplitter::HandleNativeEvent(TNativeEvent* native) {
  QEvent* event = vclqt::Event(native);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      dragging = true;
      // The start is taken in global coordinates because the splitter itself moves during the
      // drag, which would shift local coordinates under the pointer.
      dragstart = static_cast<int>(mouse->globalPosition().x());
      dragleft = GetLeft();
      return true;
    }
    case QEvent::MouseMove: {
      // Mouse moves without a left-button press are passed on as unhandled.
      if (!dragging) return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The new position is the left edge at the press plus the pointer's travel: pressed at x=400
      // with the splitter at 200, a pointer now at 430 gives 230.
      ResizeTo(FindResizedControl(), dragleft + static_cast<int>(mouse->globalPosition().x()) - dragstart);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!dragging || mouse->button() != Qt::LeftButton) return false;
      dragging = false;
      ResizeTo(FindResizedControl(), dragleft + static_cast<int>(mouse->globalPosition().x()) - dragstart);
      // Moved is reported once, on release, not for each move.
      Moved();
      return true;
    }
    default:
      return TControl::HandleNativeEvent(native);
  }
}
