// TForm on a top-level Win32 window: its messages through WindowProc, closing, activation, WM_COPYDATA.
#include "vclform.h"

#include "vclapplication.h"
#include "vclcopydata.h"
#include "vclthread.h"
#include "vclwin32.h"

using vclwin::H;

static TNativeControl* NewFormWindow() {
  vclwin::EnsureApplication();
  return vclwin::Native(CreateWindowExW(0, vclwin::WindowClass(), L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                        CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr));
}

TForm::TForm(TComponent* owner) : TWinControl(owner, NewFormWindow()) {
  Clean();
  copydataport = new TCopyDataPort(this);
  WindowProc = [this](TMessage& message) { WndProc(message); };
  lastwidth = GetWidth();
  lastheight = GetHeight();
}

TForm::~TForm() {
  delete copydataport;
  copydataport = nullptr;
  if (Application) Application->FormDeleted(this);
  Clean();
}

void TForm::SetCaption(std::u16string_view newcaption) {
  caption.assign(newcaption);
  // The caption is also the name under which other programs find the window (FindWindowW).
  if (GetNative()) SetWindowTextW(H(GetNative()), vclwin::W(caption).c_str());
  if (copydataport) copydataport->Listen(caption);
}

bool TForm::CanResize(int& width, int& height) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, width, height, resize);
  return resize;
}

void TForm::SetBounds(int left, int top, int width, int height) {
  if (width != GetWidth() || height != GetHeight()) {
    if (!CanResize(width, height)) {
      width = GetWidth();
      height = GetHeight();
    }
  }
  resizing = true;
  TWinControl::SetBounds(left, top, width, height);
  resizing = false;
  lastwidth = GetWidth();
  lastheight = GetHeight();
}

void TForm::BoundsChanged() {
  if (!resizing && GetNative() && (GetWidth() != lastwidth || GetHeight() != lastheight)) {
    int width = GetWidth();
    int height = GetHeight();
    if (!CanResize(width, height)) {
      width = lastwidth;
      height = lastheight;
    }
    if (width != GetWidth() || height != GetHeight()) {
      resizing = true;
      SetWindowPos(H(GetNative()), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      resizing = false;
    }
    lastwidth = GetWidth();
    lastheight = GetHeight();
  }
  TWinControl::BoundsChanged();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  bordericons = icons;
  HWND window = GetNative() ? H(GetNative()) : nullptr;
  if (!window) return;
  LONG style = GetWindowLongW(window, GWL_STYLE) & ~(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  if (icons & biSystemMenu) {
    style |= WS_SYSMENU;
    if (icons & biMinimize) style |= WS_MINIMIZEBOX;
    if (icons & biMaximize) style |= WS_MAXIMIZEBOX;
  }
  SetWindowLongW(window, GWL_STYLE, style);
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

TWindowState TForm::GetWindowState() const {
  HWND window = GetNative() ? H(GetNative()) : nullptr;
  if (!window) return wsNormal;
  if (IsIconic(window)) return wsMinimized;
  if (IsZoomed(window)) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  HWND window = GetNative() ? H(GetNative()) : nullptr;
  if (!window) return;
  // Showing a window in a state shows it: a hidden form's state waits for it to be shown.
  if (!GetVisible()) return;
  ShowWindow(window, state == wsMinimized ? SW_MINIMIZE : state == wsMaximized ? SW_MAXIMIZE : SW_RESTORE);
}

bool TForm::GetWorkArea(int& left, int& top, int& width, int& height) const {
  RECT area{};
  HWND window = GetNative() ? H(GetNative()) : nullptr;
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
  if (monitor && GetMonitorInfoW(monitor, &info)) {
    area = info.rcWork;
  } else if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
    return false;
  }
  left = area.left;
  top = area.top;
  width = area.right - area.left;
  height = area.bottom - area.top;
  return true;
}

void TForm::SetVisible(bool newvisible) {
  if (newvisible && !shownonce && GetNative()) {
    shownonce = true;
    int left, top, width, height;
    if (position == poScreenCenter && GetWorkArea(left, top, width, height))
      SetBounds(left + (width - GetWidth()) / 2, top + (height - GetHeight()) / 2, GetWidth(), GetHeight());
  }
  TWinControl::SetVisible(newvisible);
  if (newvisible && GetNative()) SetForegroundWindow(H(GetNative()));
}

void TForm::Close() {
  if (closing) return;
  closing = true;
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  if (action != caNone) {
    if (Application && Application->GetMainForm() == this) {
      Hide();
      Application->Terminate();
    } else if (action == caMinimize) {
      SetWindowState(wsMinimized);
    } else {
      Hide();
      // Freed at the loop's next turn: its handlers may still be running further up this call.
      if (action == caFree) {
        TForm* form = this;
        TThread::Queue(nullptr, [form]() { delete form; });
      }
    }
  }
  closing = false;
}

std::intptr_t TForm::Perform(unsigned int msg, std::uintptr_t wparam, std::intptr_t lparam) {
  TMessage message;
  message.Msg = msg;
  message.WParam = wparam;
  message.LParam = lparam;
  if (WindowProc)
    WindowProc(message);
  else
    WndProc(message);
  return message.Result;
}

void TForm::WndProc(TMessage& message) {
  message.Result = 0;
  switch (message.Msg) {
    case vclmsg::Close:
      Close();
      break;
    case vclmsg::Activate:
      if (message.WParam != 0 && OnActivate) OnActivate(this);
      break;
    default:
      break;
  }
}

bool TForm::HandleNativeEvent(TNativeEvent* event) {
  switch (event->msg) {
    case WM_CLOSE:
      // The close button and other programs' WM_CLOSE: the form decides through WindowProc.
      Perform(vclmsg::Close);
      event->result = 0;
      return true;
    case WM_ACTIVATE:
      Perform(vclmsg::Activate, LOWORD(event->wparam) == WA_INACTIVE ? 0 : LOWORD(event->wparam));
      return false;
    case WM_COPYDATA: {
      // Another program's block: its record is the platform's own, valid while this runs.
      const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(event->lparam);
      if (!block) return false;
      TCopyData data;
      data.dwData = block->dwData;
      data.cbData = block->cbData;
      data.lpData = block->lpData;
      event->result = Perform(vclmsg::CopyData, event->wparam, reinterpret_cast<std::intptr_t>(&data));
      return true;
    }
    case WM_SIZE:
      TWinControl::HandleNativeEvent(event);
      return false;
    default:
      return TWinControl::HandleNativeEvent(event);
  }
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TForm::Clean() {
  caption.clear();
  copydataport = nullptr;
  position = poDesigned;
  bordericons = biSystemMenu | biMinimize | biMaximize;
  shownonce = false;
  closing = false;
  resizing = false;
  lastwidth = 0;
  lastheight = 0;
}
