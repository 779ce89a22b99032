// XWINDOWSCONSOLE: the console window's size and placement, its screen buffer, printing and keys.
#include "xwindowsconsole.h"

#include <cstdio>

#include "xwindowsplatform.h"

namespace {

// GetStdHandle gives null when there is no handle and INVALID_HANDLE_VALUE on failure; both mean
// there is no output to use.
bool HasOutput(HANDLE output) { return output && output != INVALID_HANDLE_VALUE; }

/// Sets the screen buffer's size, then shows the console window in the given way.
bool Place(SHORT columns, SHORT rows, int command) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  HWND window = GetConsoleWindow();
  if (!HasOutput(output) || !window) return false;
  SetConsoleScreenBufferSize(output, COORD{columns, rows});  // refused when smaller than the window
  ShowWindow(window, command);
  return true;
}

}  // namespace

bool XWINDOWSCONSOLE::GetSize(int& width, int& height) {
  width = 0;
  height = 0;
  HWND window = GetConsoleWindow();
  RECT rect;
  if (!window || !GetWindowRect(window, &rect)) return false;
  width = rect.right - rect.left;
  height = rect.bottom - rect.top;
  return true;
}

bool XWINDOWSCONSOLE::SetSize(int width, int height) {
  HWND window = GetConsoleWindow();
  if (!window) return false;
  RECT desktop, rect;
  // The desktop window's rectangle gives the screen to centre on: desktop right 1920 and width 800
  // give left 560.
  if (!GetWindowRect(GetDesktopWindow(), &desktop) || !GetWindowRect(window, &rect)) return false;
  int left = (desktop.right - width) / 2;
  int top = (desktop.bottom - height) / 2;
  return MoveWindow(window, left, top, width, height, TRUE) != FALSE;
}

bool XWINDOWSCONSOLE::GetSizeText(int& columns, int& rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return false;
  // srWindow is the visible part of the buffer with inclusive edges, hence the +1: Left 0 and
  // Right 79 give 80 columns.
  columns = info.srWindow.Right - info.srWindow.Left + 1;
  rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return true;
}

bool XWINDOWSCONSOLE::Maximize() { return Place(150, 60, SW_SHOWMAXIMIZED); }

bool XWINDOWSCONSOLE::Minimize() { return Place(120, 50, SW_MINIMIZE); }

bool XWINDOWSCONSOLE::Hide() {
  HWND window = GetConsoleWindow();
  if (!window) return false;
  ShowWindow(window, SW_HIDE);
  return true;
}

bool XWINDOWSCONSOLE::IsHide() {
  HWND window = GetConsoleWindow();
  // A process without a console window counts as not hidden.
  return window && !IsWindowVisible(window);
}

bool XWINDOWSCONSOLE::UnHide() {
  HWND window = GetConsoleWindow();
  if (!window) return false;
  ShowWindow(window, SW_SHOW);
  return true;
}

bool XWINDOWSCONSOLE::Print(const XCHAR* text) {
  if (!text || !text[0]) return false;
  // fputws is negative on failure; the flush pushes the text out before returning, and its failure
  // counts too.
  if (fputws(WinText(text), stdout) < 0) return false;
  return std::fflush(stdout) == 0;
}

bool XWINDOWSCONSOLE::Clear() {
  if (IsHide()) return false;
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  // Without the buffer's size there is nothing known to fill.
  if (!GetConsoleScreenBufferInfo(output, &info)) return false;
  // Every cell of the whole buffer, not only the visible window: a 120 by 9001 buffer is 1,080,120
  // cells.
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home = {0, 0};
  DWORD written = 0;
  // Spaces overwrite the characters, then the current attributes overwrite each cell's colours;
  // the fill results are not checked, so Clear is true once the info is read.
  FillConsoleOutputCharacterW(output, u' ', cells, home, &written);
  FillConsoleOutputAttribute(output, info.wAttributes, cells, home, &written);
  // The cursor goes back to the top-left so that printing restarts there.
  SetConsoleCursorPosition(output, home);
  return true;
}

bool XWINDOWSCONSOLE::KBHit() { return false; }

// _getch waits for a key and reads it without echoing it.
int XWINDOWSCONSOLE::GetChar() { return _getch(); }
