// TPanel without a toolkit: its bevels.
#include "vclpanel.h"

void TPanel::SetBevelOuter(TBevelCut bevel) {
  bevelouter = bevel;
  ApplyBevels();
}

void TPanel::SetBevelInner(TBevelCut bevel) {
  bevelinner = bevel;
  ApplyBevels();
}

void TPanel::Clean() {
  caption.clear();
  bevelouter = bvRaised;
  bevelinner = bvNone;
}
