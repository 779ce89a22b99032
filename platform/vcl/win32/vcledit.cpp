// TEdit and TLabel on Win32's EDIT and STATIC controls.
#include "vcledit.h"
#include "vcllabel.h"
#include "vclwin32.h"

using vclwin::H;

TEdit::TEdit(TComponent* owner)
    : TControl(owner, vclwin::Native(vclwin::CreateChild(L"EDIT", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL))) {
  Clean();
}

TEdit::~TEdit() {
  OnChange = nullptr;
  Clean();
}

void TEdit::SetText(std::u16string_view newtext) {
  // With a window, the text only goes to the control, and TextChanged runs later from the
  // EN_CHANGE it sends, so it runs once. Without a window, TextChanged is called here instead.
  if (GetNative()) {
    // The control reports the change back as EN_CHANGE (cut to MaxLength where it applies).
    SetWindowTextW(H(GetNative()), vclwin::W(newtext).c_str());
  } else {
    TextChanged(UnicodeString(newtext));
  }
}

void TEdit::SetMaxLength(int value) {
  // A negative length is clamped to 0 before it is stored and passed to EM_SETLIMITTEXT.
  maxlength = value < 0 ? 0 : value;
  if (GetNative()) SendMessageW(H(GetNative()), EM_SETLIMITTEXT, static_cast<WPARAM>(maxlength), 0);
}

bool TEdit::HandleNativeEvent(TNativeEvent* event) {
  if (event->msg == vclwin::ReflectBase + WM_COMMAND && HIWORD(event->wparam) == EN_CHANGE) {
    int length = GetWindowTextLengthW(event->hwnd);
    // The buffer has one extra slot for the terminator. The count that GetWindowTextW returns
    // bounds the converted text: "abc" gives length 3 and a buffer of 4.
    std::wstring value(static_cast<size_t>(length) + 1, L'\0');
    length = GetWindowTextW(event->hwnd, value.data(), length + 1);
    TextChanged(vclwin::U(value.data(), static_cast<size_t>(length)));
    event->result = 1;
    return true;
  }
  return TControl::HandleNativeEvent(event);
}

// SS_NOTIFY lets the static control receive mouse input, so TControl's WM_LBUTTONUP handling can
// raise Click on a label.
TLabel::TLabel(TComponent* owner) : TControl(owner, vclwin::Native(vclwin::CreateChild(L"STATIC", SS_LEFT | SS_NOTIFY))) {
  Clean();
}

TLabel::~TLabel() { Clean(); }

void TLabel::SetCaption(std::u16string_view newcaption) {
  caption.assign(newcaption);
  if (GetNative()) SetWindowTextW(H(GetNative()), vclwin::W(caption).c_str());
}

void TLabel::Clean() { caption.clear(); }
