// Contract of the stand-in's serial ports, against a real pseudo-terminal pair: open, line settings, time-outs, modem lines, queues.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "norvane_win32.h"
#include "ptypeer.h"
#include "w32testseams.h"
#include "testsupport.h"

namespace {

using testsupport::PTY;

HANDLE Open(const std::u16string& name) {
  return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

/// A port opened on the slave side of a fresh pair, closed at the end.
class W32Comm : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty.slave.empty());
    port = Open(pty.SlaveName());
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  }
  void TearDown() override {
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    w32::ClearFaults();
  }
  void SetTimeouts(DWORD interval, DWORD multiplier, DWORD constant, DWORD wmultiplier = 0, DWORD wconstant = 0) {
    COMMTIMEOUTS t = {interval, multiplier, constant, wmultiplier, wconstant};
    ASSERT_TRUE(SetCommTimeouts(port, &t));
  }
  /// Reads what has arrived until `count` bytes came (5 s at most).
  std::vector<unsigned char> ReadPort(size_t count) {
    SetTimeouts(MAXDWORD, 0, 0);
    std::vector<unsigned char> got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      unsigned char chunk[4096];
      DWORD n = 0;
      EXPECT_TRUE(ReadFile(port, chunk, sizeof(chunk), &n, nullptr));
      got.insert(got.end(), chunk, chunk + n);
      if (!n) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
  }

  PTY pty;
  HANDLE port = INVALID_HANDLE_VALUE;
};

std::vector<unsigned char> AllByteValues() {
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 256; i++) bytes.push_back(static_cast<unsigned char>(i));
  return bytes;
}

}  // namespace

TEST_F(W32Comm, LineIsRawFromTheOpenOnAndCarriesEveryByteWithoutXonXoff) {
  // The open makes the host's line discipline raw and keeps the flow control the device was
  // left with, as a Windows port does: a fresh pseudo-terminal has XON/XOFF on.
  termios opened = pty.Settings();
  EXPECT_EQ(opened.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(opened.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | INPCK), 0u);
  EXPECT_EQ(opened.c_oflag & OPOST, 0u);
  DCB dcb = {};
  ASSERT_TRUE(GetCommState(port, &dcb));
  EXPECT_EQ(dcb.fOutX, (opened.c_iflag & IXON) ? 1u : 0u);
  dcb.fOutX = 0;
  dcb.fInX = 0;
  ASSERT_TRUE(SetCommState(port, &dcb));

  // CR, LF, XON, XOFF, the terminal's erase and interrupt characters: all are data.
  std::vector<unsigned char> bytes = AllByteValues();
  EXPECT_TRUE(pty.Send(bytes));
  EXPECT_EQ(ReadPort(bytes.size()), bytes);

  DWORD written = 0;
  ASSERT_TRUE(WriteFile(port, bytes.data(), DWORD(bytes.size()), &written, nullptr));
  EXPECT_EQ(written, bytes.size());
  EXPECT_EQ(pty.Receive(bytes.size()), bytes);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  unsigned char extra = 0;
  EXPECT_EQ(read(pty.master, &extra, 1), -1);  // LF went out without a CR added before it
}

TEST_F(W32Comm, OpenedPortIsExclusiveUntilClosed) {
  HANDLE second = Open(pty.SlaveName());
  EXPECT_EQ(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(CloseHandle(port));
  port = Open(pty.SlaveName());
  EXPECT_NE(port, INVALID_HANDLE_VALUE);
}

TEST(W32CommOpen, NamesWithoutASerialDeviceAreRefused) {
  testsupport::TempDir dir;
  setenv("NORVANE_COMPORTS", dir.Path().c_str(), 1);  // an empty map
  std::string file = dir.File("plain.txt");
  close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));

  struct CASE {
    std::u16string name;
    DWORD error;
  };
  const CASE cases[] = {
      {u"/dev/norvane-no-such-device", ERROR_FILE_NOT_FOUND},
      {u"COM0", ERROR_FILE_NOT_FOUND},      // no link and no default device
      {u"\\\\.\\COM200", ERROR_FILE_NOT_FOUND},
      {u"serial", ERROR_FILE_NOT_FOUND},    // neither a COM name nor a path
      {u"", ERROR_FILE_NOT_FOUND},
      {std::u16string(file.begin(), file.end()), ERROR_NOT_SUPPORTED},  // not a terminal
  };
  for (const CASE& c : cases) {
    SetLastError(0);
    EXPECT_EQ(Open(c.name), INVALID_HANDLE_VALUE) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(GetLastError(), c.error) << std::string(c.name.begin(), c.name.end());
  }
  EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  unsetenv("NORVANE_COMPORTS");
}

