// Contract of the stand-in's console on a pseudo-terminal: the window model, the screen buffer, keys and wide output.
#include "w32console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "w32testseams.h"
#include "w32kernel.h"

namespace {

/// A pseudo-terminal of 80 x 24 cells made the console; the master side shows what was drawn.
class W32Console : public ::testing::Test {
 protected:
  // The pseudo-terminal is opened at 80 columns by 24 rows, so every size and position below
  // starts from those numbers. The desktop is fixed at 1920 by 1080 so a maximized window has
  // known edges, and ClearFaults drops any failure armed by an earlier test.
  void SetUp() override {
    winsize size = {};
    size.ws_col = 80;
    size.ws_row = 24;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    w32::SetConsoleTerminal(slave);
    w32::SetDesktopSize(1920, 1080);
    w32::ClearFaults();
  }
  void TearDown() override {
    // The console is detached before both ends are closed, so it is never left holding a
    // descriptor that no longer belongs to it.
    w32::SetConsoleTerminal(-1);
    close(slave);
    close(master);
  }

  /// What the terminal received until it has been quiet for `quiet_ms`.
  std::string Drawn(int quiet_ms = 100) {
    // Reading stops once poll sees no data for quiet_ms, or when read returns zero or an error.
    // What is read is consumed, so each call returns only the output written since the previous
    // call.
    std::string all;
    pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, quiet_ms) == 1) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof(buffer));
      if (n <= 0) break;
      all.append(buffer, static_cast<size_t>(n));
    }
    return all;
  }

  // The test writes keys into master and reads drawn output from it; slave is the end handed to
  // the console.
  int master = -1;
  int slave = -1;
};

RECT Rect(HWND window) {
  // Filled with -1 so that a refused GetWindowRect also shows in every edge, besides the failed
  // expectation.
  RECT rect = {-1, -1, -1, -1};
  EXPECT_TRUE(GetWindowRect(window, &rect));
  return rect;
}

}  // namespace

TEST_F(W32Console, WithoutATerminalThereIsNoConsoleWindowNorScreenBuffer) {
  int pipefds[2];
  ASSERT_EQ(pipe(pipefds), 0);
  // The write end of a pipe is no terminal, so there is no window, and the screen buffer query on
  // the output handle is refused.
  w32::SetConsoleTerminal(pipefds[1]);
  EXPECT_EQ(GetConsoleWindow(), nullptr);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_NE(output, nullptr);  // a stream, but no console
  EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), output);
  CONSOLE_SCREEN_BUFFER_INFO info;
  EXPECT_FALSE(GetConsoleScreenBufferInfo(output, &info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  RECT rect;
  EXPECT_FALSE(GetWindowRect(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x00010012)), &rect));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  close(pipefds[0]);
  close(pipefds[1]);
}

TEST_F(W32Console, WindowModelRecordsPlacementStateAndVisibility) {
  HWND window = GetConsoleWindow();
  ASSERT_NE(window, nullptr);
  RECT first = Rect(window);
  // A width of 640 for 80 columns is 8 pixels per cell, and a height of 384 for 24 rows is 16
  // pixels per row.
  EXPECT_EQ(first.right - first.left, 640);  // 80 cells of 8 pixels
  EXPECT_EQ(first.bottom - first.top, 384);
  RECT desktop = Rect(GetDesktopWindow());
  EXPECT_EQ(desktop.right, 1920);
  EXPECT_EQ(desktop.bottom, 1080);

  // Width and height are added to the corner, so the bottom edge is 20 + 200 = 220.
  ASSERT_TRUE(MoveWindow(window, 10, 20, 300, 200, TRUE));
  RECT moved = Rect(window);
  EXPECT_EQ(moved.left, 10);
  EXPECT_EQ(moved.bottom, 220);

  EXPECT_TRUE(IsWindowVisible(window));
  // ShowWindow returns whether the window was visible before the call, not whether the call
  // worked.
  EXPECT_TRUE(ShowWindow(window, SW_HIDE));  // it was visible
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_FALSE(ShowWindow(window, SW_SHOWMAXIMIZED));  // it was hidden; now shown
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(Rect(window).right, 1920);
  ShowWindow(window, SW_MINIMIZE);
  // Minimizing moves the reported left edge to -32000 and SW_SHOW keeps it there. Only SW_RESTORE
  // brings back the rectangle set by MoveWindow, so the model keeps the earlier placement while
  // minimized.
  EXPECT_EQ(Rect(window).left, -32000);
  ShowWindow(window, SW_SHOW);  // shows without restoring
  EXPECT_EQ(Rect(window).left, -32000);
  ShowWindow(window, SW_RESTORE);
  EXPECT_EQ(Rect(window).left, 10);
  // A short wait is enough, since no output is expected.
  EXPECT_EQ(Drawn(20), "") << "the terminal itself is not touched";
}

