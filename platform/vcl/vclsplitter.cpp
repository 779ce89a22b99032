// TSplitter without a toolkit: which control it resizes, to what size, and OnMoved.
#include "vclsplitter.h"

#include <algorithm>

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

void TSplitter::Clean() {
  minsize = 30;
  dragging = false;
  dragstart = 0;
  dragleft = 0;
}