TEST(W32CommOpen, OnlyPlainOpensOfExistingPortsAreOffered) {
  PTY pty;
  std::u16string name = pty.SlaveName();
  EXPECT_EQ(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, 2 /* CREATE_ALWAYS */, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Asynchronous handles are not offered (the stand-in completes every operation at once).
  EXPECT_EQ(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                        nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  w32::FailNext("CreateFileW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(Open(name), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE port = Open(name);  // the fault was used up
  EXPECT_NE(port, INVALID_HANDLE_VALUE);
  CloseHandle(port);
}

TEST(W32CommOpen, ComNamesOpenTheDeviceTheirLinkNames) {
  testsupport::TempDir dir;
  setenv("NORVANE_COMPORTS", dir.Path().c_str(), 1);
  PTY pty;
  ASSERT_EQ(symlink(pty.slave.c_str(), dir.File("COM12").c_str()), 0);
  for (const char16_t* name : {u"\\\\.\\COM12", u"COM12", u"com12"}) {
    HANDLE port = Open(name);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_TRUE(pty.Send({'x'}));
    unsigned char c = 0;
    DWORD n = 0;
    COMMTIMEOUTS firstbyte = {MAXDWORD, MAXDWORD, 5000, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port, &firstbyte));
    EXPECT_TRUE(ReadFile(port, &c, 1, &n, nullptr));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(c, 'x');
    CloseHandle(port);
  }
  unsetenv("NORVANE_COMPORTS");
}

namespace {

/// One line setting and what the other side must see of it.
struct LINECASE {
  DWORD rate;
  BYTE size;
  BYTE parity;
  BYTE stop;
  speed_t named;         ///< the rate as the other side's termios names it
  tcflag_t parityflags;  ///< PARODD and CMSPAR as they must be
  bool cstopb;
};

}  // namespace

// The whole DCB-to-termios map is checked in w32commline_test.cpp; this is what a real
// terminal makes of it.
TEST_F(W32Comm, LineSettingsReachTheTerminal) {
  const LINECASE cases[] = {
      {115200, 8, NOPARITY, ONESTOPBIT, B115200, 0, false},
      {9600, 7, EVENPARITY, TWOSTOPBITS, B9600, 0, true},
      {300, 5, ODDPARITY, ONE5STOPBITS, B300, PARODD, true},
      {57600, 8, MARKPARITY, ONESTOPBIT, B57600, PARODD | CMSPAR, false},
      {19200, 6, SPACEPARITY, ONESTOPBIT, B19200, CMSPAR, false},
      {4000000, 8, NOPARITY, ONESTOPBIT, B4000000, 0, false},
  };
  for (const LINECASE& c : cases) {
    SCOPED_TRACE(c.rate);
    DCB dcb = {};
    ASSERT_TRUE(GetCommState(port, &dcb));
    dcb.BaudRate = c.rate;
    dcb.ByteSize = c.size;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stop;
    dcb.fOutX = 0;  // the fresh pseudo-terminal's XON/XOFF, which the port keeps until told
    dcb.fInX = 0;
    ASSERT_TRUE(SetCommState(port, &dcb));

    termios t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), c.named);
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parityflags);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb);
    // Known difference of the host: a pseudo-terminal's driver forces 8 data bits and no
    // parity bit on every change; a UART's driver takes them.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);  // raw, whatever the settings
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF | INPCK | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);

    DCB back = {};
    ASSERT_TRUE(GetCommState(port, &back));  // what the line really runs with
    EXPECT_EQ(back.BaudRate, c.rate);
    EXPECT_EQ(back.StopBits, c.stop);
    EXPECT_EQ(back.ByteSize, 8);
    EXPECT_EQ(back.DCBlength, sizeof(DCB));
    EXPECT_EQ(back.fBinary, 1u);
  }
}

