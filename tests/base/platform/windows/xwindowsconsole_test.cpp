// XWINDOWSCONSOLE on the stand-in's console (a pseudo-terminal made the console), and its factory slots.
#include "xwindowsconsole.h"

// The platform first: its socket names would otherwise be defined again over the host's ioctls.
#include "xwindowsplatform.h"
#include "w32testseams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "xfactory.h"
#include "xwindowsfactory.h"

namespace {

// Each test gets a fresh 80 by 24 pseudo-terminal whose slave side serves as the console, and a
// 1920 by 1080 desktop, so every size and position checked below follows from these fixed numbers.
class XWindowsConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size = {};
    size.ws_col = 80;
    size.ws_row = 24;
    // The window size passed here is what GetSizeText later reads back as 80 columns and 24 rows.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    w32::SetConsoleTerminal(slave);
    w32::SetDesktopSize(1920, 1080);
  }
  void TearDown() override {
    // The console is detached before its descriptors are closed, the reverse of the order in
    // SetUp.
    w32::SetConsoleTerminal(-1);
    close(slave);
    close(master);
  }

  // Reads everything the terminal has sent until no byte arrives for quiet_ms milliseconds; a zero
  // or failed read also stops it, and nothing drawn gives an empty string.
  std::string Drawn(int quiet_ms = 100) {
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
  // Reads the screen buffer's size in character cells, which is kept apart from the window size in
  // pixels that GetSize reports.
  void BufferSize(int* columns, int* rows) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info));
    *columns = info.dwSize.X;
    *rows = info.dwSize.Y;
  }

  XWINDOWSCONSOLE console;
  int master = -1;
  int slave = -1;
};

/// What `print` writes to the standard output, caught in a pipe.
template <class F>
std::string CaptureStdout(F print, bool* result) {
  // The first flush keeps earlier buffered text out of the pipe, the second pushes print's output
  // in before stdout is restored, and the write end is closed so the read loop ends at end of
  // file.
  std::fflush(stdout);
  int pipefds[2];
  if (pipe(pipefds) != 0) return "pipe failed";
  int saved = dup(STDOUT_FILENO);
  dup2(pipefds[1], STDOUT_FILENO);
  *result = print();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(pipefds[1]);
  std::string all;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipefds[0], buffer, sizeof(buffer))) > 0) all.append(buffer, static_cast<size_t>(n));
  close(pipefds[0]);
  return all;
}

}  // namespace

// A pipe is no terminal, so pointing the console at one leaves the process without a console;
// GetSize still zeroes both outputs when it fails.
TEST_F(XWindowsConsole, AProcessWithoutAConsoleGetsFalseEverywhere) {
  int pipefds[2];
  ASSERT_EQ(pipe(pipefds), 0);
  w32::SetConsoleTerminal(pipefds[1]);
  int width = 1, height = 1;
  EXPECT_FALSE(console.GetSize(width, height));
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_FALSE(console.SetSize(800, 600));
  EXPECT_FALSE(console.GetSizeText(width, height));
  EXPECT_FALSE(console.Hide());
  EXPECT_FALSE(console.UnHide());
  EXPECT_FALSE(console.IsHide());
  EXPECT_FALSE(console.Maximize());
  EXPECT_FALSE(console.Minimize());
  EXPECT_FALSE(console.Clear());  // not hidden, but there is no screen buffer to fill
  close(pipefds[0]);
  close(pipefds[1]);
}

