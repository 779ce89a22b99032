// Tests of DIOWINDOWSSTREAMUART on a real pseudo-terminal pair: bytes both ways, line settings, port names, failures, close.
#include "diowindowsstreamuart.h"
#include "ptypeer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "diostreamuartconfig.h"
#include "diowindowsfactory.h"
#include "testsupport.h"
#include "w32testseams.h"
#include "xbuffer.h"
#include "xthread.h"

namespace {

using testsupport::Wide;

using testsupport::PTY;

std::vector<XBYTE> AllByteValues() {
  std::vector<XBYTE> bytes;
  for (int i = 0; i < 256; i++) bytes.push_back(static_cast<XBYTE>(i));
  return bytes;
}

/// A serial stream made by the Windows factory, on a configuration the test sets.
class DIOWINDOWSSTREAMUARTTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(pty.slave.empty()); }
  void TearDown() override {
    if (stream) factory.DeleteStreamIO(stream);
    w32::ClearFaults();
  }

  /// The stream on `text`; the stream's configuration is the fixture's.
  DIOWINDOWSSTREAMUART* Make(const std::u16string& text) {
    config.SetFromString(text.c_str());
    stream = static_cast<DIOWINDOWSSTREAMUART*>(factory.CreateStreamIO(&config));
    return stream;
  }
  /// The stream on the pseudo-terminal's slave, by its path, with these line settings.
  DIOWINDOWSSTREAMUART* MakeOnSlave(const std::u16string& settings = u"115200,8,N,1,NONE") {
    return Make(Wide(pty.slave) + u"," + settings);
  }
  bool WaitExchanging() {
    return testsupport::WaitFor([&] { return stream->GetCurrentState() == DIOWINDOWSSTREAMUARTSTATE_EXCHANGING; });
  }
  std::vector<XBYTE> ReadStream(size_t count) {
    std::vector<XBYTE> got(count);
    if (!stream->WaitToFilledReadingBuffer(static_cast<int>(count), 5)) return {};
    got.resize(stream->Read(got.data(), static_cast<XDWORD>(count)));
    return got;
  }

  PTY pty;
  DIOWINDOWSFACTORY factory;
  DIOSTREAMUARTCONFIG config;
  DIOWINDOWSSTREAMUART* stream = nullptr;
};

}  // namespace

TEST_F(DIOWINDOWSSTREAMUARTTest, FactoryMakesTheSerialKindWithItsConfiguration) {
  ASSERT_NE(MakeOnSlave(), nullptr);
  EXPECT_EQ(stream->GetType(), DIOSTREAMTYPE_UART);
  EXPECT_EQ(stream->GetConfig(), &config);
  ASSERT_NE(stream->GetThread(), nullptr);
  EXPECT_EQ(stream->GetThread()->GetGroupID(), DIOWINDOWSSTREAMUART_THREADGROUP);
  EXPECT_EQ(std::u16string(stream->GetThread()->GetName().Get()), u"DIOWINDOWSSTREAMUART::DIOWINDOWSSTREAMUART");
  EXPECT_EQ(stream->GetConnectStatus(), 0);  // no port yet
  EXPECT_EQ(stream->GetCurrentState(), DIOWINDOWSSTREAMUARTSTATE_IDLE);
  EXPECT_EQ(stream->GetReadTimeout(), 3000u);
  EXPECT_EQ(stream->GetWriteTimeout(), 3000u);
  EXPECT_FALSE(stream->SetConfig(nullptr));
  EXPECT_EQ(stream->GetConfig(), &config);
}

TEST_F(DIOWINDOWSSTREAMUARTTest, ALineEndedByCRAloneIsReadWhileTheDeviceWaits) {
  ASSERT_NE(MakeOnSlave(), nullptr);
  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(WaitExchanging());
  EXPECT_TRUE(pty.Send({'r', 'e', 'a', 'd', 'y', '\r'}));
  XSTRING line;
  // The device sends nothing more and the line never disconnects.
  ASSERT_TRUE(testsupport::WaitFor([&] { return stream->ReadStr(line); }));
  EXPECT_EQ(std::u16string(line.Get()), u"ready");
  EXPECT_TRUE(stream->IsConnected());
}