TEST_F(W32Comm, RatesWithoutANameAreTakenWhereTheKernelTakesThem) {
  DCB dcb = {};
  ASSERT_TRUE(GetCommState(port, &dcb));
  dcb.BaudRate = 250000;  // DMX, MIDI-like rates have no termios name
  ASSERT_TRUE(SetCommState(port, &dcb)) << GetLastError();
  DCB back = {};
  ASSERT_TRUE(GetCommState(port, &back));
  EXPECT_EQ(back.BaudRate, 250000u);

  dcb.BaudRate = 115200;  // and back to a named one
  ASSERT_TRUE(SetCommState(port, &dcb));
  ASSERT_TRUE(GetCommState(port, &back));
  EXPECT_EQ(back.BaudRate, 115200u);
  termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
}

TEST_F(W32Comm, OnlyAHandshakeTurnsOnHardwareFlowControl) {
  struct CASE {
    DWORD outxcts;
    DWORD rts;
    DWORD dtr;
    bool crtscts;
  };
  const CASE cases[] = {
      {0, RTS_CONTROL_ENABLE, DTR_CONTROL_ENABLE, false},  // raising the lines is not a handshake
      {0, RTS_CONTROL_DISABLE, DTR_CONTROL_DISABLE, false},
      {0, RTS_CONTROL_HANDSHAKE, DTR_CONTROL_ENABLE, true},
      {1, RTS_CONTROL_ENABLE, DTR_CONTROL_ENABLE, true},
  };
  for (const CASE& c : cases) {
    DCB dcb = {};
    ASSERT_TRUE(GetCommState(port, &dcb));
    dcb.fOutxCtsFlow = c.outxcts;
    dcb.fRtsControl = c.rts;
    dcb.fDtrControl = c.dtr;
    ASSERT_TRUE(SetCommState(port, &dcb));
    EXPECT_EQ((pty.Settings().c_cflag & CRTSCTS) != 0, c.crtscts) << c.outxcts << " " << c.rts;
  }
}

TEST_F(W32Comm, SoftwareFlowCharactersAreTakenAsGiven) {
  DCB dcb = {};
  ASSERT_TRUE(GetCommState(port, &dcb));
  dcb.XonChar = 1;
  dcb.XoffChar = 0;  // on Linux a 0 switches the stop character off
  dcb.fOutX = 0;
  dcb.fInX = 0;
  ASSERT_TRUE(SetCommState(port, &dcb));
  termios t = pty.Settings();
  EXPECT_EQ(t.c_cc[VSTART], 1);
  EXPECT_EQ(t.c_cc[VSTOP], 0);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);  // flow itself stays off

  dcb.fOutX = 1;
  dcb.fInX = 1;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  ASSERT_TRUE(SetCommState(port, &dcb));
  EXPECT_EQ(pty.Settings().c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
  DCB back = {};
  ASSERT_TRUE(GetCommState(port, &back));
  EXPECT_EQ(back.fOutX, 1u);
  EXPECT_EQ(back.fInX, 1u);
  EXPECT_EQ(back.XoffChar, 0x13);
}

