// TComboBox on a Win32 drop-down list: the user's pick arrives as CBN_SELCHANGE.
#include "vclcombobox.h"

#include "vclwin32.h"

using vclwin::H;

TComboBox::TComboBox(TComponent* owner)
    : TControl(owner, vclwin::Native(vclwin::CreateChild(L"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST))),
      items(this) {
  Clean();
}

TComboBox::~TComboBox() {
  OnChange = nullptr;
  Clean();
}

void TComboBox::WidgetAdd(std::u16string_view text) {
  SendMessageW(H(GetNative()), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(vclwin::W(text).c_str()));
}

void TComboBox::WidgetClear() { SendMessageW(H(GetNative()), CB_RESETCONTENT, 0, 0); }

// CB_SETCURSEL sends no notification: the code's changes run no handler.
void TComboBox::ShowItemIndex() {
  if (GetNative()) SendMessageW(H(GetNative()), CB_SETCURSEL, static_cast<WPARAM>(itemindex), 0);
}

bool TComboBox::HandleNativeEvent(TNativeEvent* event) {
  if (event->msg == vclwin::ReflectBase + WM_COMMAND && HIWORD(event->wparam) == CBN_SELCHANGE) {
    UserPicked(static_cast<int>(SendMessageW(event->hwnd, CB_GETCURSEL, 0, 0)));
    event->result = 1;
    return true;
  }
  return TControl::HandleNativeEvent(event);
}
