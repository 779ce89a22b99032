// TControl and TWinControl on Win32 windows: the window's hook, geometry, visibility, colours and messages.
#include "vclcontrol.h"

#include <algorithm>

#include "vclwin32.h"

namespace {

/// A child control's notification goes back to the child, which knows what it means: true,
/// with the answer to give, when the child took it.
bool ReflectToChild(HWND window, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  HWND child = nullptr;
  if (msg == WM_COMMAND && lparam) child = reinterpret_cast<HWND>(lparam);
  if (msg == WM_NOTIFY && lparam) child = reinterpret_cast<NMHDR*>(lparam)->hwndFrom;
  if ((msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORBTN || msg == WM_CTLCOLOREDIT) && lparam)
    child = reinterpret_cast<HWND>(lparam);
  if (!child || child == window || !vclwin::ControlOf(child)) return false;
  result = SendMessageW(child, vclwin::ReflectBase + msg, wparam, lparam);
  return result || msg == WM_NOTIFY;
}

}  // namespace

/// Sits on a control's window (a subclass of it): hands the window's messages to the control,
/// reflects the notifications of child controls back to them, and tells the control when the
/// window is destroyed (with a parent window that went first).
class TControlHook {
 public:
  TControlHook(TControl* owner, HWND newwindow) : control(owner), window(newwindow) {
    SetPropW(window, L"NorvaneControl", reinterpret_cast<HANDLE>(owner));
    SetWindowSubclass(window, Proc, 1, reinterpret_cast<DWORD_PTR>(this));
    nativecount++;
  }

  static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
    auto* hook = reinterpret_cast<TControlHook*>(data);
    if (msg == WM_NCDESTROY) {
      RemoveWindowSubclass(window, Proc, 1);
      RemovePropW(window, L"NorvaneControl");
      if (HANDLE font = RemovePropW(window, L"NorvaneFont")) DeleteObject(font);
      if (HANDLE brush = RemovePropW(window, L"NorvaneBrush")) DeleteObject(brush);
      if (hook->control) {
        hook->control->widget = nullptr;
        hook->control->hook = nullptr;
      }
      nativecount--;
      delete hook;
      return DefSubclassProc(window, msg, wparam, lparam);
    }
    LRESULT result = 0;
    if (ReflectToChild(window, msg, wparam, lparam, result)) return result;
    if (hook->control) {
      TNativeEvent event{window, msg, wparam, lparam, 0};
      if (hook->control->HandleNativeEvent(&event)) return event.result;
    }
    return DefSubclassProc(window, msg, wparam, lparam);
  }

  TControl* control;
  HWND window;
  static long nativecount;
};

long TControlHook::nativecount = 0;

namespace vclwin {

namespace {
LRESULT CALLBACK WindowClassProc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (window == Parking()) {
    if (msg == WM_APP) {
      RunQueued();
      return 0;
    }
    // Controls are made on the parking window and placed on their parents later. A tree view,
    // a combo box and an edit keep sending their notifications to the window they were made
    // on (they keep it from their creation), so the parking window hands them back as the
    // parent would: else selecting a node, choosing an entry or typing would go unseen.
    LRESULT result = 0;
    if (ReflectToChild(window, msg, wparam, lparam, result)) return result;
  }
  return DefWindowProcW(window, msg, wparam, lparam);
}
}  // namespace

const wchar_t* WindowClass() { return L"NorvaneWindow"; }

void EnsureApplication() {
  static bool done = false;
  if (done) return;
  done = true;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  LoadLibraryW(L"Msftedit.dll");
  WNDCLASSEXW windowclass{};
  windowclass.cbSize = sizeof(windowclass);
  windowclass.style = CS_DBLCLKS;
  windowclass.lpfnWndProc = WindowClassProc;
  windowclass.hInstance = GetModuleHandleW(nullptr);
  windowclass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512))  /* IDC_ARROW */;
  windowclass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowclass.lpszClassName = WindowClass();
  RegisterClassExW(&windowclass);
}

