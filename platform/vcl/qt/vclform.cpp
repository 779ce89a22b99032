// TForm on a top-level Qt widget: window messages, closing, activation and guarded resizing.
#include "vclform.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "vclapplication.h"
#include "vclcopydata.h"
#include "vclqt.h"

static QWidget* NewFormWidget() {
  vclqt::EnsureApplication();
  return new QWidget(nullptr, Qt::Window);
}

TForm::TForm(TComponent* owner) : TWinControl(owner, vclqt::Native(NewFormWidget())) {
  Clean();
  copydataport = new TCopyDataPort(this);
  WindowProc = [this](TMessage& message) { WndProc(message); };
  lastwidth = GetWidth();
  lastheight = GetHeight();
}

TForm::~TForm() {
  // No other program's block reaches a window that is going.
  delete copydataport;
  copydataport = nullptr;
  if (Application) Application->FormDeleted(this);
  Clean();
}

void TForm::SetCaption(std::u16string_view newcaption) {
  caption.assign(newcaption);
  if (vclqt::Widget(GetNative())) vclqt::Widget(GetNative())->setWindowTitle(vclqt::ToQString(caption));
  // A caption that another window of the user already holds leaves this one unreachable, as
  // the platform finds only one window of a caption.
  if (copydataport) copydataport->Listen(caption);
}

bool TForm::CanResize(int& width, int& height) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, width, height, resize);
  return resize;
}

void TForm::SetBounds(int left, int top, int width, int height) {
  if (width != GetWidth() || height != GetHeight()) {
    if (!CanResize(width, height)) {
      width = GetWidth();
      height = GetHeight();
    }
  }
  resizing = true;
  TWinControl::SetBounds(left, top, width, height);
  resizing = false;
  lastwidth = GetWidth();
  lastheight = GetHeight();
}

void TForm::BoundsChanged() {
  if (!resizing && vclqt::Widget(GetNative()) && (GetWidth() != lastwidth || GetHeight() != lastheight)) {
    // A size that came from outside (the user dragging the border): the handler may still
    // change it, as it would before the change on the platform.
    int width = GetWidth();
    int height = GetHeight();
    if (!CanResize(width, height)) {
      width = lastwidth;
      height = lastheight;
    }
    if (width != GetWidth() || height != GetHeight()) {
      resizing = true;
      vclqt::Widget(GetNative())->resize(width, height);
      resizing = false;
    }
    lastwidth = GetWidth();
    lastheight = GetHeight();
  }
  TWinControl::BoundsChanged();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  bordericons = icons;
  QWidget* widget = vclqt::Widget(GetNative());
  if (!widget) return;
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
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
  Qt::WindowStates states = widget->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (state == wsMinimized) states |= Qt::WindowMinimized;
  if (state == wsMaximized) states |= Qt::WindowMaximized;
  widget->setWindowState(states);
}

bool TForm::GetWorkArea(int& left, int& top, int& width, int& height) const {
  QWidget* widget = vclqt::Widget(GetNative());
  QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
  if (!screen) return false;
  QRect area = screen->availableGeometry();
  left = area.x();
  top = area.y();
  width = area.width();
  height = area.height();
  return true;
}

void TForm::SetVisible(bool newvisible) {
  QWidget* widget = vclqt::Widget(GetNative());
  if (newvisible && !shownonce && widget) {
    shownonce = true;
    if (position == poScreenCenter) {
      QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
      if (screen) {
        QRect area = screen->availableGeometry();
        SetBounds(area.x() + (area.width() - GetWidth()) / 2, area.y() + (area.height() - GetHeight()) / 2,
                  GetWidth(), GetHeight());
      }
    }
  }
  TWinControl::SetVisible(newvisible);
  // The offscreen platform of the tests knows no stacking order and says so on every raise().
  if (newvisible && widget && QGuiApplication::platformName() != QLatin1String("offscreen")) {
    widget->raise();
    widget->activateWindow();
  }
}

void TForm::Close() {
  if (closing) return;
  closing = true;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action != caNone) {
    if (Application && Application->GetMainForm() == this) {
      Hide();
      Application->Terminate();
    } else if (action == caMinimize) {
      SetWindowState(wsMinimized);
    } else {
      Hide();
      // Freed at the loop's next turn, as the platform releases a form: its handlers may
      // still be running further up this call.
      if (action == caFree && vclqt::Widget(GetNative())) QTimer::singleShot(0, vclqt::Widget(GetNative()), [this]() { delete this; });
    }
  }
  closing = false;
}

std::intptr_t TForm::Perform(unsigned int msg, std::uintptr_t wparam, std::intptr_t lparam) {
  TMessage message;
  message.Msg = msg;
  message.WParam = wparam;
  message.LParam = lparam;
  if (WindowProc)
    WindowProc(message);
  else
    WndProc(message);
  return message.Result;
}

void TForm::WndProc(TMessage& message) {
  message.Result = 0;
  switch (message.Msg) {
    case vclmsg::Close:
      Close();
      break;
    case vclmsg::Activate:
      if (message.WParam != 0 && OnActivate) OnActivate(this);
      break;
    default:
      break;
  }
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
      Perform(vclmsg::Activate, 1);
      return false;
    case QEvent::WindowDeactivate:
      Perform(vclmsg::Activate, 0);
      return false;
    default:
      return TWinControl::HandleNativeEvent(native);
  }
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TForm::Clean() {
  caption.clear();
  copydataport = nullptr;
  position = poDesigned;
  bordericons = biSystemMenu | biMinimize | biMaximize;
  shownonce = false;
  closing = false;
  resizing = false;
  lastwidth = 0;
  lastheight = 0;
}
