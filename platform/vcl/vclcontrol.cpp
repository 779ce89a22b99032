// TControl and TWinControl without a toolkit: the control's own state, its place among its parent's children, alignment.
#include "vclcontrol.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner, TNativeControl* newwidget) : TComponent(owner) {
  Clean();
  widget = newwidget;
  if (widget) NativeHook();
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
  NativeRelease();
  Clean();
}

TNativeControl* TControl::GetNative() const { return const_cast<TControl*>(this)->Widget(); }

TNativeControl* TControl::Widget() {
  if (!widgetlater) return widget;
  widgetlater = false;
  widget = MakeNative();
  if (!widget) return nullptr;
  NativeHook();
  if (parent) {
    if (TNativeControl* parentwidget = parent->Widget()) NativeAdopt(parentwidget);
  }
  if (colorset) ApplyColor();
  // Through the kind's own handler, which passes the font on to what the kind draws with.
  if (fontset) FontChanged();
  WidgetMade();
  NativeShow(visible, false);
  return widget;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  ApplyBounds(left, top, width, height);
  // A hidden control takes no room: its siblings keep their places. (A panel may hold very
  // many hidden controls, one page per origin: each of them must not cost a walk through all.)
  if (parent && align != alNone && visible) parent->AlignControls();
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
  if (widget) NativeShow(newvisible, true);
  if (parent && align != alNone && changed) parent->AlignControls();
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
  if (widget) NativeReparent();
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

void TControl::Click() {
  if (OnClick) OnClick(this);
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