TEST_F(W32Comm, SettingsOutsideTheirRangesAreRefusedWithTheLineUnchanged) {
  DCB good = {};
  ASSERT_TRUE(GetCommState(port, &good));
  good.BaudRate = 38400;
  good.ByteSize = 8;
  ASSERT_TRUE(SetCommState(port, &good));

  struct CASE {
    const char* what;
    void (*change)(DCB&);
    DWORD error;
  };
  const CASE cases[] = {
      {"rate 0", [](DCB& d) { d.BaudRate = 0; }, ERROR_INVALID_PARAMETER},
      {"9 data bits", [](DCB& d) { d.ByteSize = 9; }, ERROR_INVALID_PARAMETER},
      {"4 data bits", [](DCB& d) { d.ByteSize = 4; }, ERROR_INVALID_PARAMETER},
      {"parity 5", [](DCB& d) { d.Parity = 5; }, ERROR_INVALID_PARAMETER},
      {"stop bits 3", [](DCB& d) { d.StopBits = 3; }, ERROR_INVALID_PARAMETER},
      {"toggled RTS", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }, ERROR_NOT_SUPPORTED},
  };
  for (const CASE& c : cases) {
    DCB bad = good;
    c.change(bad);
    SetLastError(0);
    EXPECT_FALSE(SetCommState(port, &bad)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    termios t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B38400)) << c.what;
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8)) << c.what;
  }
}

TEST_F(W32Comm, ReadWithImmediateTimeoutsReturnsWhatHasArrived) {
  SetTimeouts(MAXDWORD, 0, 0);
  unsigned char buffer[16];
  DWORD n = 99;
  EXPECT_TRUE(ReadFile(port, buffer, sizeof(buffer), &n, nullptr));
  EXPECT_EQ(n, 0u);  // nothing there: at once, no error

  EXPECT_TRUE(pty.Send({1, 2, 3}));
  std::vector<unsigned char> got = ReadPort(3);
  EXPECT_EQ(got, (std::vector<unsigned char>{1, 2, 3}));
}

TEST_F(W32Comm, ReadWaitsForAFirstByteOrForItsTotalTime) {
  // First-byte form: returns as soon as something came.
  SetTimeouts(MAXDWORD, MAXDWORD, 5000);
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(pty.Send({7, 8}));
  });
  unsigned char buffer[16];
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(port, buffer, sizeof(buffer), &n, nullptr));
  peer.join();
  ASSERT_GE(n, 1u);
  EXPECT_EQ(buffer[0], 7);
  if (n < 2) ReadPort(1);  // the second byte may come in a read of its own

  // Total form: a short read when the time is up, with what came, and TRUE.
  SetTimeouts(0, 0, 100);
  EXPECT_TRUE(pty.Send({9}));
  n = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ReadFile(port, buffer, 4, &n, nullptr));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(buffer[0], 9);

  // Nothing at all within the time: 0 bytes, still TRUE.
  EXPECT_TRUE(ReadFile(port, buffer, 4, &n, nullptr));
  EXPECT_EQ(n, 0u);
}

TEST_F(W32Comm, WriteThatThePortNeverTakesEndsAtItsTimeout) {
  SetTimeouts(MAXDWORD, 0, 0, 0, 200);
  // Nobody reads the other side, so the terminal's queue fills and stays full.
  std::vector<unsigned char> bytes(1 << 20, 'a');
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(port, bytes.data(), DWORD(bytes.size()), &written, nullptr));
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, bytes.size());
}

TEST_F(W32Comm, CloseEndsAReadThatWouldWaitForever) {
  SetTimeouts(0, 0, 0);  // wait for every byte, without a limit
  std::atomic<bool> done{false};
  std::atomic<long> tid{0};
  BOOL ok = TRUE;
  DWORD error = 0;
  std::thread reader([&] {
    tid = testsupport::ThisThreadId();
    unsigned char buffer[4];
    DWORD n = 0;
    ok = ReadFile(port, buffer, sizeof(buffer), &n, nullptr);
    error = GetLastError();
    done = true;
  });
  // Closed only once the read waits for the line: a read that started after the close
  // would be refused (ERROR_INVALID_HANDLE), not ended.
  EXPECT_TRUE(testsupport::WaitFor([&] { return tid.load() && testsupport::ThreadWaitsInCall(tid.load()); }));
  EXPECT_FALSE(done.load());
  ASSERT_TRUE(CloseHandle(port));
  port = INVALID_HANDLE_VALUE;
  reader.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, ERROR_OPERATION_ABORTED);
}