TEST_F(DIOWINDOWSSTREAMUARTTest, BytesGoBothWaysUnchanged) {
  ASSERT_NE(MakeOnSlave(), nullptr);
  ASSERT_TRUE(stream->Open());
  EXPECT_TRUE(stream->IsConnected());  // at once, before the worker's first cycle
  EXPECT_EQ(stream->GetEventMask(), 0x85u);
  ASSERT_TRUE(WaitExchanging());

  // CR, XON and XOFF among them: a cooked line would eat or change them.
  std::vector<XBYTE> bytes = AllByteValues();
  EXPECT_TRUE(pty.Send(bytes));
  EXPECT_EQ(ReadStream(bytes.size()), bytes);

  ASSERT_EQ(stream->Write(bytes.data(), XDWORD(bytes.size())), bytes.size());
  EXPECT_EQ(pty.Receive(bytes.size()), bytes);
  EXPECT_TRUE(stream->WaitToFlushOutXBuffer(5));
  EXPECT_TRUE(stream->IsConnected());
}

TEST_F(DIOWINDOWSSTREAMUARTTest, LineSettingsReachTheOtherSide) {
  struct CASE {
    std::u16string settings;
    speed_t rate;
    tcflag_t parity;  ///< PARODD and CMSPAR (a pseudo-terminal keeps no PARENB nor size)
    bool twostops;
  };
  const CASE cases[] = {
      {u"115200,8,N,1,NONE", B115200, 0, false},
      {u"9600,7,O,2,NONE", B9600, PARODD, true},
      {u"57600,8,M,1,HARD", B57600, PARODD | CMSPAR, false},
      {u"19200,8,S,1.5,SOFT", B19200, CMSPAR, true},  // one and a half goes out as two
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.settings.begin(), c.settings.end()));
    ASSERT_NE(MakeOnSlave(c.settings), nullptr);
    ASSERT_TRUE(stream->Open());
    termios t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), c.rate);
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parity);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twostops);
    // No flow setting turns on a handshake: "hardware" only raises DTR and RTS.
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_cc[VSTART], 1);
    EXPECT_EQ(t.c_cc[VSTOP], 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    factory.DeleteStreamIO(stream);  // closes the port
    stream = nullptr;
  }
}

TEST_F(DIOWINDOWSSTREAMUARTTest, NumberedAndNamedPortsOpenThroughTheComMap) {
  testsupport::TempDir map;
  setenv("NORVANE_COMPORTS", map.Path().c_str(), 1);
  ASSERT_EQ(symlink(pty.slave.c_str(), map.File("COM12").c_str()), 0);
  ASSERT_EQ(symlink(pty.slave.c_str(), map.File("COM0").c_str()), 0);

  // Port 12 with no device name opens "\\.\COM12".
  ASSERT_NE(Make(u"12,115200,8,N,1,NONE"), nullptr);
  EXPECT_TRUE(config.GetLocalDeviceName()->IsEmpty());
  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(WaitExchanging());
  EXPECT_TRUE(pty.Send({'1', '2'}));
  EXPECT_EQ(ReadStream(2), (std::vector<XBYTE>{'1', '2'}));
  factory.DeleteStreamIO(stream);
  stream = nullptr;

  // The monitor's text: the device name COM0, opened as "\\.\COM0".
  DIOSTREAMUARTCONFIG named;
  ASSERT_TRUE(named.SetFromString(u"COM0,115200,8,N,1,NONE"));
  stream = static_cast<DIOWINDOWSSTREAMUART*>(factory.CreateStreamIO(&named));
  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(WaitExchanging());
  EXPECT_TRUE(pty.Send({'0'}));
  EXPECT_EQ(ReadStream(1), (std::vector<XBYTE>{'0'}));
  factory.DeleteStreamIO(stream);
  stream = nullptr;
  unsetenv("NORVANE_COMPORTS");
}

