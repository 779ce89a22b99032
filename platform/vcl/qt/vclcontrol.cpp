// TControl and TWinControl on Qt widgets: geometry, visibility, events and alignment.
#include "vclcontrol.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPalette>
#include <QWidget>
#include <algorithm>

#include "vclqt.h"

/// Sits on a control's widget: hands the widget's events to the control, and tells the
/// control when Qt deletes the widget (with a parent widget that went first).
class TControlHook : public QObject {
 public:
  TControlHook(TControl* owner, QWidget* widget) : QObject(widget), control(owner) {
    widget->installEventFilter(this);
  }
  ~TControlHook() override {
    if (control) {
      control->widget = nullptr;
      control->hook = nullptr;
    }
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (control && watched == control->widget) return control->HandleEvent(event);
    return false;
  }
  TControl* control;
};

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner, QWidget* newwidget) : TComponent(owner) {
  Clean();
  widget = newwidget;
  if (widget) {
    hook = new TControlHook(this, widget);
    widget->hide();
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
  delete widget;
  Clean();
}

QWidget* TControl::GetWidget() const { return const_cast<TControl*>(this)->Widget(); }

QWidget* TControl::Widget() {
  if (!widgetlater) return widget;
  widgetlater = false;
  widget = MakeWidget();
  if (!widget) return nullptr;
  hook = new TControlHook(this, widget);
  widget->hide();
  if (parent) {
    if (QWidget* parentwidget = parent->Widget()) widget->setParent(parentwidget);
  }
  if (colorset) ApplyColor();
  // Through the kind's own handler, which passes the font on to what the kind draws with.
  if (fontset) FontChanged();
  WidgetMade();
  widget->setVisible(visible);
  return widget;
}

int TControl::GetLeft() const { return GetWidget() ? widget->x() : 0; }
int TControl::GetTop() const { return GetWidget() ? widget->y() : 0; }
int TControl::GetWidth() const { return GetWidget() ? widget->width() : 0; }
int TControl::GetHeight() const { return GetWidget() ? widget->height() : 0; }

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
  widget->move(left, top);
  widget->resize(width, height);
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
  if (widget) widget->setVisible(newvisible);
  if (parent && align != alNone && changed) parent->AlignControls();
}

bool TControl::GetEnabled() const { return GetWidget() ? widget->isEnabled() : false; }

void TControl::SetEnabled(bool enabled) {
  if (Widget()) widget->setEnabled(enabled);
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
    QPoint place = widget->pos();
    widget->setParent(newparent ? newparent->Widget() : nullptr);
    widget->move(place);
    // setParent() hides the widget; the control's own flag decides.
    widget->setVisible(visible);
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
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, vclqt::ToQColor(color));
  palette.setColor(QPalette::Base, vclqt::ToQColor(color));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

bool TControl::SaveImageToPNG(const char* path) const {
  if (!path || !GetWidget()) return false;
  return widget->grab().save(QString::fromUtf8(path), "PNG");
}

bool TControl::HandleEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && widget && widget->rect().contains(mouse->position().toPoint()))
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
  widget->setFont(vclqt::ToQFont(font));
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, vclqt::ToQColor(font.GetColor()));
  palette.setColor(QPalette::Text, vclqt::ToQColor(font.GetColor()));
  widget->setPalette(palette);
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

TWinControl::TWinControl(TComponent* owner, QWidget* newwidget) : TControl(owner, newwidget) { Clean(); }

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
