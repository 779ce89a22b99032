// Contract of a serial port as Windows has it, on the stand-in and under Wine: settings that outlive the handle, settings Windows refuses, parity read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "w32testcomport.h"
#include "w32testplatform.h"

namespace {

HANDLE OpenPort() {
  return CreateFileW(testsupport::ECHOCOMPORT::Name(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

DCB StateOf(HANDLE port) {
  DCB dcb;
  std::memset(&dcb, 0, sizeof(dcb));
  dcb.DCBlength = sizeof(dcb);
  EXPECT_TRUE(GetCommState(port, &dcb)) << GetLastError();
  return dcb;
}

/// A line every case starts from: 8 data bits (all a pseudo-terminal keeps), no parity, one
/// stop bit, no flow control.
DCB PlainLine(HANDLE port, DWORD rate) {
  DCB dcb = StateOf(port);
  dcb.BaudRate = rate;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.fParity = FALSE;
  dcb.StopBits = ONESTOPBIT;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  return dcb;
}

class W32CommPort : public testing::Test {
 protected:
  void SetUp() override {
    if (!com.Reason().empty()) GTEST_SKIP() << com.Reason();
    port = OpenPort();
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  }
  void TearDown() override {
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
  }

  testsupport::ECHOCOMPORT com;
  HANDLE port = INVALID_HANDLE_VALUE;
};

}  // namespace

// A port's settings belong to the device, not to the handle: the next program to open it
// finds the rate, the frame and the flow control the last one left, XON/XOFF included.
TEST_F(W32CommPort, TheLineKeepsItsSettingsFromOneHandleToTheNext) {
  DCB dcb = PlainLine(port, 9600);
  dcb.StopBits = TWOSTOPBITS;
  dcb.fOutX = TRUE;
  dcb.fInX = TRUE;
  dcb.fOutxCtsFlow = TRUE;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  ASSERT_TRUE(SetCommState(port, &dcb)) << GetLastError();
  ASSERT_TRUE(CloseHandle(port));

  port = OpenPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  DCB left = StateOf(port);
  EXPECT_EQ(left.BaudRate, 9600u);
  EXPECT_EQ(left.ByteSize, 8);
  EXPECT_EQ(left.StopBits, TWOSTOPBITS);
  EXPECT_EQ(left.fOutX, 1u);
  EXPECT_EQ(left.fInX, 1u);
  EXPECT_EQ(left.fOutxCtsFlow, 1u);
  EXPECT_EQ(left.XonChar, 0x11);
  EXPECT_EQ(left.XoffChar, 0x13);

  // And the other way: a line left without flow control opens without it.
  dcb = PlainLine(port, 19200);
  ASSERT_TRUE(SetCommState(port, &dcb)) << GetLastError();
  ASSERT_TRUE(CloseHandle(port));
  port = OpenPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  left = StateOf(port);
  EXPECT_EQ(left.BaudRate, 19200u);
  EXPECT_EQ(left.StopBits, ONESTOPBIT);
  EXPECT_EQ(left.fOutX, 0u);
  EXPECT_EQ(left.fInX, 0u);
  EXPECT_EQ(left.fOutxCtsFlow, 0u);
}

// Microsoft documents SetCommState to fail for these; the line keeps what it had.
TEST_F(W32CommPort, SettingsWindowsDocumentsAsInvalidAreRefused) {
  if (testsupport::RunningUnderWine()) {
    GTEST_SKIP() << "Wine takes each of these settings (SetCommState succeeds; Windows fails it)";
  }
  DCB good = PlainLine(port, 38400);
  ASSERT_TRUE(SetCommState(port, &good)) << GetLastError();
  struct CASE {
    const char* what;
    void (*change)(DCB&);
  };
  const CASE cases[] = {
      {"XonChar equal to XoffChar", [](DCB& d) { d.XonChar = d.XoffChar = 0x11; }},
      {"5 data bits with 2 stop bits", [](DCB& d) { d.ByteSize = 5; d.StopBits = TWOSTOPBITS; }},
      {"6 data bits with 1.5 stop bits", [](DCB& d) { d.ByteSize = 6; d.StopBits = ONE5STOPBITS; }},
      {"7 data bits with 1.5 stop bits", [](DCB& d) { d.ByteSize = 7; d.StopBits = ONE5STOPBITS; }},
      {"8 data bits with 1.5 stop bits", [](DCB& d) { d.ByteSize = 8; d.StopBits = ONE5STOPBITS; }},
  };
  for (const CASE& c : cases) {
    DCB bad = good;
    c.change(bad);
    SetLastError(0);
    EXPECT_FALSE(SetCommState(port, &bad)) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
    EXPECT_EQ(StateOf(port).BaudRate, 38400u) << c.what;
  }
  // What goes with them is taken: 5 data bits with one and a half, 6 to 8 with two.
  DCB five = good;
  five.ByteSize = 5;
  five.StopBits = ONE5STOPBITS;
  EXPECT_TRUE(SetCommState(port, &five)) << GetLastError();
  DCB eight = good;
  eight.StopBits = TWOSTOPBITS;
  EXPECT_TRUE(SetCommState(port, &eight)) << GetLastError();
}

TEST_F(W32CommPort, MarkAndSpaceParityReadBackAsSet) {
  if (testsupport::RunningUnderWine()) {
    GTEST_SKIP() << "a pseudo-terminal drops the parity-enable bit and Wine then reads no parity kind "
                    "(the field is left unset), where a Windows port reads back what was set";
  }
  for (BYTE parity : {static_cast<BYTE>(MARKPARITY), static_cast<BYTE>(SPACEPARITY), static_cast<BYTE>(ODDPARITY),
                      static_cast<BYTE>(NOPARITY)}) {
    DCB dcb = PlainLine(port, 9600);
    dcb.Parity = parity;
    dcb.fParity = parity != NOPARITY;
    ASSERT_TRUE(SetCommState(port, &dcb)) << GetLastError();
    EXPECT_EQ(StateOf(port).Parity, parity);
    // A fresh handle finds it as well.
    ASSERT_TRUE(CloseHandle(port));
    port = OpenPort();
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(StateOf(port).Parity, parity);
  }
}
