// TForm on a top-level Qt widget: title, flags, state, screen, and the window's close and activation events.
#include "vclform.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "vclqt.h"

TNativeControl* TForm::NewWindow() {
  vclqt::EnsureApplication();
  return vclqt::Native(new QWidget(nullptr, Qt::Window));
}

void TForm::ShowCaption() { vclqt::Widget(GetNative())->setWindowTitle(vclqt::ToQString(caption)); }

void TForm::ResizeWindow(int width, int height) { vclqt::Widget(GetNative())->resize(width, height); }

// The offscreen platform has no windows to raise or activate, so nothing is done there.
void TForm::BringToFront() {
  // The offscreen platform of the tests knows no stacking order and says so on every raise().
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  vclqt::Widget(GetNative())->raise();
  vclqt::Widget(GetNative())->activateWindow();
}

// Deletion is queued through a zero-delay single shot tied to the widget, so the form is deleted
// once control returns to the event loop rather than inside the handler that asked for it. Without
// a widget nothing is queued and the form stays.
void TForm::DeleteLater() {
  if (QWidget* widget = vclqt::Widget(GetNative())) QTimer::singleShot(0, widget, [this]() { delete this; });
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  bordericons = icons;
  QWidget* widget = vclqt::Widget(GetNative());
  if (!widget) return;
  // CustomizeWindowHint turns off the default decorations, so only the hints added below appear;
  // the title bar is always kept.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // Minimize and maximize buttons are added only together with biSystemMenu: biMinimize alone
  // gives a title bar with no buttons at all.
  if (icons & biSystemMenu) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (icons & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
    if (icons & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
  }
  widget->setWindowFlags(flags);
  // Changing the flags hides a window; the form's own flag decides.
  widget->setVisible(GetVisible());
}

TWindowState TForm::GetWindowState() const {
  QWidget* widget = vclqt::Widget(GetNative());
  if (!widget) return wsNormal;
  if (widget->windowState() & Qt::WindowMinimized) return wsMinimized;
  if (widget->windowState() & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  QWidget* widget = vclqt::Widget(GetNative());
  if (!widget) return;
  // Other state bits such as full screen or active are kept; only minimized and maximized are
  // replaced, so wsNormal clears both.
  Qt::WindowStates states = widget->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (state == wsMinimized) states |= Qt::WindowMinimized;
  if (state == wsMaximized) states |= Qt::WindowMaximized;
  widget->setWindowState(states);
}

bool TForm::GetWorkArea(int& left, int& top, int& width, int& height) const {
  QWidget* widget = vclqt::Widget(GetNative());
  // Falls back to the primary screen when there is no widget or it has no screen yet; the result
  // is false only when Qt has no screen at all.
  QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  if (!screen) return false;
  QRect area = screen->availableGeometry();
  left = area.x();
  top = area.y();
  width = area.width();
  height = area.height();
  return true;
}

bool TForm::HandleNativeEvent(TNativeEvent* native) {
  QEvent* event = vclqt::Event(native);
  switch (event->type()) {
    case QEvent::Close:
      // The window manager's close button: the form decides through its window procedure.
      event->ignore();
      Perform(vclmsg::Close);
      return true;
    case QEvent::WindowActivate:
      // Activation and deactivation return false, so the event still goes on to Qt's own handling.
      Perform(vclmsg::Activate, 1);
      return false;
    case QEvent::WindowDeactivate:
      Perform(vclmsg::Activate, 0);
      return false;
    default:
      return TWinControl::HandleNativeEvent(native);
  }
}
