// Tests of the port name DIOWINDOWSSTREAMUART opens: numbered ports and "COM<n>" device names reach a port above COM9.
#include "diowindowsstreamuart.h"

#include <gtest/gtest.h>

#include <string>

#include "diostreamuartconfig.h"
#include "diowindowsfactory.h"
#include "testsupport.h"
#include "w32testplatform.h"
#include "xstring.h"

#if defined(NORVANE_W32_STANDIN)
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace {

std::u16string PortName(const char16_t* text) {
  DIOSTREAMUARTCONFIG config;
  config.SetFromString(text);
  XSTRING name;
  DIOWINDOWSSTREAMUART::GetPortName(config, name);
  return name.Get();
}

}  // namespace

TEST(DIOWINDOWSSTREAMUARTPortName, ComNamesGetTheDevicePrefixAndOtherNamesStayAsTheyAre) {
  struct CASE {
    const char16_t* text;
    const char16_t* name;
  };
  const CASE cases[] = {
      {u"12,9600,8,N,1,NONE", u"\\\\.\\COM12"},
      {u"3,9600,8,N,1,NONE", u"\\\\.\\COM3"},
      {u"COM12,9600,8,N,1,NONE", u"\\\\.\\COM12"},
      {u"com12,9600,8,N,1,NONE", u"\\\\.\\COM12"},
      {u"Com3,9600,8,N,1,NONE", u"\\\\.\\COM3"},
      {u"COM0,9600,8,N,1,NONE", u"\\\\.\\COM0"},
      {u"COM123,9600,8,N,1,NONE", u"\\\\.\\COM123"},
      // Anything else is a name of its own.
      {u"\\\\.\\COM12,9600,8,N,1,NONE", u"\\\\.\\COM12"},
      {u"COM,9600,8,N,1,NONE", u"COM"},
      {u"COM1A,9600,8,N,1,NONE", u"COM1A"},
      {u"COM-1,9600,8,N,1,NONE", u"COM-1"},
      {u"XCOM1,9600,8,N,1,NONE", u"XCOM1"},
      {u"LPT1,9600,8,N,1,NONE", u"LPT1"},
      {u"/dev/ttyACM0,9600,8,N,1,NONE", u"/dev/ttyACM0"},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(PortName(c.text), c.name) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
}

// A port above COM9: under Wine a pseudo-terminal linked as com12 in the prefix's device map
// (the test set-up makes the link, see tests/CMakeLists.txt), in the stand-in the same through
// its COM map. Windows opens it only as "\\.\COM12"; every text names it one way or the other.
TEST(DIOWINDOWSSTREAMUARTPortName, APortAboveCom9OpensByNumberAndByName) {
#if defined(NORVANE_W32_STANDIN)
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  char slave[128];
  ASSERT_EQ(ptsname_r(master, slave, sizeof(slave)), 0);
  testsupport::TempDir map;
  ASSERT_EQ(symlink(slave, map.File("COM12").c_str()), 0);
  testsupport::SetEnv("NORVANE_COMPORTS", map.Path().c_str());
#else
  if (!testsupport::RunningUnderWine()) GTEST_SKIP() << "needs a port COM12 (made under Wine only)";
#endif
  DIOWINDOWSFACTORY factory;
  for (const char16_t* text : {u"12,9600,8,N,1,NONE", u"COM12,9600,8,N,1,NONE", u"com12,9600,8,N,1,NONE"}) {
    SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
    DIOSTREAMUARTCONFIG config;
    ASSERT_TRUE(config.SetFromString(text));
    auto* stream = static_cast<DIOWINDOWSSTREAMUART*>(factory.CreateStreamIO(&config));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->Open());
    EXPECT_NE(stream->GetConnectStatus(), 0);
    EXPECT_TRUE(stream->Close());
    factory.DeleteStreamIO(stream);
  }
#if defined(NORVANE_W32_STANDIN)
  testsupport::UnsetEnv("NORVANE_COMPORTS");
  close(master);
#endif
}
