// TCheckBox without a toolkit: its state, and OnClick when the state changes.
#include "vclcheckbox.h"

void TCheckBox::StateChanged(bool newchecked) {
  if (newchecked == checked) return;
  checked = newchecked;
  Click();
}

void TCheckBox::Clean() {
  caption.clear();
  checked = false;
}
