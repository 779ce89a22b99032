// TControl and TWinControl on Qt widgets: geometry, visibility, events and alignment.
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

TControl::TControl(TComponent* owner, TNativeControl* newwidget) : TComponent(owner) {
  Clean();
  widget = newwidget;
  if (widget) {
    hook = new TControlHook(this, Q(widget));
    Q(widget)->hide();
  }
  font.OnChange = [this]() { FontChanged(); };
}

TControl::TControl(TComponent* owner, WIDGETLATER) : TComponent(owner) {
  Clean();
  widgetlater = true;
  font.OnChange = [this]() { FontChanged(); };
}

TControl::~TControl() {
  font.OnChange = nullptr;
  if (parent) {
    auto& siblings = parent->controls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent = nullptr;
  }
  if (hook) hook->control = nullptr;
  delete Q(widget);
  Clean();
}

TNativeControl* TControl::GetNative() const { return const_cast<TControl*>(this)->Widget(); }

long TControl::GetNativeCount() { return TControlHook::nativecount; }

bool TControl::IsVisibleIn(const TWinControl* ancestor) const {
  if (!widget) return false;
  QWidget* top = ancestor ? Q(ancestor->ExistingNative()) : nullptr;
  return ancestor ? top && Q(widget)->isVisibleTo(top) : Q(widget)->isVisible();
}

TNativeControl* TControl::Widget() {
  if (!widgetlater) return widget;
  widgetlater = false;
  widget = MakeNative();
  if (!widget) return nullptr;
  hook = new TControlHook(this, Q(widget));
  Q(widget)->hide();
  if (parent) {
    if (TNativeControl* parentwidget = parent->Widget()) Q(widget)->setParent(Q(parentwidget));
  }
  if (colorset) ApplyColor();
  // Through the kind's own handler, which passes the font on to what the kind draws with.
  if (fontset) FontChanged();
  WidgetMade();
  Q(widget)->setVisible(visible);
  return widget;
}

int TControl::GetLeft() const { return GetNative() ? Q(widget)->x() : 0; }
int TControl::GetTop() const { return GetNative() ? Q(widget)->y() : 0; }
int TControl::GetWidth() const { return GetNative() ? Q(widget)->width() : 0; }
int TControl::GetHeight() const { return GetNative() ? Q(widget)->height() : 0; }

void TControl::SetBounds(int left, int top, int width, int height) {
  ApplyBounds(left, top, width, height);
  // A hidden control takes no room: its siblings keep their places. (A panel may hold very
  // many hidden controls, one page per origin: each of them must not cost a walk through all.)
  if (parent && align != alNone && visible) parent->AlignControls();
}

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

void TControl::SetAlign(TAlign newalign) {
  align = newalign;
  if (parent && visible) parent->AlignControls();
}

void TControl::SetVisible(bool newvisible) {
  bool changed = newvisible != visible;
  visible = newvisible;
  // A control that is hidden needs no widget yet.
  if (newvisible) Widget();
  if (widget) Q(widget)->setVisible(newvisible);
  if (parent && align != alNone && changed) parent->AlignControls();
}

bool TControl::GetEnabled() const { return GetNative() ? Q(widget)->isEnabled() : false; }

void TControl::SetEnabled(bool enabled) {
  if (Widget()) Q(widget)->setEnabled(enabled);
}

void TControl::SetParent(TWinControl* newparent) {
  if (newparent == parent) return;
  if (parent) {
    auto& siblings = parent->controls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    TWinControl* old = parent;
    parent = nullptr;
    if (visible) old->AlignControls();
  }
  parent = newparent;
  if (widget) {
    QPoint place = Q(widget)->pos();
    Q(widget)->setParent(newparent ? Q(newparent->Widget()) : nullptr);
    Q(widget)->move(place);
    // setParent() hides the widget; the control's own flag decides.
    Q(widget)->setVisible(visible);
  }
  if (parent) {
    parent->controls.push_back(this);
    if (visible) parent->AlignControls();
  }
}

void TControl::SetColor(TColor newcolor) {
  color = newcolor;
  colorset = true;
  ApplyColor();
}

void TControl::ApplyColor() {
  if (!widget) return;
  QPalette palette = Q(widget)->palette();
  palette.setColor(QPalette::Window, vclqt::ToQColor(color));
  palette.setColor(QPalette::Base, vclqt::ToQColor(color));
  Q(widget)->setPalette(palette);
  Q(widget)->setAutoFillBackground(true);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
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

void TControl::Clean() {
  widget = nullptr;
  widgetlater = false;
  colorset = false;
  fontset = false;
  hook = nullptr;
  parent = nullptr;
  align = alNone;
  visible = false;
  color = clSilver;
}

// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner, TNativeControl* newwidget) : TControl(owner, newwidget) { Clean(); }

TWinControl::TWinControl(TComponent* owner, WIDGETLATER later) : TControl(owner, later) { Clean(); }

TWinControl::~TWinControl() {
  // A child leaves this list while it is deleted; its widget goes before this one's.
  while (!controls.empty()) delete controls.back();
  Clean();
}

TControl* TWinControl::GetControl(int index) const {
  if (index < 0 || index >= GetControlCount()) return nullptr;
  return controls[static_cast<size_t>(index)];
}

int TWinControl::GetClientWidth() const { return GetWidth(); }
int TWinControl::GetClientHeight() const { return GetHeight(); }

void TWinControl::AlignControls() {
  int left = 0;
  int top = 0;
  int right = GetClientWidth();
  int bottom = GetClientHeight();
  const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
  for (TAlign kind : order) {
    for (TControl* child : controls) {
      if (child->align != kind || !child->visible) continue;
      int width = std::max(right - left, 0);
      int height = std::max(bottom - top, 0);
      switch (kind) {
        case alTop: {
          int h = std::min(child->GetHeight(), height);
          child->ApplyBounds(left, top, width, h);
          top += h;
          break;
        }
        case alBottom: {
          int h = std::min(child->GetHeight(), height);
          child->ApplyBounds(left, bottom - h, width, h);
          bottom -= h;
          break;
        }
        case alLeft: {
          int w = std::min(child->GetWidth(), width);
          child->ApplyBounds(left, top, w, height);
          left += w;
          break;
        }
        case alRight: {
          int w = std::min(child->GetWidth(), width);
          child->ApplyBounds(right - w, top, w, height);
          right -= w;
          break;
        }
        case alClient:
          child->ApplyBounds(left, top, width, height);
          break;
        case alNone:
          break;
      }
    }
  }
}

void TWinControl::Clean() { controls.clear(); }