HWND Parking() {
  static HWND parking = nullptr;
  if (!parking) {
    EnsureApplication();
    parking = CreateWindowExW(WS_EX_TOOLWINDOW, WindowClass(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  }
  return parking;
}

HWND CreateChild(const wchar_t* windowclass, DWORD style, DWORD exstyle) {
  EnsureApplication();
  return CreateWindowExW(exstyle, windowclass, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, Parking(),
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

void Hook(TControl* control, HWND window) {
  if (window) new TControlHook(control, window);
}

TControl* ControlOf(HWND window) { return reinterpret_cast<TControl*>(GetPropW(window, L"NorvaneControl")); }

void ApplyFont(HWND window, const TFont& font) {
  if (!window) return;
  std::wstring name = W(font.GetName());
  HFONT created = CreateFontW(font.GetHeight(), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, name.c_str());
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
  if (HANDLE old = RemovePropW(window, L"NorvaneFont")) DeleteObject(old);
  SetPropW(window, L"NorvaneFont", created);
}

HBRUSH BackgroundBrush(HWND window, TColor color) {
  auto* brush = reinterpret_cast<HBRUSH>(GetPropW(window, L"NorvaneBrush"));
  LOGBRUSH look{};
  if (brush && GetObjectW(brush, sizeof(look), &look) && look.lbColor == color) return brush;
  if (brush) DeleteObject(brush);
  brush = CreateSolidBrush(color);
  SetPropW(window, L"NorvaneBrush", brush);
  return brush;
}

}  // namespace vclwin

using vclwin::H;

// ---------------------------------------------------------------------------------------------
// TControl

void TControl::NativeHook() { vclwin::Hook(this, H(widget)); }

void TControl::NativeRelease() {
  vclwin::DropQueued(this);
  if (hook) hook->control = nullptr;
  if (widget) DestroyWindow(H(widget));
}

void TControl::NativeAdopt(TNativeControl* parentwindow) { ::SetParent(H(widget), H(parentwindow)); }

// Shown by SetVisible the window may take the activation; when it is made or moved, not.
void TControl::NativeShow(bool shown, bool activate) {
  ShowWindow(H(widget), shown ? (activate ? SW_SHOW : SW_SHOWNA) : SW_HIDE);
}

void TControl::NativeReparent() {
  TNativeControl* parentwindow = parent ? parent->Widget() : nullptr;
  ::SetParent(H(widget), parentwindow ? H(parentwindow) : vclwin::Parking());
  ShowWindow(H(widget), visible ? SW_SHOWNA : SW_HIDE);
}

long TControl::GetNativeCount() { return TControlHook::nativecount; }

bool TControl::IsVisibleIn(const TWinControl* ancestor) const {
  if (!widget) return false;
  for (const TControl* control = this; control && control != ancestor; control = control->parent) {
    if (!control->visible || !control->widget) return false;
  }
  return true;
}

namespace {
/// The window's rectangle in its parent's client area (on the screen for a top-level one).
RECT PlaceOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  if (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}
}  // namespace

int TControl::GetLeft() const { return GetNative() ? PlaceOf(H(widget)).left : 0; }
int TControl::GetTop() const { return GetNative() ? PlaceOf(H(widget)).top : 0; }
int TControl::GetWidth() const {
  if (!GetNative()) return 0;
  RECT rect = PlaceOf(H(widget));
  return rect.right - rect.left;
}
int TControl::GetHeight() const {
  if (!GetNative()) return 0;
  RECT rect = PlaceOf(H(widget));
  return rect.bottom - rect.top;
}

void TControl::ApplyBounds(int left, int top, int width, int height) {
  if (!Widget()) return;
  MoveWindow(H(widget), left, top, std::max(width, 0), std::max(height, 0), TRUE);
  BoundsChanged();
}

bool TControl::GetEnabled() const { return GetNative() ? IsWindowEnabled(H(widget)) != FALSE : false; }

void TControl::SetEnabled(bool enabled) {
  if (Widget()) EnableWindow(H(widget), enabled);
}

void TControl::ApplyColor() {
  if (widget) InvalidateRect(H(widget), nullptr, TRUE);
}

// Writing PNG takes an encoder that user32 and gdi32 do not have.
bool TControl::SaveImageToPNG(const char*) const { return false; }

bool TControl::HandleNativeEvent(TNativeEvent* event) {
  switch (event->msg) {
    case WM_LBUTTONUP: {
      RECT client{};
      GetClientRect(event->hwnd, &client);
      POINT at{static_cast<short>(LOWORD(event->lparam)), static_cast<short>(HIWORD(event->lparam))};
      if (PtInRect(&client, at)) Click();
      return false;
    }
    case WM_SIZE:
    case WM_MOVE:
      BoundsChanged();
      return false;
    case WM_ERASEBKGND:
      if (!colorset) return false;
      {
        RECT client{};
        GetClientRect(event->hwnd, &client);
        FillRect(reinterpret_cast<HDC>(event->wparam), &client, vclwin::BackgroundBrush(event->hwnd, color));
        event->result = 1;
        return true;
      }
    case vclwin::ReflectBase + WM_CTLCOLORSTATIC:
    case vclwin::ReflectBase + WM_CTLCOLORBTN:
    case vclwin::ReflectBase + WM_CTLCOLOREDIT: {
      auto dc = reinterpret_cast<HDC>(event->wparam);
      SetTextColor(dc, font.GetColor());
      if (!colorset) return false;
      SetBkColor(dc, color);
      event->result = reinterpret_cast<LRESULT>(vclwin::BackgroundBrush(event->hwnd, color));
      return true;
    }
    default:
      return false;
  }
}

void TControl::FontChanged() {
  fontset = true;
  if (widget) vclwin::ApplyFont(H(widget), font);
}

// ---------------------------------------------------------------------------------------------
// TWinControl

int TWinControl::GetClientWidth() const {
  RECT client{};
  if (GetNative()) GetClientRect(H(GetNative()), &client);
  return client.right - client.left;
}

int TWinControl::GetClientHeight() const {
  RECT client{};
  if (GetNative()) GetClientRect(H(GetNative()), &client);
  return client.bottom - client.top;
}
