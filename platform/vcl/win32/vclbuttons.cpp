// TBitBtn and TCheckBox on Win32 buttons: their clicks arrive as BN_CLICKED, reflected by the parent.
#include "vclbitbtn.h"
#include "vclcheckbox.h"
#include "vclwin32.h"

using vclwin::H;

// ---------------------------------------------------------------------------------------------
// TBitBtn

TBitBtn::TBitBtn(TComponent* owner) : TControl(owner, vclwin::Native(vclwin::CreateChild(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON))) {
  // Clean empties the stored caption, so a new button's text matches the empty window text that
  // CreateChild gives it.
  Clean();
}

TBitBtn::~TBitBtn() {
  OnClick = nullptr;
  Clean();
}

void TBitBtn::SetCaption(std::u16string_view newcaption) {
  caption.assign(newcaption);
  // Without a native window only the stored caption changes. vclwin::W turns the UTF-16 text into
  // the wide string that SetWindowTextW takes.
  if (GetNative()) SetWindowTextW(H(GetNative()), vclwin::W(caption).c_str());
}

bool TBitBtn::HandleNativeEvent(TNativeEvent* event) {
  // The button's own BN_CLICKED is the click (also BM_CLICK from another program); the
  // mouse's release alone is not.
  if (event->msg == WM_LBUTTONUP) return false;
  // BN_CLICKED comes in as ReflectBase + WM_COMMAND because ReflectToChild, in the parent's hook
  // or in the parking window, sends child notifications back. The result of 1 is nonzero, so
  // ReflectToChild treats the notification as taken.
  if (event->msg == vclwin::ReflectBase + WM_COMMAND && HIWORD(event->wparam) == BN_CLICKED) {
    Click();
    event->result = 1;
    return true;
  }
  // Other messages, such as WM_SIZE or the reflected colour messages, get TControl's common
  // handling.
  return TControl::HandleNativeEvent(event);
}

void TBitBtn::Clean() { caption.clear(); }

// ---------------------------------------------------------------------------------------------
// TCheckBox

TCheckBox::TCheckBox(TComponent* owner)
    : TControl(owner, vclwin::Native(vclwin::CreateChild(L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX))) {
  Clean();
}

TCheckBox::~TCheckBox() {
  OnClick = nullptr;
  Clean();
}

void TCheckBox::SetCaption(std::u16string_view newcaption) {
  caption.assign(newcaption);
  if (GetNative()) SetWindowTextW(H(GetNative()), vclwin::W(caption).c_str());
}

void TCheckBox::SetChecked(bool value) {
  // BM_SETCHECK raises no BN_CLICKED, so StateChanged is called here directly. It runs even
  // without a window, so the stored state still follows the new value.
  if (GetNative()) SendMessageW(H(GetNative()), BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
  StateChanged(value);
}

bool TCheckBox::HandleNativeEvent(TNativeEvent* event) {
  // The release is left to the default procedure so that TControl's click-on-release does not
  // fire. A click changes the state only through BN_CLICKED.
  if (event->msg == WM_LBUTTONUP) return false;
  if (event->msg == vclwin::ReflectBase + WM_COMMAND && HIWORD(event->wparam) == BN_CLICKED) {
    // BS_AUTOCHECKBOX has already flipped the check by the time BN_CLICKED arrives, so the new
    // state is read back with BM_GETCHECK. Any value other than BST_CHECKED counts as unchecked.
    StateChanged(SendMessageW(event->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED);
    event->result = 1;
    return true;
  }
  return TControl::HandleNativeEvent(event);
}