// The expected corner is (desktop minus window) / 2 with C++ truncation: 1920 - 801 = 1119 gives
// 559, and 1080 - 1200 = -120 gives -60.
TEST_F(XWindowsConsole, SetSizeCentresTheWindowOnTheDesktop) {
  const struct {
    int width, height, left, top;
  } cases[] = {
      {800, 600, 560, 240},
      {801, 601, 559, 239},     // halves rounded toward zero
      {2000, 1200, -40, -60},   // larger than the desktop: toward zero from below too
      {1920, 1080, 0, 0},
  };
  HWND window = GetConsoleWindow();
  ASSERT_NE(window, nullptr);
  for (const auto& c : cases) {
    ASSERT_TRUE(console.SetSize(c.width, c.height));
    RECT rect;
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, c.left) << c.width;
    EXPECT_EQ(rect.top, c.top) << c.height;
    int width = 0, height = 0;
    ASSERT_TRUE(console.GetSize(width, height));
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

// Maximize asks for a 150 by 60 buffer and a window the size of the desktop, Minimize for a 120 by
// 50 buffer.
TEST_F(XWindowsConsole, MaximizeAndMinimizeSetTheBufferAndTheWindow) {
  int columns = 0, rows = 0;
  ASSERT_TRUE(console.GetSizeText(columns, rows));
  EXPECT_EQ(columns, 80);
  EXPECT_EQ(rows, 24);

  ASSERT_TRUE(console.Maximize());
  BufferSize(&columns, &rows);
  EXPECT_EQ(columns, 150);
  EXPECT_EQ(rows, 60);
  int width = 0, height = 0;
  ASSERT_TRUE(console.GetSize(width, height));
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);

  ASSERT_TRUE(console.Minimize());
  BufferSize(&columns, &rows);
  EXPECT_EQ(columns, 120);
  EXPECT_EQ(rows, 50);
  EXPECT_FALSE(console.IsHide());

  // A terminal wider than the buffer asked for refuses it; that is not reported.
  winsize wide = {};
  wide.ws_col = 200;
  wide.ws_row = 70;
  // After the terminal is widened to 200 by 70, the buffer takes the terminal's size, yet Maximize
  // still returns true.
  ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &wide), 0);
  EXPECT_TRUE(console.Maximize());
  BufferSize(&columns, &rows);
  EXPECT_EQ(columns, 200);
  EXPECT_EQ(rows, 70);
}

// While hidden, Clear fails and draws nothing. Once visible, it saves the cursor, writes 80 spaces
// at the start of each of the 24 rows, restores the cursor and moves it home.
TEST_F(XWindowsConsole, ClearBlanksTheBufferUnlessHidden) {
  ASSERT_TRUE(console.Hide());
  EXPECT_TRUE(console.IsHide());
  EXPECT_FALSE(console.Clear());
  EXPECT_EQ(Drawn(20), "");
  ASSERT_TRUE(console.UnHide());
  EXPECT_FALSE(console.IsHide());

  ASSERT_TRUE(console.Clear());
  std::string drawn = Drawn();
  std::string expected = "\x1b" "7";
  for (int row = 1; row <= 24; row++) expected += "\x1b[" + std::to_string(row) + ";1H" + std::string(80, ' ');
  expected += "\x1b" "8\x1b[1;1H";  // every cell blank, then the cursor home
  EXPECT_EQ(drawn, expected);
}

// Print takes UTF-16 text and writes UTF-8, so é arrives as the two bytes C3 A9; empty text and
// nullptr both write nothing and return false.
TEST_F(XWindowsConsole, PrintWritesTheTextAsItIs) {
  bool result = false;
  EXPECT_EQ(CaptureStdout([&] { return console.Print(u"line \u00e9\n"); }, &result), "line \xC3\xA9\n");
  EXPECT_TRUE(result);
  EXPECT_EQ(CaptureStdout([&] { return console.Print(u""); }, &result), "");
  EXPECT_FALSE(result);
  EXPECT_EQ(CaptureStdout([&] { return console.Print(nullptr); }, &result), "");
  EXPECT_FALSE(result);
}

// The key goes in on the master side, and Drawn first drains whatever the terminal sends back;
// KBHit still reports false, while GetChar returns the waiting 'q'.
TEST_F(XWindowsConsole, KBHitSeesNothingWhileGetCharTakesTheWaitingKey) {
  ASSERT_EQ(write(master, "q", 1), 1);
  Drawn(50);
  EXPECT_FALSE(console.KBHit());
  EXPECT_EQ(console.GetChar(), 'q');
}

// The Windows factory creates an XWINDOWSCONSOLE and deletes it again, deleting nullptr is
// refused, and the base XFACTORY creates no console at all.
TEST(XWindowsConsoleFactory, CreatesAndDeletesWindowsConsoles) {
  XWINDOWSFACTORY factory;
  XCONSOLE* console = factory.CreateConsole();
  ASSERT_NE(console, nullptr);
  EXPECT_NE(dynamic_cast<XWINDOWSCONSOLE*>(console), nullptr);
  EXPECT_TRUE(factory.DeleteConsole(console));
  EXPECT_FALSE(factory.DeleteConsole(nullptr));
  XFACTORY base;
  EXPECT_EQ(base.CreateConsole(), nullptr);
}
