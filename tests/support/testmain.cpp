// Test main that installs the process-wide Windows kinds first, as the monitor's start-up does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "xbuffer.h"
#include "xsystem.h"
#include "xwindowsfactory.h"
#include "xwindowssleep.h"
#include "xwindowssystem.h"

/// Deletes `made` and whatever instance of its class is still installed, once each.
template <class T>
void Release(T* made) {
  const bool installed = T::GetIsInstanced();
  if (!installed || T::GetInstance() != made) delete made;
  if (installed) T::DelInstance();
}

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
  XFACTORY* factory = new XWINDOWSFACTORY();
  XSLEEP* sleep = new XWINDOWSSLEEP();
  XSYSTEM* system = new XWINDOWSSYSTEM();
  XFACTORY::SetInstance(factory);
  if (!XFACTORY::GetIsInstanced()) return std::fprintf(stderr, "no XFACTORY instance\n"), 1;
  XSLEEP::SetInstance(sleep);
  if (!XSLEEP::GetIsInstanced()) return std::fprintf(stderr, "no XSLEEP instance\n"), 1;
  XSYSTEM::SetInstance(system);
  if (!XSYSTEM::GetIsInstanced()) return std::fprintf(stderr, "no XSYSTEM instance\n"), 1;
  XBUFFER::SetHardwareUseLittleEndian(XSYSTEM::GetInstance()->HardwareUseLittleEndian());

  int result = RUN_ALL_TESTS();

  // Same order as the close. A test may have installed kinds of its own over these (the
  // monitor's start-up does, and its close deletes them): what this main made goes all the
  // same, and so does whatever is still installed. No test deletes the kinds made here.
  Release(sleep);
  Release(system);
  Release(factory);
  return result;
}