TEST_F(DIOWINDOWSSTREAMUARTTest, PortThatCannotBeOpenedFailsOpenWithNothingOpen) {
  testsupport::TempDir map;
  setenv("NORVANE_COMPORTS", map.Path().c_str(), 1);  // COM0 has no link and no default
  for (const char16_t* text : {u"/dev/norvane-no-such-port,9600,8,N,1,NONE", u"COM0,9600,8,N,1,NONE",
                               u"5,9600,8,N,1,NONE" /* \\.\COM5 is /dev/ttyS4 */}) {
    if (std::u16string(text)[0] == u'5' && access("/dev/ttyS4", F_OK) == 0) continue;
    ASSERT_NE(Make(text), nullptr);
    EXPECT_FALSE(stream->Open());
    EXPECT_EQ(stream->GetConnectStatus(), 0);
    factory.DeleteStreamIO(stream);
    stream = nullptr;
  }
  unsetenv("NORVANE_COMPORTS");

  // A port in use: no sharing.
  DIOWINDOWSSTREAMUART* first = MakeOnSlave();
  ASSERT_TRUE(first->Open());
  DIOSTREAMUARTCONFIG same;
  ASSERT_TRUE(same.SetFromString((Wide(pty.slave) + u",115200,8,N,1,NONE").c_str()));
  DIOSTREAM* second = factory.CreateStreamIO(&same);
  EXPECT_FALSE(second->Open());
  EXPECT_EQ(second->GetConnectStatus(), 0);
  factory.DeleteStreamIO(second);
  EXPECT_TRUE(first->IsConnected());
}

TEST_F(DIOWINDOWSSTREAMUARTTest, FailedPortStepOfOpenClosesThePortAgain) {
  for (const char* operation : {"SetCommTimeouts", "SetCommMask", "SetupComm"}) {
    ASSERT_NE(MakeOnSlave(), nullptr);
    w32::FailNext(operation, ERROR_GEN_FAILURE);
    EXPECT_FALSE(stream->Open()) << operation;
    EXPECT_EQ(stream->GetConnectStatus(), 0) << operation;
    EXPECT_TRUE(stream->Open()) << operation;  // the port was let go: it opens again at once
    factory.DeleteStreamIO(stream);
    stream = nullptr;
  }
  // The modem lines inside Open do not count.
  ASSERT_NE(MakeOnSlave(), nullptr);
  w32::FailNext("EscapeCommFunction", ERROR_GEN_FAILURE);
  w32::FailNext("EscapeCommFunction", ERROR_GEN_FAILURE, 1);
  EXPECT_TRUE(stream->Open());
}

// A line that does not take its settings would carry garbled bytes: Open lets the port go
// and fails, and the line keeps the settings it had.
TEST_F(DIOWINDOWSSTREAMUARTTest, LineSettingsThatAreNotTakenFailOpenAndLetThePortGo) {
  struct CASE {
    const char* name;
    const char* fault;  ///< the stand-in operation made to fail, or null
  };
  const CASE cases[] = {
      {"a rate of 0, which the port refuses", nullptr},
      {"SetCommState fails", "SetCommState"},
      {"GetCommState fails", "GetCommState"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    // The line runs at 9600 with no parity before.
    ASSERT_NE(MakeOnSlave(u"9600,8,N,1,NONE"), nullptr);
    ASSERT_TRUE(stream->Open());
    factory.DeleteStreamIO(stream);
    stream = nullptr;

    ASSERT_NE(MakeOnSlave(u"19200,8,E,1,NONE"), nullptr);
    if (c.fault) {
      w32::FailNext(c.fault, ERROR_GEN_FAILURE);
    } else {
      config.SetBaudRate(0);
    }
    EXPECT_FALSE(stream->Open());
    EXPECT_EQ(stream->GetConnectStatus(), 0);
    EXPECT_EQ(stream->GetThread()->IsRunning(), false);
    termios t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & PARENB, 0u);

    // The port was let go: with settings it takes, it opens again at once.
    w32::ClearFaults();
    config.SetBaudRate(19200);
    EXPECT_TRUE(stream->Open());
    t = pty.Settings();
    EXPECT_EQ(cfgetospeed(&t), B19200);
    factory.DeleteStreamIO(stream);
    stream = nullptr;
  }
}

// A stream whose worker ended it (status 0, as when its device goes) opens again, and the
// line takes the settings of the new Open.
TEST_F(DIOWINDOWSSTREAMUARTTest, AStreamThatEndedDisconnectedOpensAgainWithItsSettings) {
  ASSERT_NE(MakeOnSlave(u"9600,8,N,1,NONE"), nullptr);
  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(WaitExchanging());
  ASSERT_TRUE(stream->SetEvent(DIOWINDOWSSTREAMUARTSTATE_DISCONNECTING));
  ASSERT_TRUE(stream->WaitToDisconnected(5));
  EXPECT_TRUE(stream->Close());

  config.SetBaudRate(19200);
  config.SetParity(DIOSTREAMUARTPARITY_EVEN);
  ASSERT_TRUE(stream->Open());
  EXPECT_TRUE(stream->IsConnected());
  termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_EQ(t.c_cflag & PARODD, 0u);
  ASSERT_TRUE(WaitExchanging());
  EXPECT_TRUE(pty.Send({'o', 'k'}));
  EXPECT_EQ(ReadStream(2), (std::vector<XBYTE>{'o', 'k'}));
}

