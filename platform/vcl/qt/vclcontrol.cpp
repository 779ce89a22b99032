// TControl and TWinControl on Qt widgets: the widget's hook, geometry, visibility, colours and events.
#include "vclcontrol.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPalette>
#include <QWidget>
#include <algorithm>

#include "vclqt.h"

using vclqt::Q;

/// Sits on a control's widget: hands the widget's events to the control, and tells the
/// control when Qt deletes the widget (with a parent widget that went first).
class TControlHook : public QObject {
 public:
  TControlHook(TControl* owner, QWidget* widget) : QObject(widget), control(owner) {
    widget->installEventFilter(this);
    nativecount++;
  }
  ~TControlHook() override {
    nativecount--;
    if (control) {
      control->widget = nullptr;
      control->hook = nullptr;
    }
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (control && watched == Q(control->widget)) return control->HandleNativeEvent(vclqt::Native(event));
    return false;
  }
  TControl* control;
  /// Hooks alive: one per widget of a control, made with it and deleted with it.
  static long nativecount;
};

long TControlHook::nativecount = 0;

// ---------------------------------------------------------------------------------------------
// TControl

void TControl::NativeHook() {
  hook = new TControlHook(this, Q(widget));
  Q(widget)->hide();
}

void TControl::NativeRelease() {
  if (hook) hook->control = nullptr;
  delete Q(widget);
}

void TControl::NativeAdopt(TNativeControl* parentwidget) { Q(widget)->setParent(Q(parentwidget)); }

void TControl::NativeShow(bool shown, bool) { Q(widget)->setVisible(shown); }

void TControl::NativeReparent() {
  QPoint place = Q(widget)->pos();
  Q(widget)->setParent(parent ? Q(parent->Widget()) : nullptr);
  Q(widget)->move(place);
  // setParent() hides the widget; the control's own flag decides.
  Q(widget)->setVisible(visible);
}

long TControl::GetNativeCount() { return TControlHook::nativecount; }

bool TControl::IsVisibleIn(const TWinControl* ancestor) const {
  if (!widget) return false;
  QWidget* top = ancestor ? Q(ancestor->ExistingNative()) : nullptr;
  return ancestor ? top && Q(widget)->isVisibleTo(top) : Q(widget)->isVisible();
}

int TControl::GetLeft() const { return GetNative() ? Q(widget)->x() : 0; }
int TControl::GetTop() const { return GetNative() ? Q(widget)->y() : 0; }
int TControl::GetWidth() const { return GetNative() ? Q(widget)->width() : 0; }
int TControl::GetHeight() const { return GetNative() ? Q(widget)->height() : 0; }

void TControl::ApplyBounds(int left, int top, int width, int height) {
  if (!Widget()) return;
  width = std::max(width, 0);
  height = std::max(height, 0);
  // move() and pos() both mean the outer corner of a window, so the pair reads back what
  // was set; resize() and size() both mean the inner size.
  Q(widget)->move(left, top);
  Q(widget)->resize(width, height);
  BoundsChanged();
}

bool TControl::GetEnabled() const { return GetNative() ? Q(widget)->isEnabled() : false; }

void TControl::SetEnabled(bool enabled) {
  if (Widget()) Q(widget)->setEnabled(enabled);
}

void TControl::ApplyColor() {
  if (!widget) return;
  QPalette palette = Q(widget)->palette();
  palette.setColor(QPalette::Window, vclqt::ToQColor(color));
  palette.setColor(QPalette::Base, vclqt::ToQColor(color));
  Q(widget)->setPalette(palette);
  Q(widget)->setAutoFillBackground(true);
}

bool TControl::SaveImageToPNG(const char* path) const {
  if (!path || !GetNative()) return false;
  return Q(widget)->grab().save(QString::fromUtf8(path), "PNG");
}

bool TControl::HandleNativeEvent(TNativeEvent* native) {
  QEvent* event = vclqt::Event(native);
  switch (event->type()) {
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && widget && Q(widget)->rect().contains(mouse->position().toPoint()))
        Click();
      return false;
    }
    case QEvent::Resize:
    case QEvent::Move:
      BoundsChanged();
      return false;
    default:
      return false;
  }
}

void TControl::FontChanged() {
  fontset = true;
  if (!widget) return;
  Q(widget)->setFont(vclqt::ToQFont(font));
  QPalette palette = Q(widget)->palette();
  palette.setColor(QPalette::WindowText, vclqt::ToQColor(font.GetColor()));
  palette.setColor(QPalette::Text, vclqt::ToQColor(font.GetColor()));
  Q(widget)->setPalette(palette);
}

// ---------------------------------------------------------------------------------------------
// TWinControl

int TWinControl::GetClientWidth() const { return GetWidth(); }
int TWinControl::GetClientHeight() const { return GetHeight(); }
