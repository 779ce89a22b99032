// Tests of the TCP/IP configuration and of the portable TCP/IP stream's configuration slot.
#include "diostreamtcpip.h"

#include <gtest/gtest.h>

#include <string>

#include "diostreamtcpipconfig.h"
#include "diostreamudpconfig.h"

namespace {

/// The portable stream alone: its platform operations do nothing.
class SLOTONLY : public DIOSTREAMTCPIP {
 public:
  bool Open() override { return false; }
  bool Close() override { return false; }
};

}  // namespace

TEST(DIOSTREAMTCPIPCONFIG, StartsAsATcpEndpointWithoutAListeningSocket) {
  DIOSTREAMTCPIPCONFIG config;
  EXPECT_EQ(config.GetType(), DIOSTREAMTYPE_TCPIP);
  EXPECT_FALSE(config.IsServer());
  EXPECT_TRUE(config.GetLocalIP()->IsEmpty());
  EXPECT_EQ(config.GetHandleMultiServer(), -1);
  EXPECT_EQ(config.GetCounterMultiServer(), 0);
  EXPECT_NE(config.GetXMutexMultiServer(), nullptr);  // from the installed factory

  ASSERT_TRUE(config.SetRemoteURL(u"http://user:secret@example.test:8080/path"));
  EXPECT_EQ(std::u16string(config.GetRemoteURL()->Get()), u"user:secret@example.test/path");
  EXPECT_EQ(config.GetRemotePort(), 8080);
  config.SetMode(DIOSTREAMMODE_SERVER);
  EXPECT_TRUE(config.IsServer());
}

TEST(DIOSTREAMTCPIP, TakesOnlyATcpConfiguration) {
  SLOTONLY stream;
  EXPECT_EQ(stream.GetConfig(), nullptr);
  DIOSTREAMTCPIPCONFIG config;
  EXPECT_TRUE(stream.SetConfig(&config));
  EXPECT_FALSE(stream.SetConfig(nullptr));
  DIOSTREAMUDPCONFIG udp;
  EXPECT_FALSE(stream.SetConfig(&udp));
  EXPECT_EQ(stream.GetConfig(), &config);
  EXPECT_TRUE(stream.GetRemoteAddress()->IsEmpty());
}
