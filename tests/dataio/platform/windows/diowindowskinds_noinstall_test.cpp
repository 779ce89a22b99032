// DIOWINDOWSKINDS: the start-up's installation of the Windows kinds, in a program that installed nothing before it.
#include "diowindowskinds.h"

#include <gtest/gtest.h>

#include <cstring>

#include "diofactory.h"
#include "diowindowsfactory.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xsleep.h"
#include "xsystem.h"
#include "xwindowsfactory.h"
#include "xwindowssleep.h"
#include "xwindowssystem.h"

namespace {

/// The byte-order switch as a buffer reads a big-endian 32-bit value with it.
bool ReadsBigEndian() {
  XBUFFER buffer(false);
  const XBYTE bytes[4] = {0x01, 0x02, 0x03, 0x04};
  if (!buffer.Add(bytes, 4)) return false;
  XDWORD value = 0;
  return buffer.Extract(value, 0) && value == 0x01020304u;
}

}  // namespace

TEST(DIOWINDOWSKINDS, InstallsBothLayersKindsAndTheByteOrderOfTheHardware) {
  ASSERT_FALSE(XFACTORY::GetIsInstanced());
  ASSERT_FALSE(XSLEEP::GetIsInstanced());
  ASSERT_FALSE(XSYSTEM::GetIsInstanced());
  ASSERT_FALSE(DIOFACTORY::GetIsInstanced());
  // The switch starts the other way round from what this host needs.
  XWINDOWSSYSTEM probe;
  const bool little = probe.HardwareUseLittleEndian();
  XBUFFER::SetHardwareUseLittleEndian(!little);

  ASSERT_TRUE(DIOWINDOWSKINDS::Install());
  EXPECT_NE(dynamic_cast<XWINDOWSFACTORY*>(XFACTORY::GetInstance()), nullptr);
  EXPECT_NE(dynamic_cast<XWINDOWSSLEEP*>(XSLEEP::GetInstance()), nullptr);
  EXPECT_NE(dynamic_cast<XWINDOWSSYSTEM*>(XSYSTEM::GetInstance()), nullptr);
  EXPECT_NE(dynamic_cast<DIOWINDOWSFACTORY*>(DIOFACTORY::GetInstance()), nullptr);
  EXPECT_TRUE(ReadsBigEndian());

  // In the close's order.
  EXPECT_TRUE(DIOFACTORY::DelInstance());
  EXPECT_TRUE(XSLEEP::DelInstance());
  EXPECT_TRUE(XSYSTEM::DelInstance());
  EXPECT_TRUE(XFACTORY::DelInstance());
}
