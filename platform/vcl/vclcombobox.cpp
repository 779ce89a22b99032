// TComboBox without a toolkit: the items' texts, the selected index and the user's pick.
#include "vclcombobox.h"

// ---------------------------------------------------------------------------------------------
// TComboBoxStrings

int TComboBoxStrings::Add(std::u16string_view text) {
  combobox->texts.emplace_back(text);
  if (combobox->GetNative()) combobox->WidgetAdd(text);
  // The widget may select the first item added; the class library's list keeps no selection.
  combobox->ShowItemIndex();
  return GetCount() - 1;
}

int TComboBoxStrings::GetCount() const { return static_cast<int>(combobox->texts.size()); }

UnicodeString TComboBoxStrings::GetString(int index) const {
  if (index < 0 || index >= GetCount()) return UnicodeString();
  return combobox->texts[static_cast<size_t>(index)];
}

void TComboBoxStrings::Clear() {
  combobox->texts.clear();
  combobox->itemindex = -1;
  if (combobox->GetNative()) combobox->WidgetClear();
}

// ---------------------------------------------------------------------------------------------
// TComboBox

void TComboBox::SetItemIndex(int index) {
  itemindex = (index >= 0 && index < items.GetCount()) ? index : -1;
  ShowItemIndex();
}

void TComboBox::Pick(int index) {
  if (index < 0 || index >= items.GetCount()) return;
  UserPicked(index);
}

void TComboBox::UserPicked(int index) {
  itemindex = (index >= 0 && index < items.GetCount()) ? index : -1;
  ShowItemIndex();
  if (OnChange) {
    // The handler may delete the control: it runs on a copy of itself.
    TNotifyEvent handler = OnChange;
    handler(this);
  }
}

void TComboBox::Clean() {
  texts.clear();
  itemindex = -1;
}
