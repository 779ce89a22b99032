// TForm on a top-level Win32 window: title, styles, state, work area, and its close, activation and WM_COPYDATA messages.
#include "vclform.h"

#include "vclcopydata.h"
#include "vclthread.h"
#include "vclwin32.h"

using vclwin::H;

TNativeControl* TForm::NewWindow() {
  vclwin::EnsureApplication();
  return vclwin::Native(CreateWindowExW(0, vclwin::WindowClass(), L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                        CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr));
}

// The caption is also the name under which other programs find the window (FindWindowW).
void TForm::ShowCaption() { SetWindowTextW(H(GetNative()), vclwin::W(caption).c_str()); }

void TForm::ResizeWindow(int width, int height) {
  SetWindowPos(H(GetNative()), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::BringToFront() { SetForegroundWindow(H(GetNative())); }

void TForm::DeleteLater() {
  TForm* form = this;
  TThread::Queue(nullptr, [form]() { delete form; });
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
