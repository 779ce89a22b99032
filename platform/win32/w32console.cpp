// Only POSIX code that stands in for the Win32 console: a window model over the terminal, its screen buffer, keys and wide output.
#include "w32console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "w32env.h"
#include "w32fault.h"
#include "w32io.h"
#include "w32kernel.h"
#include "w32testseams.h"

namespace {

// Fixed window numbers, as Windows gives the desktop a fixed one too.
HWND const DESKTOPWINDOW = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x00010010));
// The only window handle besides the desktop that the window calls accept, and only while the
// output descriptor is a terminal (see IsConsoleWindow).
HWND const CONSOLEWINDOW = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x00010012));

// Where Windows parks a minimised top-level window, and the size it gives it there.
const LONG PARKED = -32000;
// GetWindowRect reports a minimised console as the rectangle (-32000, -32000) to (-31840, -31972).
const LONG PARKEDWIDTH = 160;
const LONG PARKEDHEIGHT = 28;

// Pixels of a cell when the terminal does not tell its pixel size.
const int CELLWIDTH = 8;
// With no pixel size from the terminal, an 80 x 24 terminal becomes a 640 x 384 pixel window.
const int CELLHEIGHT = 16;

enum PLACEMENT { PLACEMENT_NORMAL, PLACEMENT_MINIMIZED, PLACEMENT_MAXIMIZED };

// The console window's placement. The normal rectangle is kept while the window is minimised or
// maximised, so a restore returns to it. `known` stays false until Window measures the terminal.
struct WINDOWMODEL {
  bool known = false;
  RECT normal = {0, 0, 0, 0};
  PLACEMENT placement = PLACEMENT_NORMAL;
  bool visible = true;
};

// One model per terminal descriptor. Nothing is read back from the terminal: the cursor is where
// the last SetConsoleCursorPosition put it, and the size only grows (see Buffer).
struct BUFFERMODEL {
  COORD size = {0, 0};
  COORD cursor = {0, 0};
  WORD attributes = 0x07;  // light grey on black, a new console's colours
};

// Everything the console calls share, guarded by `lock`. SetConsoleTerminal resets the window and
// buffers but keeps `handles`; GetStdHandle checks each cached handle before reusing it.
struct CONSOLESTATE {
  std::mutex lock;
  int terminal = -1;  // the test seam's terminal; -1: standard output and input
  LONG desktopwidth = 1920;
  LONG desktopheight = 1080;
  WINDOWMODEL window;
  std::map<int, BUFFERMODEL> buffers;  // by descriptor
  std::map<int, HANDLE> handles;       // the standard handles, by descriptor
};

CONSOLESTATE& State() {
  static CONSOLESTATE* state = new CONSOLESTATE();  // never destroyed: threads may outlive main
  return *state;
}

/// The object behind a standard handle: a descriptor that is not ours to close.
class STDOBJECT : public w32::IOOBJECT {
 public:
  explicit STDOBJECT(int fd) : fd(fd) {}
  // Retries reads cut short by a signal. End of input succeeds with 0 bytes read, as ReadFile does
  // at end of file.
  BOOL Read(void* buffer, DWORD size, DWORD* read) override {
    ssize_t n;
    do n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      SetLastError(ERROR_READ_FAULT);
      return FALSE;
    }
    if (read) *read = static_cast<DWORD>(n);
    return TRUE;
  }
  // A single write, so fewer than `size` bytes may be taken and reported. A closed pipe maps to
  // ERROR_BROKEN_PIPE, any other error to ERROR_WRITE_FAULT.
  BOOL Write(const void* buffer, DWORD size, DWORD* written) override {
    ssize_t n;
    do n = ::write(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      SetLastError(errno == EPIPE ? ERROR_BROKEN_PIPE : ERROR_WRITE_FAULT);
      return FALSE;
    }
    if (written) *written = static_cast<DWORD>(n);
    return TRUE;
  }
  const int fd;
};

// The terminal set through the test seam replaces both standard output and standard input.
int OutputFd(const CONSOLESTATE& s) { return s.terminal >= 0 ? s.terminal : STDOUT_FILENO; }
int InputFd(const CONSOLESTATE& s) { return s.terminal >= 0 ? s.terminal : STDIN_FILENO; }

// Only the output side decides whether there is a console, so redirected input with a terminal
// output still has a window.
bool HasConsole(const CONSOLESTATE& s) { return isatty(OutputFd(s)) == 1; }