TEST_F(W32Comm, PseudoTerminalHasNoModemLinesAndThatIsNoFailure) {
  DWORD status = 0xFFFF;
  ASSERT_TRUE(GetCommModemStatus(port, &status));
  EXPECT_EQ(status, 0u);  // CTS, DSR, ring and RLSD all off
  for (DWORD function : {SETRTS, CLRRTS, SETDTR, CLRDTR, SETBREAK, CLRBREAK, SETXOFF, SETXON}) {
    EXPECT_TRUE(EscapeCommFunction(port, function)) << function;
  }
  EXPECT_FALSE(EscapeCommFunction(port, 77));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(W32Comm, DeviceThatIsGoneFailsModemStatusReadsAndWrites) {
  pty.CloseMaster();  // the line hangs up, as an unplugged adapter does
  DWORD status = 0;
  EXPECT_FALSE(GetCommModemStatus(port, &status));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  SetTimeouts(MAXDWORD, 0, 0);
  unsigned char buffer[4] = {1, 2, 3, 4};
  DWORD n = 0;
  EXPECT_FALSE(ReadFile(port, buffer, sizeof(buffer), &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  EXPECT_FALSE(WriteFile(port, buffer, sizeof(buffer), &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  EXPECT_FALSE(ClearCommError(port, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
}

TEST_F(W32Comm, PurgeDiscardsReceivedBytesAndClearCommErrorCountsThem) {
  EXPECT_TRUE(pty.Send({1, 2, 3, 4, 5}));
  COMSTAT stat = {};
  DWORD errors = 99;
  ASSERT_TRUE(testsupport::WaitFor([&] {
    return ClearCommError(port, &errors, &stat) && stat.cbInQue == 5;
  }));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(stat.cbOutQue, 0u);
  ASSERT_TRUE(PurgeComm(port, PURGE_TXCLEAR | PURGE_RXCLEAR));
  ASSERT_TRUE(ClearCommError(port, &errors, &stat));
  EXPECT_EQ(stat.cbInQue, 0u);
  SetTimeouts(MAXDWORD, 0, 0);
  unsigned char buffer[8];
  DWORD n = 9;
  EXPECT_TRUE(ReadFile(port, buffer, sizeof(buffer), &n, nullptr));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(PurgeComm(port, 0x10));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(W32Comm, TimeoutsMaskAndQueuesAreKept) {
  COMMTIMEOUTS t = {MAXDWORD, 0, 0, 0, 3000};
  ASSERT_TRUE(SetCommTimeouts(port, &t));
  COMMTIMEOUTS back = {};
  ASSERT_TRUE(GetCommTimeouts(port, &back));
  EXPECT_EQ(back.ReadIntervalTimeout, MAXDWORD);
  EXPECT_EQ(back.WriteTotalTimeoutConstant, 3000u);
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR | EV_TXEMPTY | EV_ERR));
  DWORD mask = 0;
  ASSERT_TRUE(GetCommMask(port, &mask));
  EXPECT_EQ(mask, 0x85u);
  EXPECT_TRUE(SetupComm(port, 10240, 10240));  // the driver's queues stay as they are
}

TEST_F(W32Comm, OverlappedRecordOfASynchronousHandleIsCompleteOnReturn) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  SetTimeouts(MAXDWORD, MAXDWORD, 5000);
  EXPECT_TRUE(pty.Send({0x0D, 0x11, 0x13}));
  OVERLAPPED ov = {};
  ov.hEvent = event;
  unsigned char buffer[8];
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(port, buffer, sizeof(buffer), &n, &ov));
  ASSERT_GE(n, 1u);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  DWORD transferred = 0;
  EXPECT_TRUE(GetOverlappedResult(port, &ov, &transferred, FALSE));
  EXPECT_EQ(transferred, n);
  EXPECT_TRUE(CancelIo(port));  // nothing pending: nothing to cancel

  ov.Internal = STATUS_PENDING;  // a record that was never completed
  EXPECT_FALSE(GetOverlappedResult(port, &ov, &transferred, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
  CloseHandle(event);
}

TEST_F(W32Comm, ClosedHandleIsRefusedByEveryOperation) {
  HANDLE closed = port;
  ASSERT_TRUE(CloseHandle(port));
  port = INVALID_HANDLE_VALUE;
  DCB dcb = {};
  COMMTIMEOUTS t = {};
  DWORD value = 0;
  COMSTAT stat = {};
  OVERLAPPED ov = {};
  unsigned char b = 0;
  const std::vector<std::pair<const char*, std::function<BOOL()>>> calls = {
      {"GetCommState", [&] { return GetCommState(closed, &dcb); }},
      {"SetCommState", [&] { return SetCommState(closed, &dcb); }},
      {"SetCommTimeouts", [&] { return SetCommTimeouts(closed, &t); }},
      {"SetCommMask", [&] { return SetCommMask(closed, 1); }},
      {"SetupComm", [&] { return SetupComm(closed, 1, 1); }},
      {"EscapeCommFunction", [&] { return EscapeCommFunction(closed, SETDTR); }},
      {"GetCommModemStatus", [&] { return GetCommModemStatus(closed, &value); }},
      {"PurgeComm", [&] { return PurgeComm(closed, PURGE_RXCLEAR); }},
      {"ClearCommError", [&] { return ClearCommError(closed, &value, &stat); }},
      {"ReadFile", [&] { return ReadFile(closed, &b, 1, &value, nullptr); }},
      {"WriteFile", [&] { return WriteFile(closed, &b, 1, &value, nullptr); }},
      {"GetOverlappedResult", [&] { return GetOverlappedResult(closed, &ov, &value, FALSE); }},
      {"CancelIo", [&] { return CancelIo(closed); }},
  };
  for (const auto& [name, call] : calls) {
    SetLastError(0);
    EXPECT_FALSE(call()) << name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << name;
  }
}

TEST_F(W32Comm, EveryOperationFailsThroughTheFaultSeamUnderItsName) {
  DCB dcb = {};
  ASSERT_TRUE(GetCommState(port, &dcb));
  COMMTIMEOUTS t = {MAXDWORD, 0, 0, 0, 0};
  DWORD value = 0;
  COMSTAT stat = {};
  OVERLAPPED ov = {};
  unsigned char b = 0;
  const std::vector<std::pair<const char*, std::function<BOOL()>>> calls = {
      {"GetCommState", [&] { return GetCommState(port, &dcb); }},
      {"SetCommState", [&] { return SetCommState(port, &dcb); }},
      {"SetCommTimeouts", [&] { return SetCommTimeouts(port, &t); }},
      {"SetCommMask", [&] { return SetCommMask(port, 1); }},
      {"SetupComm", [&] { return SetupComm(port, 1, 1); }},
      {"EscapeCommFunction", [&] { return EscapeCommFunction(port, SETDTR); }},
      {"GetCommModemStatus", [&] { return GetCommModemStatus(port, &value); }},
      {"PurgeComm", [&] { return PurgeComm(port, PURGE_RXCLEAR); }},
      {"ClearCommError", [&] { return ClearCommError(port, &value, &stat); }},
      {"ReadFile", [&] { return ReadFile(port, &b, 1, &value, nullptr); }},
      {"WriteFile", [&] { return WriteFile(port, &b, 1, &value, nullptr); }},
      {"GetOverlappedResult", [&] { return GetOverlappedResult(port, &ov, &value, FALSE); }},
      {"CancelIo", [&] { return CancelIo(port); }},
  };
  for (const auto& [name, call] : calls) {
    w32::FailNext(name, ERROR_IO_PENDING);
    SetLastError(0);
    EXPECT_FALSE(call()) << name;
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING) << name;
    EXPECT_TRUE(call()) << name;  // one failure only
  }
}
