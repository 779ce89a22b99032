// Tests of the line DIOWINDOWSSTREAMUART sets on a port that keeps its settings between handles, on the stand-in and under Wine.
#include "diowindowsstreamuart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diostreamuartconfig.h"
#include "diowindowsfactory.h"
#include "w32testcomport.h"
#include "w32testplatform.h"

namespace {

HANDLE OpenPort() {
  return CreateFileW(testsupport::ECHOCOMPORT::Name(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

/// What another program leaves on the port before the stream opens it: `flags` applied to
/// the line it finds.
bool LeaveLine(void (*flags)(DCB&)) {
  HANDLE port = OpenPort();
  if (port == INVALID_HANDLE_VALUE) return false;
  DCB dcb;
  std::memset(&dcb, 0, sizeof(dcb));
  dcb.DCBlength = sizeof(dcb);
  bool ok = GetCommState(port, &dcb);
  if (ok) {
    flags(dcb);
    ok = SetCommState(port, &dcb);
  }
  CloseHandle(port);
  return ok;
}

/// The line as the next handle finds it.
DCB LineLeft() {
  DCB dcb;
  std::memset(&dcb, 0, sizeof(dcb));
  dcb.DCBlength = sizeof(dcb);
  HANDLE port = OpenPort();
  EXPECT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  if (port == INVALID_HANDLE_VALUE) return dcb;
  EXPECT_TRUE(GetCommState(port, &dcb));
  CloseHandle(port);
  return dcb;
}

void EveryHandshakeOn(DCB& d) {
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  d.fOutX = TRUE;
  d.fInX = TRUE;
  d.fOutxCtsFlow = TRUE;
  d.fOutxDsrFlow = TRUE;
  // Flags a port keeps on Windows that drop or stop bytes of a binary line.
  d.fNull = TRUE;
  d.fDsrSensitivity = TRUE;
  d.fAbortOnError = TRUE;
  d.fErrorChar = TRUE;
}

void EveryHandshakeOff(DCB& d) {
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  d.fOutX = FALSE;
  d.fInX = FALSE;
  d.fOutxCtsFlow = FALSE;
  d.fOutxDsrFlow = FALSE;
}

class DIOWINDOWSSTREAMUARTLine : public testing::Test {
 protected:
  void SetUp() override {
    if (!com.Reason().empty()) GTEST_SKIP() << com.Reason();
  }
  void TearDown() override {
    if (stream) factory.DeleteStreamIO(stream);
  }
  DIOWINDOWSSTREAMUART* OpenStream(const char16_t* text) {
    if (stream) factory.DeleteStreamIO(stream);
    stream = nullptr;
    if (!config.SetFromString(text)) return nullptr;
    stream = static_cast<DIOWINDOWSSTREAMUART*>(factory.CreateStreamIO(&config));
    if (stream && !stream->Open()) return nullptr;
    return stream;
  }
  void CloseStream() {
    factory.DeleteStreamIO(stream);
    stream = nullptr;
  }

  testsupport::ECHOCOMPORT com;
  DIOWINDOWSFACTORY factory;
  DIOSTREAMUARTCONFIG config;
  DIOWINDOWSSTREAMUART* stream = nullptr;
};

}  // namespace

// Trace packets are binary and full of 0x00 and 0x01, the stream's own flow characters: a
// line without flow control must carry every byte value, whatever handshake the port was left
// with. The peer on the line sends back what the stream writes.
TEST_F(DIOWINDOWSSTREAMUARTLine, ALineWithoutFlowControlCarriesEveryByteWhateverThePortWasLeftWith) {
  ASSERT_TRUE(LeaveLine(EveryHandshakeOn)) << GetLastError();
  ASSERT_NE(OpenStream(u"COM12,115200,8,N,1,NONE"), nullptr);
  std::vector<XBYTE> bytes;
  for (int i = 0; i < 256; i++) bytes.push_back(static_cast<XBYTE>(i));
  ASSERT_EQ(stream->Write(bytes.data(), static_cast<XDWORD>(bytes.size())), bytes.size());
  // All 256 back, or what came when the wait ended.
  stream->WaitToFilledReadingBuffer(static_cast<int>(bytes.size()), 10);
  std::vector<XBYTE> got(bytes.size() + 16);
  got.resize(stream->Read(got.data(), static_cast<XDWORD>(got.size())));
  EXPECT_EQ(got, bytes);
  CloseStream();

  const DCB left = LineLeft();
  EXPECT_EQ(left.fOutX, 0u);
  EXPECT_EQ(left.fInX, 0u);
  EXPECT_EQ(left.fOutxCtsFlow, 0u);
  EXPECT_EQ(left.fOutxDsrFlow, 0u);
  // Wine and the stand-in keep only what the host's terminal settings hold from one handle to
  // the next, and report these as off whatever was set; a Windows port keeps them too.
  EXPECT_EQ(left.fNull, 0u);
  EXPECT_EQ(left.fDsrSensitivity, 0u);
  EXPECT_EQ(left.fAbortOnError, 0u);
  EXPECT_EQ(left.fBinary, 1u);
}

// "Software" and "hardware" only set the modem lines: the handshake a peer must speak stays
// what the port had, on or off.
TEST_F(DIOWINDOWSSTREAMUARTLine, SoftwareAndHardwareFlowLeaveTheHandshakeAsThePortHadIt) {
  struct CASE {
    const char16_t* text;
    void (*before)(DCB&);
    DWORD on;
  };
  const CASE cases[] = {
      {u"COM12,115200,8,N,1,SOFT", EveryHandshakeOn, 1},
      {u"COM12,115200,8,N,1,HARD", EveryHandshakeOn, 1},
      {u"COM12,115200,8,N,1,SOFT", EveryHandshakeOff, 0},
      {u"COM12,115200,8,N,1,HARD", EveryHandshakeOff, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text))
                                    << (c.on ? ", handshakes left on" : ", handshakes left off"));
    ASSERT_TRUE(LeaveLine(c.before)) << GetLastError();
    ASSERT_NE(OpenStream(c.text), nullptr);
    CloseStream();
    const DCB left = LineLeft();
    EXPECT_EQ(left.fOutX, c.on);
    EXPECT_EQ(left.fInX, c.on);
    EXPECT_EQ(left.fOutxCtsFlow, c.on);
  }
  ASSERT_TRUE(LeaveLine(EveryHandshakeOff));
}

// Windows refuses 5 data bits with 2 stop bits: with 5 data bits both longer stop codes go
// out as one and a half, the other sizes keep two (Windows refuses them one and a half).
// Sizes 5 and 8 without parity only: the host's C library fails a terminal change whose size
// or parity bit a pseudo-terminal did not take, and it checks neither for size 5.
TEST_F(DIOWINDOWSSTREAMUARTLine, FiveDataBitsOpenWithTheLongerStopCodes) {
  for (const char16_t* text : {u"COM12,9600,5,N,2,NONE", u"COM12,9600,5,N,1.5,NONE", u"COM12,9600,5,N,1,NONE",
                               u"COM12,9600,8,N,1.5,NONE", u"COM12,9600,8,N,2,NONE"}) {
    SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
    EXPECT_NE(OpenStream(text), nullptr);
    if (stream) CloseStream();
  }
}
