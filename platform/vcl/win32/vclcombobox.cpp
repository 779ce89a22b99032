// TComboBox on a Win32 drop-down list: the user's pick arrives as CBN_SELCHANGE.
#include "vclcombobox.h"

#include "vclwin32.h"

using vclwin::H;

int TComboBoxStrings::Add(std::u16string_view text) {
  combobox->texts.emplace_back(text);
  if (combobox->GetNative())
    SendMessageW(H(combobox->GetNative()), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(vclwin::W(text).c_str()));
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
  if (combobox->GetNative()) SendMessageW(H(combobox->GetNative()), CB_RESETCONTENT, 0, 0);
}

TComboBox::TComboBox(TComponent* owner)
    : TControl(owner, vclwin::Native(vclwin::CreateChild(L"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST))),
      items(this) {
  Clean();
}

TComboBox::~TComboBox() {
  OnChange = nullptr;
  Clean();
}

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
    TNotifyEvent handler = OnChange;
    handler(this);
  }
}

// CB_SETCURSEL sends no notification: the code's changes run no handler.
void TComboBox::ShowItemIndex() {
  if (GetNative()) SendMessageW(H(GetNative()), CB_SETCURSEL, static_cast<WPARAM>(itemindex), 0);
}

void TComboBox::Clean() {
  texts.clear();
  itemindex = -1;
}

bool TComboBox::HandleNativeEvent(TNativeEvent* event) {
  if (event->msg == vclwin::ReflectBase + WM_COMMAND && HIWORD(event->wparam) == CBN_SELCHANGE) {
    UserPicked(static_cast<int>(SendMessageW(event->hwnd, CB_GETCURSEL, 0, 0)));
    event->result = 1;
    return true;
  }
  return TControl::HandleNativeEvent(event);
}