TEST_F(W32Console, ScreenBufferFollowsTheTerminalAndRefusesToShrinkBelowIt) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  // srWindow edges are inclusive: 80 columns give Left 0 and Right 79, and 24 rows give Bottom 23.
  ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &info));
  EXPECT_EQ(info.dwSize.X, 80);
  EXPECT_EQ(info.dwSize.Y, 24);
  EXPECT_EQ(info.srWindow.Left, 0);
  EXPECT_EQ(info.srWindow.Right, 79);
  EXPECT_EQ(info.srWindow.Bottom, 23);
  EXPECT_EQ(info.wAttributes, 0x07);

  // One column fewer than the terminal's 80 is refused. A larger buffer is accepted while the
  // visible window stays at the terminal's size.
  EXPECT_FALSE(SetConsoleScreenBufferSize(output, COORD{79, 24}));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(SetConsoleScreenBufferSize(output, COORD{150, 60}));
  ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &info));
  EXPECT_EQ(info.dwSize.X, 150);
  EXPECT_EQ(info.dwSize.Y, 60);
  EXPECT_EQ(info.srWindow.Right, 79);  // the visible window stays the terminal's

  // The terminal grows: the buffer is never smaller than its window.
  winsize bigger = {};
  bigger.ws_col = 200;
  bigger.ws_row = 70;
  // Growing the terminal to 200 by 70 exceeds the 150 by 60 buffer in both directions, so the
  // buffer grows to match.
  ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &bigger), 0);
  ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &info));
  EXPECT_EQ(info.dwSize.X, 200);
  EXPECT_EQ(info.dwSize.Y, 70);
}

TEST_F(W32Console, FillDrawsTheVisibleCellsAndStopsAtTheBufferEnd) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  // From column 78 of the last row only columns 78 and 79 remain, so 2 of the 3 cells are written.
  // The output saves the cursor, moves to row 24, column 79 (one-based), draws, and restores the
  // cursor.
  ASSERT_TRUE(FillConsoleOutputCharacterW(output, u'x', 3, COORD{78, 23}, &written));
  EXPECT_EQ(written, 2u);  // the last two cells of the buffer
  EXPECT_EQ(Drawn(), "\x1b" "7\x1b[24;79Hxx\x1b" "8");

  // Starting at the last cell of row 0, 82 cells cover that 1 cell, all 80 of row 1 and 1 cell of
  // row 2. Each new row starts with its own cursor move, and each é is drawn as its two UTF-8
  // bytes.
  ASSERT_TRUE(FillConsoleOutputCharacterW(output, u'\u00e9', 82, COORD{79, 0}, &written));
  EXPECT_EQ(written, 82u);
  std::string row;
  for (int i = 0; i < 80; i++) row += "\xC3\xA9";
  EXPECT_EQ(Drawn(), "\x1b" "7\x1b[1;80H\xC3\xA9\x1b[2;1H" + row + "\x1b[3;1H\xC3\xA9\x1b" "8");

  // The count of 10000 is cut to the 80 × 24 = 1920 cells from the origin to the end, and changing
  // attributes draws nothing.
  ASSERT_TRUE(FillConsoleOutputAttribute(output, 0x1F, 10000, COORD{0, 0}, &written));
  EXPECT_EQ(written, 80u * 24u);
  EXPECT_EQ(Drawn(20), "");
  // Column 80 lies past the last column, 79, so the start itself is refused.
  EXPECT_FALSE(FillConsoleOutputCharacterW(output, u'x', 1, COORD{80, 0}, &written));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  ASSERT_TRUE(SetConsoleCursorPosition(output, COORD{4, 2}));
  // The cursor move is drawn one-based (row 3, column 5) and read back zero-based as {4, 2}. Row
  // 24 is past the last row, 23.
  EXPECT_EQ(Drawn(), "\x1b[3;5H");
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &info));
  EXPECT_EQ(info.dwCursorPosition.X, 4);
  EXPECT_EQ(info.dwCursorPosition.Y, 2);
  EXPECT_FALSE(SetConsoleCursorPosition(output, COORD{0, 24}));
}

