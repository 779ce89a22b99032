// Test main that installs the process-wide Windows kinds first, as the monitor's start-up does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "xbuffer.h"
#include "xsystem.h"
#include "xwindowsfactory.h"
#include "xwindowssleep.h"
#include "xwindowssystem.h"

int main(int argc, char** argv) {
  // Marks the process as a test also when a test program is run by hand: the resolver then
  // starts without public DNS servers and no shut-down is ever asked of the host.
#if defined(_WIN32)
  _putenv_s("NORVANE_TEST", "1");
#else
  setenv("NORVANE_TEST", "1", 1);
#endif
  testing::InitGoogleTest(&argc, argv);

  // Same order and checks as the start-up: factory, sleep, system, then the byte order.
  XFACTORY::SetInstance(new XWINDOWSFACTORY());
  if (!XFACTORY::GetIsInstanced()) return std::fprintf(stderr, "no XFACTORY instance\n"), 1;
  XSLEEP::SetInstance(new XWINDOWSSLEEP());
  if (!XSLEEP::GetIsInstanced()) return std::fprintf(stderr, "no XSLEEP instance\n"), 1;
  XSYSTEM::SetInstance(new XWINDOWSSYSTEM());
  if (!XSYSTEM::GetIsInstanced()) return std::fprintf(stderr, "no XSYSTEM instance\n"), 1;
  XBUFFER::SetHardwareUseLittleEndian(XSYSTEM::GetInstance()->HardwareUseLittleEndian());

  int result = RUN_ALL_TESTS();

  // Same order as the close.
  if (XSLEEP::GetIsInstanced()) XSLEEP::DelInstance();
  if (XSYSTEM::GetIsInstanced()) XSYSTEM::DelInstance();
  if (XFACTORY::GetIsInstanced()) XFACTORY::DelInstance();
  return result;
}