/// The terminal's size in cells (80 x 24 where it tells none) and, when known, in pixels.
void TerminalSize(int fd, int* columns, int* rows, int* xpixels, int* ypixels) {
  winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) size = {};
  *columns = size.ws_col ? std::min<int>(size.ws_col, 0x7FFF) : 80;
  *rows = size.ws_row ? std::min<int>(size.ws_row, 0x7FFF) : 24;
  if (xpixels) *xpixels = size.ws_xpixel;
  if (ypixels) *ypixels = size.ws_ypixel;
}

// Measures the terminal once, on first use. A later terminal resize does not change the window's
// normal rectangle; only MoveWindow or SetConsoleTerminal does.
WINDOWMODEL& Window(CONSOLESTATE& s) {
  if (!s.window.known) {
    int columns, rows, xpixels, ypixels;
    TerminalSize(OutputFd(s), &columns, &rows, &xpixels, &ypixels);
    s.window.known = true;
    s.window.normal = {0, 0, xpixels ? xpixels : columns * CELLWIDTH, ypixels ? ypixels : rows * CELLHEIGHT};
    s.window.placement = PLACEMENT_NORMAL;
    s.window.visible = true;
  }
  return s.window;
}

// Once output is redirected away from a terminal, the console handle fails like a destroyed
// window.
bool IsConsoleWindow(const CONSOLESTATE& s, HWND window) { return window == CONSOLEWINDOW && HasConsole(s); }

/// The terminal descriptor behind a screen-buffer handle.
bool TerminalOf(HANDLE output, int* fd) {
  auto object = w32::HandleAs<STDOBJECT>(output);
  if (!object || isatty(object->fd) != 1) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  *fd = object->fd;
  return true;
}

/// The buffer model of a terminal, never smaller than its visible window.
BUFFERMODEL& Buffer(CONSOLESTATE& s, int fd, int* columns, int* rows) {
  TerminalSize(fd, columns, rows, nullptr, nullptr);
  BUFFERMODEL& buffer = s.buffers[fd];
  if (buffer.size.X < *columns) buffer.size.X = static_cast<SHORT>(*columns);
  if (buffer.size.Y < *rows) buffer.size.Y = static_cast<SHORT>(*rows);
  return buffer;
}

bool Inside(const BUFFERMODEL& buffer, COORD at) {
  return at.X >= 0 && at.Y >= 0 && at.X < buffer.size.X && at.Y < buffer.size.Y;
}

// Loops over partial writes and retries on signals. On any other error, or a write of 0 bytes, it
// stops silently, so output may end short.
void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Cursor-position sequence with 1-based coordinates: row 0, column 0 gives ESC [1;1H.
std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

/// Cells from `at` to the buffer's end, row after row, but not more than `length`.
DWORD CellsFrom(const BUFFERMODEL& buffer, COORD at, DWORD length) {
  DWORD cells = static_cast<DWORD>((buffer.size.Y - at.Y) * buffer.size.X - at.X);
  return std::min(length, cells);
}

}  // namespace

namespace w32 {

// Clearing the window and buffer models makes the next call measure the new terminal afresh.
void SetConsoleTerminal(int fd) {
  CONSOLESTATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.terminal = fd;
  s.window = WINDOWMODEL();
  s.buffers.clear();
}

// The size GetWindowRect reports for the desktop and for a maximised console.
void SetDesktopSize(int width, int height) {
  CONSOLESTATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.desktopwidth = width;
  s.desktopheight = height;
}

}  // namespace w32

// Also settles the window model, so the rectangle is fixed from the first query on.
HWND GetConsoleWindow() {
  if (w32::InjectedFault("GetConsoleWindow")) return nullptr;
  CONSOLESTATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!HasConsole(s)) return nullptr;
  Window(s);
  return CONSOLEWINDOW;
}

HWND GetDesktopWindow() { return DESKTOPWINDOW; }

