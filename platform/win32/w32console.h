// Only the stand-in's console: the console window, the screen buffer of standard output, key reads and wide text output.
//
// The process's console is the terminal of its standard output (standard input for keys):
// GetConsoleWindow is non-null while standard output is a terminal. A terminal is no window,
// so the window calls work on a model the stand-in keeps per process: MoveWindow, ShowWindow
// and IsWindowVisible record and report the console window's placement, state and visibility,
// but the terminal itself neither moves nor hides. Its first size is the terminal's in pixels
// (8 x 16 per cell when the terminal does not tell). The desktop is 1920 x 1080 unless a test
// says otherwise. A maximised window reports the desktop's rectangle, a minimised one
// Windows' parking place at (-32000, -32000).
// The screen buffer's visible window is the terminal's size; its buffer size is kept by the
// stand-in (never smaller than the window). Filling with a character draws the visible cells
// with cursor-addressing sequences; filling attributes only counts the cells (a terminal
// cannot recolour what it already shows); setting the cursor moves the terminal's cursor.
#pragma once

#include <cstdio>

#include "w32types.h"

typedef struct HWND__* HWND;
typedef int16_t SHORT;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;

typedef struct _COORD {
  SHORT X;
  SHORT Y;
} COORD;

typedef struct _SMALL_RECT {
  SHORT Left;
  SHORT Top;
  SHORT Right;
  SHORT Bottom;
} SMALL_RECT;

typedef struct _CONSOLE_SCREEN_BUFFER_INFO {
  COORD dwSize;
  COORD dwCursorPosition;
  WORD wAttributes;
  SMALL_RECT srWindow;
  COORD dwMaximumWindowSize;
} CONSOLE_SCREEN_BUFFER_INFO, *PCONSOLE_SCREEN_BUFFER_INFO;

#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

/// The console window, or null while the process has no console.
HWND GetConsoleWindow();
HWND GetDesktopWindow();
/// The outer rectangle of the console window or of the desktop, in pixels.
BOOL GetWindowRect(HWND window, LPRECT rect);
/// Places the console window (the model: the terminal stays as it is).
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
/// Gives TRUE when the window was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
/// The same handle on every call for one stream; null when the stream is closed. Closing it
/// with CloseHandle does not close the stream.
HANDLE GetStdHandle(DWORD which);
/// ERROR_INVALID_HANDLE for a handle that is not on a terminal.
BOOL GetConsoleScreenBufferInfo(HANDLE output, PCONSOLE_SCREEN_BUFFER_INFO info);
/// ERROR_INVALID_PARAMETER for a size smaller than the visible window.
BOOL SetConsoleScreenBufferSize(HANDLE output, COORD size);
/// Fills `length` cells from `at`, row after row, stopping at the buffer's end.
BOOL FillConsoleOutputCharacterW(HANDLE output, WCHAR character, DWORD length, COORD at, LPDWORD written);
BOOL FillConsoleOutputAttribute(HANDLE output, WORD attribute, DWORD length, COORD at, LPDWORD written);
BOOL SetConsoleCursorPosition(HANDLE output, COORD position);

/// The next key from the console without echo: one byte from the terminal of standard input
/// (raw for the read), or from standard input when that is no terminal; -1 at its end.
int _getch();
/// Writes UTF-16 text as UTF-8 to a C stream (an unpaired surrogate becomes U+FFFD); the
/// wide stream of the C library would take 32-bit characters here. A non-negative number on
/// success, EOF on failure.
int fputws(const WCHAR* text, FILE* stream);

