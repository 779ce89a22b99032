// TEdit without a toolkit: the control's copy of the text and OnChange.
#include "vcledit.h"

void TEdit::TextChanged(const UnicodeString& newtext) {
  if (newtext == text) return;
  text = newtext;
  if (OnChange) {
    TNotifyEvent handler = OnChange;
    handler(this);
  }
}

void TEdit::Clean() {
  text.clear();
  maxlength = 0;
}
