// Tests of DIOSTREAMUARTCONFIG: defaults and the configuration text, field by field.
#include "diostreamuartconfig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/// What a configuration holds.
struct FIELDS {
  XDWORD port;
  std::u16string name;
  XDWORD baud;
  XBYTE bits, parity, stop, flow;
};

FIELDS Fields(DIOSTREAMUARTCONFIG& c) {
  return {c.GetPort(), c.GetLocalDeviceName()->Get(), c.GetBaudRate(), c.GetDataBits(),
          c.GetParity(), c.GetStopBits(),   c.GetFlowControl()};
}

void ExpectFields(DIOSTREAMUARTCONFIG& c, const FIELDS& f, const std::u16string& text) {
  FIELDS got = Fields(c);
  std::string t(text.begin(), text.end());
  EXPECT_EQ(got.port, f.port) << t;
  EXPECT_EQ(got.name, f.name) << t;
  EXPECT_EQ(got.baud, f.baud) << t;
  EXPECT_EQ(got.bits, f.bits) << t;
  EXPECT_EQ(got.parity, f.parity) << t;
  EXPECT_EQ(got.stop, f.stop) << t;
  EXPECT_EQ(got.flow, f.flow) << t;
}

// Every text is read into a configuration that already holds other values, so that the
// fields a failing text leaves alone show: port 99, name OLD, 1 baud, 6 bits, space parity,
// two stop bits, hardware flow.
const FIELDS OLD = {99, u"OLD", 1, 6, 4, 2, 1};

void SetOld(DIOSTREAMUARTCONFIG& c) {
  ASSERT_TRUE(c.SetFromString(u"OLD,1,6,S,2,HARD"));
  c.SetPort(99);
  ExpectFields(c, OLD, u"old");
}

}  // namespace

TEST(DIOSTREAMUARTCONFIG, DefaultsAfterConstruction) {
  DIOSTREAMUARTCONFIG c;
  EXPECT_EQ(c.GetType(), DIOSTREAMTYPE_UART);
  ExpectFields(c, {0, u"", 0, 8, 0, 0, 0}, u"new");
  EXPECT_EQ(c.GetThreadPriority(), 2);
  EXPECT_EQ(c.GetThreadWaitYield(), 10u);
}

TEST(DIOSTREAMUARTCONFIG, TextsAreReadFieldByFieldUpToTheFirstThatFails) {
  struct CASE {
    std::u16string text;
    bool result;
    FIELDS after;
  };
  const CASE cases[] = {
      {u"3,115200,8,N,1,NONE", true, {3, u"OLD", 115200, 8, 0, 0, 0}},
      {u"COM3,9600,7,E,2,HARD", true, {99, u"COM3", 9600, 7, 2, 2, 1}},
      // The monitor's serial text: the device name COM0, opened as it is.
      {u"COM0,115200,8,N,1,NONE", true, {99, u"COM0", 115200, 8, 0, 0, 0}},
      {u"/dev/ttyACM0,57600,8,O,1,NONE", true, {99, u"/dev/ttyACM0", 57600, 8, 1, 0, 0}},
      // Port 0 is stored, then refused; nothing after it changes.
      {u"0,115200,8,N,1,NONE", false, {0, u"OLD", 1, 6, 4, 2, 1}},
      {u"3,0,8,N,1,NONE", false, {3, u"OLD", 1, 6, 4, 2, 1}},
      {u"3,115200,9,N,1,NONE", false, {3, u"OLD", 115200, 6, 4, 2, 1}},
      {u"3,115200,4,N,1,NONE", false, {3, u"OLD", 115200, 6, 4, 2, 1}},
      {u"3,115200,8,n,1,NONE", false, {3, u"OLD", 115200, 8, 4, 2, 1}},  // parity letters are upper case
      {u"3,115200,8,X,1,NONE", false, {3, u"OLD", 115200, 8, 4, 2, 1}},
      {u"3,115200,5,M,1,NONE", true, {3, u"OLD", 115200, 5, 3, 0, 0}},
      {u"3,115200,6,S,1,NONE", true, {3, u"OLD", 115200, 6, 4, 0, 0}},
      {u"3,115200,8,N,1.5,NONE", true, {3, u"OLD", 115200, 8, 0, 1, 0}},
      {u"3,115200,8,N,1.50,NONE", false, {3, u"OLD", 115200, 8, 0, 2, 1}},  // exact text only
      {u"3,115200,8,N,3,NONE", false, {3, u"OLD", 115200, 8, 0, 2, 1}},
      {u"3,115200,8,N,1,XON/XOFF", true, {3, u"OLD", 115200, 8, 0, 0, 2}},
      {u"3,115200,8,N,1,SOFT", true, {3, u"OLD", 115200, 8, 0, 0, 2}},
      {u"3,115200,8,N,1,RTS/CTS", true, {3, u"OLD", 115200, 8, 0, 0, 1}},
      {u"3,115200,8,N,1,none", true, {3, u"OLD", 115200, 8, 0, 0, 0}},  // NONE in any case
      {u"3,115200,8,N,1,xon/xoff", false, {3, u"OLD", 115200, 8, 0, 0, 1}},
      {u"3,115200,8,N,1,hard", false, {3, u"OLD", 115200, 8, 0, 0, 1}},
      {u"3,115200,8,N,1,", false, {3, u"OLD", 115200, 8, 0, 0, 1}},
      {u"3,115200", false, {3, u"OLD", 115200, 6, 4, 2, 1}},
      // An empty port text is a device name, an empty one.
      {u"", false, {99, u"", 1, 6, 4, 2, 1}},
      // Fields too long for their room, or a port number beyond 32 bits: nothing stored.
      {std::u16string(300, u'A') + u",9600,8,N,1,NONE", false, OLD},
      {u"3,9600,8,N,1," + std::u16string(300, u'N'), false, OLD},
      {u"99999999999,9600,8,N,1,NONE", false, OLD},
  };
  for (const CASE& c : cases) {
    DIOSTREAMUARTCONFIG config;
    SetOld(config);
    EXPECT_EQ(config.SetFromString(c.text.c_str()), c.result) << std::string(c.text.begin(), c.text.end());
    ExpectFields(config, c.after, c.text);
  }
}

TEST(DIOSTREAMUARTCONFIG, TextFromAnXStringOrNull) {
  DIOSTREAMUARTCONFIG config;
  EXPECT_FALSE(config.SetFromString(static_cast<const XCHAR*>(nullptr)));
  EXPECT_FALSE(config.SetFromString(static_cast<XSTRING*>(nullptr)));
  ExpectFields(config, {0, u"", 0, 8, 0, 0, 0}, u"null");
  XSTRING text(u"12,19200,7,O,2,RTS/CTS");
  EXPECT_TRUE(config.SetFromString(&text));
  ExpectFields(config, {12, u"", 19200, 7, 1, 2, 1}, u"xstring");
}