TEST_F(W32Console, KeysAreReadOneByOneWithoutEcho) {
  // Bytes written to master become the console's pending input and wait there until _getch reads
  // them.
  ASSERT_EQ(write(master, "k\xC3\xA9", 3), 3);
  Drawn(50);  // what the line discipline echoed while nobody read
  EXPECT_EQ(_getch(), 'k');
  // _getch returns single bytes, so é arrives as its two UTF-8 bytes.
  EXPECT_EQ(_getch(), 0xC3);  // bytes, as Windows' getch gives them
  EXPECT_EQ(_getch(), 0xA9);
  termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u) << "the terminal's settings are put back";
  EXPECT_NE(after.c_lflag & ICANON, 0u);

  int pipefds[2];
  ASSERT_EQ(pipe(pipefds), 0);
  // With a pipe as the console, _getch reads the stream directly and returns -1 once the closed
  // write end has given everything.
  w32::SetConsoleTerminal(pipefds[0]);
  ASSERT_EQ(write(pipefds[1], "z", 1), 1);
  close(pipefds[1]);
  EXPECT_EQ(_getch(), 'z');
  EXPECT_EQ(_getch(), -1);  // the end of a stream that is no terminal
  close(pipefds[0]);
}

TEST_F(W32Console, WideOutputReachesAByteStreamAsUtf8) {
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  const char16_t lone[] = {u'a', 0xDC00, u'b', 0};
  // The surrogate pair for U+1F600 becomes four UTF-8 bytes, and the lone low surrogate 0xDC00
  // becomes U+FFFD, bytes EF BF BD. The null string returns EOF and adds nothing to the file.
  EXPECT_GE(fputws(u"h\u00e9 \U0001F600", file), 0);
  EXPECT_GE(fputws(lone, file), 0);
  EXPECT_EQ(fputws(static_cast<const char16_t*>(nullptr), file), EOF);
  rewind(file);
  char buffer[64] = {};
  size_t n = fread(buffer, 1, sizeof(buffer), file);
  fclose(file);
  EXPECT_EQ(std::string(buffer, n), "h\xC3\xA9 \xF0\x9F\x98\x80" "a\xEF\xBF\xBD" "b");
}

TEST_F(W32Console, FaultSeamFailsTheNamedCall) {
  // FailNext fails only the next call of that name, with the given error; the call after it
  // succeeds again.
  w32::FailNext("GetConsoleWindow", ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetConsoleWindow(), nullptr);
  EXPECT_NE(GetConsoleWindow(), nullptr);
  w32::FailNext("GetConsoleScreenBufferInfo", ERROR_ACCESS_DENIED);
  CONSOLE_SCREEN_BUFFER_INFO info;
  EXPECT_FALSE(GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}
