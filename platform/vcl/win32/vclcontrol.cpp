// TControl and TWinControl on Win32 windows: geometry, visibility, messages and alignment.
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

TControl::TControl(TComponent* owner, TNativeControl* newwidget) : TComponent(owner) {
  Clean();
  widget = newwidget;
  if (widget) vclwin::Hook(this, H(widget));
  font.OnChange = [this]() { FontChanged(); };
}

TControl::TControl(TComponent* owner, WIDGETLATER) : TComponent(owner) {
  Clean();
  widgetlater = true;
  font.OnChange = [this]() { FontChanged(); };
}

TControl::~TControl() {
  font.OnChange = nullptr;
  vclwin::DropQueued(this);
  if (parent) {
    auto& siblings = parent->controls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent = nullptr;
  }
  if (hook) hook->control = nullptr;
  if (widget) DestroyWindow(H(widget));
  Clean();
}

TNativeControl* TControl::GetNative() const { return const_cast<TControl*>(this)->Widget(); }

long TControl::GetNativeCount() { return TControlHook::nativecount; }

bool TControl::IsVisibleIn(const TWinControl* ancestor) const {
  if (!widget) return false;
  for (const TControl* control = this; control && control != ancestor; control = control->parent) {
    if (!control->visible || !control->widget) return false;
  }
  return true;
}

TNativeControl* TControl::Widget() {
  if (!widgetlater) return widget;
  widgetlater = false;
  widget = MakeNative();
  if (!widget) return nullptr;
  vclwin::Hook(this, H(widget));
  if (parent) {
    if (TNativeControl* parentwindow = parent->Widget()) ::SetParent(H(widget), H(parentwindow));
  }
  if (colorset) ApplyColor();
  if (fontset) FontChanged();
  WidgetMade();
  ShowWindow(H(widget), visible ? SW_SHOWNA : SW_HIDE);
  return widget;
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

void TControl::SetBounds(int left, int top, int width, int height) {
  ApplyBounds(left, top, width, height);
  if (parent && align != alNone && visible) parent->AlignControls();
}

void TControl::ApplyBounds(int left, int top, int width, int height) {
  if (!Widget()) return;
  MoveWindow(H(widget), left, top, std::max(width, 0), std::max(height, 0), TRUE);
  BoundsChanged();
}

void TControl::SetAlign(TAlign newalign) {
  align = newalign;
  if (parent && visible) parent->AlignControls();
}

void TControl::SetVisible(bool newvisible) {
  bool changed = newvisible != visible;
  visible = newvisible;
  if (newvisible) Widget();
  if (widget) ShowWindow(H(widget), newvisible ? SW_SHOW : SW_HIDE);
  if (parent && align != alNone && changed) parent->AlignControls();
}

bool TControl::GetEnabled() const { return GetNative() ? IsWindowEnabled(H(widget)) != FALSE : false; }

void TControl::SetEnabled(bool enabled) {
  if (Widget()) EnableWindow(H(widget), enabled);
}

void TControl::SetParent(TWinControl* newparent) {
  if (newparent == parent) return;
  if (parent) {
    auto& siblings = parent->controls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    TWinControl* old = parent;
    parent = nullptr;
    if (visible) old->AlignControls();
  }
  parent = newparent;
  if (widget) {
    TNativeControl* parentwindow = newparent ? newparent->Widget() : nullptr;
    ::SetParent(H(widget), parentwindow ? H(parentwindow) : vclwin::Parking());
    ShowWindow(H(widget), visible ? SW_SHOWNA : SW_HIDE);
  }
  if (parent) {
    parent->controls.push_back(this);
    if (visible) parent->AlignControls();
  }
}

void TControl::SetColor(TColor newcolor) {
  color = newcolor;
  colorset = true;
  ApplyColor();
}

void TControl::ApplyColor() {
  if (widget) InvalidateRect(H(widget), nullptr, TRUE);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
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

void TControl::Clean() {
  widget = nullptr;
  widgetlater = false;
  colorset = false;
  fontset = false;
  hook = nullptr;
  parent = nullptr;
  align = alNone;
  visible = false;
  color = clSilver;
}

// ---------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner, TNativeControl* newwidget) : TControl(owner, newwidget) { Clean(); }

TWinControl::TWinControl(TComponent* owner, WIDGETLATER later) : TControl(owner, later) { Clean(); }

TWinControl::~TWinControl() {
  while (!controls.empty()) delete controls.back();
  Clean();
}

TControl* TWinControl::GetControl(int index) const {
  if (index < 0 || index >= GetControlCount()) return nullptr;
  return controls[static_cast<size_t>(index)];
}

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
void TWinControl::AlignControls() {
  int left = 0;
  int top = 0;
  int right = GetClientWidth();
  int bottom = GetClientHeight();
  const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
  for (TAlign kind : order) {
    for (TControl* child : controls) {
      if (child->align != kind || !child->visible) continue;
      int width = std::max(right - left, 0);
      int height = std::max(bottom - top, 0);
      switch (kind) {
        case alTop: {
          int h = std::min(child->GetHeight(), height);
          child->ApplyBounds(left, top, width, h);
          top += h;
          break;
        }
        case alBottom: {
          int h = std::min(child->GetHeight(), height);
          child->ApplyBounds(left, bottom - h, width, h);
          bottom -= h;
          break;
        }
        case alLeft: {
          int w = std::min(child->GetWidth(), width);
          child->ApplyBounds(left, top, w, height);
          left += w;
          break;
        }
        case alRight: {
          int w = std::min(child->GetWidth(), width);
          child->ApplyBounds(right - w, top, w, height);
          right -= w;
          break;
        }
        case alClient:
          child->ApplyBounds(left, top, width, height);
          break;
        case alNone:
          break;
      }
    }
  }
}

void TWinControl::Clean() { controls.clear(); }