TEST_F(DIOWINDOWSSTREAMUARTTest, CloseLeavesStatusZeroAndTheStreamOpensAgain) {
  ASSERT_NE(MakeOnSlave(), nullptr);
  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(WaitExchanging());
  EXPECT_FALSE(stream->Disconnect());  // does nothing
  EXPECT_TRUE(stream->IsConnected());
  EXPECT_TRUE(stream->Close());
  EXPECT_EQ(stream->GetConnectStatus(), 0);
  EXPECT_FALSE(stream->Config(DIOSTREAMUARTMASK_ALL));  // nothing works without the port
  EXPECT_FALSE(stream->SetRTS(true));
  XBYTE byte = 0;
  EXPECT_EQ(stream->WriteDirect(&byte, 1), 0u);

  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(WaitExchanging());
  EXPECT_TRUE(pty.Send({'a', 'b'}));
  EXPECT_EQ(ReadStream(2), (std::vector<XBYTE>{'a', 'b'}));
}

TEST_F(DIOWINDOWSSTREAMUARTTest, PortThatTakesNothingDoesNotHoldTheWorkerOrClose) {
  ASSERT_NE(MakeOnSlave(), nullptr);
  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(WaitExchanging());
  // Nobody reads the other side: the terminal's queue fills and the port stops taking bytes.
  std::vector<XBYTE> bytes(1 << 20, 'x');
  ASSERT_EQ(stream->Write(bytes.data(), XDWORD(bytes.size())), bytes.size());
  ASSERT_TRUE(testsupport::WaitFor([&] {
    int queued = 0;
    return ioctl(pty.master, FIONREAD, &queued) == 0 && queued > 0;
  }));

  // The write in progress ends at the write time-out, so the worker has ended when Close
  // returns. (A worker held for good would keep the output buffer locked and End would give
  // up after 10 s.)
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    stream->Close();
    closed = true;
  });
  bool inhand = testsupport::WaitFor([&] { return closed.load(); }, 20000);
  if (!inhand) pty.CloseMaster();  // a hung-up line fails the write: let the test end
  closer.join();
  EXPECT_TRUE(inhand);
  EXPECT_EQ(stream->GetThread()->GetStatus(), XTHREADSTATUS_END);
  EXPECT_EQ(stream->GetConnectStatus(), 0);
  EXPECT_GT(stream->GetOutXBuffer()->GetSize(), 0u);  // what the port did not take is still queued
}

TEST_F(DIOWINDOWSSTREAMUARTTest, PseudoTerminalWithoutModemLinesKeepsTheStreamOpen) {
  ASSERT_NE(MakeOnSlave(), nullptr);
  ASSERT_TRUE(stream->Open());
  EXPECT_FALSE(stream->GetCTS());  // every line off, and no failure
  EXPECT_FALSE(stream->GetDSR());
  EXPECT_FALSE(stream->GetRing());
  EXPECT_FALSE(stream->GetRLSD());
  EXPECT_TRUE(stream->IsConnected());
  EXPECT_TRUE(stream->SetRTS(true));
  EXPECT_TRUE(stream->SetDTR(false));
  EXPECT_TRUE(stream->CleanBuffers());
  EXPECT_TRUE(stream->Config(DIOSTREAMUARTMASK_BAUDRATE));
}