// The desktop always succeeds. The console's rectangle follows its placement; the normal rectangle
// applies only in PLACEMENT_NORMAL.
BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (w32::InjectedFault("GetWindowRect")) return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CONSOLESTATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (window == DESKTOPWINDOW) {
    *rect = {0, 0, s.desktopwidth, s.desktopheight};
    return TRUE;
  }
  if (!IsConsoleWindow(s, window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const WINDOWMODEL& model = Window(s);
  switch (model.placement) {
    case PLACEMENT_MAXIMIZED:
      *rect = {0, 0, s.desktopwidth, s.desktopheight};
      break;
    case PLACEMENT_MINIMIZED:
      *rect = {PARKED, PARKED, PARKED + PARKEDWIDTH, PARKED + PARKEDHEIGHT};
      break;
    default:
      *rect = model.normal;
      break;
  }
  return TRUE;
}

// Width and height are taken as given, and any move leaves minimised or maximised. The repaint
// flag is ignored: there is nothing to paint.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  if (w32::InjectedFault("MoveWindow")) return FALSE;
  CONSOLESTATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (window == DESKTOPWINDOW) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!IsConsoleWindow(s, window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WINDOWMODEL& model = Window(s);
  model.normal = {x, y, x + width, y + height};
  model.placement = PLACEMENT_NORMAL;
  return TRUE;
}

// Returns the visibility before the call, as ShowWindow does. SW_HIDE keeps the placement. An
// unknown command fails and leaves both visibility and placement unchanged.
BOOL ShowWindow(HWND window, int command) {
  if (w32::InjectedFault("ShowWindow")) return FALSE;
  CONSOLESTATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (window == DESKTOPWINDOW) return TRUE;
  if (!IsConsoleWindow(s, window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WINDOWMODEL& model = Window(s);
  BOOL before = model.visible ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      model.visible = false;
      return before;
    case SW_SHOWNORMAL:
    case SW_SHOWNOACTIVATE:
    case SW_RESTORE:
      model.placement = PLACEMENT_NORMAL;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      model.placement = PLACEMENT_MINIMIZED;
      break;
    case SW_SHOWMAXIMIZED:
      model.placement = PLACEMENT_MAXIMIZED;
      break;
    case SW_SHOW:
    case SW_SHOWNA:
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  model.visible = true;  // every command but SW_HIDE shows the window
  return before;
}

// There is no fault seam here. An unknown window gives FALSE without setting an error.
BOOL IsWindowVisible(HWND window) {
  CONSOLESTATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (window == DESKTOPWINDOW) return TRUE;
  if (!IsConsoleWindow(s, window)) return FALSE;
  return Window(s).visible ? TRUE : FALSE;
}

// Standard error also goes to the seam's terminal. A handle is cached per descriptor and reused
// only while it still resolves to a standard object on that descriptor; otherwise a new one
// replaces it.
HANDLE GetStdHandle(DWORD which) {
  if (w32::InjectedFault("GetStdHandle")) return INVALID_HANDLE_VALUE;
  CONSOLESTATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  int fd;
  if (which == STD_INPUT_HANDLE) {
    fd = InputFd(s);
  } else if (which == STD_OUTPUT_HANDLE) {
    fd = OutputFd(s);
  } else if (which == STD_ERROR_HANDLE) {
    fd = s.terminal >= 0 ? s.terminal : STDERR_FILENO;
  } else {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  if (fcntl(fd, F_GETFD) < 0) return nullptr;  // no such stream, as for a program without a console
  auto it = s.handles.find(fd);
  if (it != s.handles.end()) {
    auto object = w32::HandleAs<STDOBJECT>(it->second);
    if (object && object->fd == fd) return it->second;
  }
  HANDLE handle = w32::NewHandle(std::make_shared<STDOBJECT>(fd));
  s.handles[fd] = handle;
  return handle;
}

// The visible window is always the buffer's top-left corner, the size of the terminal. The maximum
// window size is reported as the buffer size.
BOOL GetConsoleScreenBufferInfo(HANDLE output, PCONSOLE_SCREEN_BUFFER_INFO info) {
  if (w32::InjectedFault("GetConsoleScreenBufferInfo")) return FALSE;
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int fd;
  if (!TerminalOf(output, &fd)) return FALSE;
  CONSOLESTATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  int columns, rows;
  BUFFERMODEL& buffer = Buffer(s, fd, &columns, &rows);
  info->dwSize = buffer.size;
  info->dwCursorPosition = buffer.cursor;
  info->wAttributes = buffer.attributes;
  info->srWindow = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  info->dwMaximumWindowSize = buffer.size;
  return TRUE;
}

// A buffer smaller than the terminal is refused. The cursor is pulled inside the new size: a
// cursor at (90, 10) with a new size of 85 x 30 moves to (84, 10).
BOOL SetConsoleScreenBufferSize(HANDLE output, COORD size) {
  if (w32::InjectedFault("SetConsoleScreenBufferSize")) return FALSE;
  int fd;
  if (!TerminalOf(output, &fd)) return FALSE;
  CONSOLESTATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  int columns, rows;
  BUFFERMODEL& buffer = Buffer(s, fd, &columns, &rows);
  if (size.X < columns || size.Y < rows) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  buffer.size = size;
  buffer.cursor.X = std::min<SHORT>(buffer.cursor.X, static_cast<SHORT>(size.X - 1));
  buffer.cursor.Y = std::min<SHORT>(buffer.cursor.Y, static_cast<SHORT>(size.Y - 1));
  return TRUE;
}

// The model keeps no cell contents, so only cells in the visible window are drawn. ESC 7 and ESC 8
// save and restore the terminal cursor around the drawing.
BOOL FillConsoleOutputCharacterW(HANDLE output, WCHAR character, DWORD length, COORD at, LPDWORD written) {
  if (w32::InjectedFault("FillConsoleOutputCharacterW")) return FALSE;
  if (!written) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *written = 0;
  int fd;
  if (!TerminalOf(output, &fd)) return FALSE;
  CONSOLESTATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  int columns, rows;
  BUFFERMODEL& buffer = Buffer(s, fd, &columns, &rows);
  if (!Inside(buffer, at)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD cells = CellsFrom(buffer, at, length);
  std::string glyph;
  w32::HostText(&character, 1, false, &glyph);

  // Draw the cells that lie in the visible window, keeping the cursor where it was.
  std::string drawing = "\x1b" "7";
  DWORD left = cells;
  // Walks the buffer row by row and clips each row to the terminal. With a buffer 100 wide, 80
  // columns, at (90, 0) and length 30: row 0 covers columns 90-99, all off screen, so nothing is
  // drawn; row 1 draws columns 0-19. `written` is still 30.
  for (int row = at.Y; left > 0; row++) {
    int first = row == at.Y ? at.X : 0;
    DWORD count = std::min<DWORD>(left, static_cast<DWORD>(buffer.size.X - first));
    int last = std::min<int>(first + static_cast<int>(count), columns);
    if (row < rows && last > first) {
      drawing += MoveTo(row, first);
      for (int c = first; c < last; c++) drawing += glyph;
    }
    left -= count;
  }
  drawing += "\x1b" "8";
  WriteAll(fd, drawing);
  *written = cells;
  return TRUE;
}

// The attribute is ignored. Only the position is checked, and the clipped count is reported.
BOOL FillConsoleOutputAttribute(HANDLE output, WORD, DWORD length, COORD at, LPDWORD written) {
  if (w32::InjectedFault("FillConsoleOutputAttribute")) return FALSE;
  if (!written) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *written = 0;
  int fd;
  if (!TerminalOf(output, &fd)) return FALSE;
  CONSOLESTATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  int columns, rows;
  BUFFERMODEL& buffer = Buffer(s, fd, &columns, &rows);
  if (!Inside(buffer, at)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *written = CellsFrom(buffer, at, length);  // a terminal cannot recolour what it shows
  return TRUE;
}

// The model's cursor may go anywhere in the buffer, but the terminal's cursor moves only when the
// position lies in the visible window.
BOOL SetConsoleCursorPosition(HANDLE output, COORD position) {
  if (w32::InjectedFault("SetConsoleCursorPosition")) return FALSE;
  int fd;
  if (!TerminalOf(output, &fd)) return FALSE;
  CONSOLESTATE& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  int columns, rows;
  BUFFERMODEL& buffer = Buffer(s, fd, &columns, &rows);
  if (!Inside(buffer, position)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  buffer.cursor = position;
  if (position.X < columns && position.Y < rows) WriteAll(fd, MoveTo(position.Y, position.X));
  return TRUE;
}

// The lock is released before the blocking read, so other console calls can proceed while it
// waits.
int _getch() {
  if (w32::InjectedFault("_getch")) return -1;
  int fd;
  {
    CONSOLESTATE& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    fd = InputFd(s);
  }
  termios saved;
  // On a terminal, canonical mode and echo are turned off for this one byte and the saved settings
  // are put back afterwards. Redirected input is read as it is.
  bool terminal = tcgetattr(fd, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
  }
  unsigned char key = 0;
  ssize_t n;
  do n = ::read(fd, &key, 1);
  while (n < 0 && errno == EINTR);
  if (terminal) tcsetattr(fd, TCSANOW, &saved);
  // -1 both for end of input and for a read error.
  return n == 1 ? key : -1;
}

// Converts the UTF-16 text to host bytes and writes them in one fwrite. 0 when every byte was
// written, also when there was nothing to write; EOF otherwise.
int fputws(const WCHAR* text, FILE* stream) {
  if (w32::InjectedFault("fputws")) return EOF;
  if (!text || !stream) return EOF;
  std::string bytes;
  w32::HostText(text, std::char_traits<char16_t>::length(text), false, &bytes);
  if (bytes.empty()) return 0;
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() ? 0 : EOF;
}