TEST_F(DIOWINDOWSSTREAMUARTTest, AFailedReadEndsTheExchangeAndClosesThePortUnlessTheReadWasCancelled) {
  struct {
    const char* what;
    bool hangup;  // the other side closes, as an unplugged adapter; else the next read fails
    DWORD error;
    bool ends;
  } cases[] = {
      {"cancelled read", false, ERROR_OPERATION_ABORTED, false},
      {"failed read", false, ERROR_GEN_FAILURE, true},
      {"refused read", false, ERROR_ACCESS_DENIED, true},
      {"device gone", true, 0, true},
  };
  for (auto& c : cases) {
    if (stream) factory.DeleteStreamIO(stream);
    ASSERT_NE(MakeOnSlave(), nullptr) << c.what;
    ASSERT_TRUE(stream->Open()) << c.what;
    ASSERT_TRUE(WaitExchanging()) << c.what;
    if (c.hangup)
      pty.CloseMaster();
    else
      w32::FailNext("ReadFile", c.error);
    if (!c.ends) {
      // The worker reads on: a byte sent after the failed read arrives.
      EXPECT_TRUE(pty.Send({'k'}));
      EXPECT_EQ(ReadStream(1), std::vector<XBYTE>{'k'}) << c.what;
      EXPECT_EQ(stream->GetCurrentState(), DIOWINDOWSSTREAMUARTSTATE_EXCHANGING) << c.what;
      EXPECT_TRUE(stream->IsConnected()) << c.what;
      continue;
    }
    // The worker closes the port and leaves the exchange; it is not ended (Close would wait for
    // itself), only its calls stop, and nothing opens the port again. The state is set before
    // the entry action runs: the sign that the action is over is the routine out of its function
    // with the thread stopped.
    ASSERT_TRUE(testsupport::WaitFor([&] {
      return stream->GetCurrentState() == DIOWINDOWSSTREAMUARTSTATE_DISCONNECTING &&
             stream->GetThread()->GetStatus() == XTHREADSTATUS_STOP && !stream->GetThread()->IsInFunction();
    })) << c.what;
    EXPECT_EQ(stream->GetConnectStatus(), 0) << c.what;
    EXPECT_FALSE(stream->IsConnected()) << c.what;
    EXPECT_EQ(stream->GetThread()->GetStatus(), XTHREADSTATUS_STOP) << c.what;
    EXPECT_FALSE(stream->GetCTS()) << c.what;
    if (c.hangup) continue;
    // The line is free: the stream's owner can close and open it again.
    EXPECT_TRUE(stream->Close()) << c.what;
    ASSERT_TRUE(stream->Open()) << c.what;
    ASSERT_TRUE(WaitExchanging()) << c.what;
    EXPECT_TRUE(pty.Send({'r'}));
    EXPECT_EQ(ReadStream(1), std::vector<XBYTE>{'r'}) << c.what;
  }
}

TEST_F(DIOWINDOWSSTREAMUARTTest, ReadThatStaysPendingIsCancelledAndTheStreamReadsOn) {
  ASSERT_NE(MakeOnSlave(), nullptr);
  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(WaitExchanging());
  // The next read reports "pending" and its event never comes: the worker waits out its
  // read time-out, cancels, and reads again in the following cycles.
  w32::FailNext("ReadFile", ERROR_IO_PENDING);
  EXPECT_TRUE(pty.Send({'p'}));
  ASSERT_TRUE(stream->WaitToFilledReadingBuffer(1, 10));
  EXPECT_TRUE(stream->IsConnected());
}

// A port with fAbortOnError (left on by another program) aborts every read after a line
// error until ClearCommError: the stream did not cancel that read, so it clears the error and
// reads on instead of going silent.
TEST_F(DIOWINDOWSSTREAMUARTTest, AReadThePortAbortedClearsTheLineErrorAndTheStreamReadsOn) {
  ASSERT_NE(MakeOnSlave(), nullptr);
  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(WaitExchanging());
  w32::FailNext("ReadFile", ERROR_OPERATION_ABORTED);
  // A fault left on ClearCommError shows whether the stream called it: the call uses it up.
  w32::FailNext("ClearCommError", ERROR_GEN_FAILURE);
  pty.Send({'a'});
  EXPECT_EQ(ReadStream(1), std::vector<XBYTE>{'a'});
  EXPECT_TRUE(stream->IsConnected());
  SetLastError(0);
  EXPECT_FALSE(ClearCommError(INVALID_HANDLE_VALUE, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "the stream left the line error standing";
}

TEST_F(DIOWINDOWSSTREAMUARTTest, DeletingAnOpenStreamClosesItsPort) {
  ASSERT_NE(MakeOnSlave(), nullptr);
  ASSERT_TRUE(stream->Open());
  ASSERT_TRUE(factory.DeleteStreamIO(stream));
  stream = nullptr;
  HANDLE port = CreateFileW(Wide(pty.slave).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(port, INVALID_HANDLE_VALUE);  // free again
  if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
}
