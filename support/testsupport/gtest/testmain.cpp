// Test main that installs the process-wide Windows kinds first, as the monitor's start-up does.
#include <gtest/gtest.h>

#include <cstdio>

#include "xfactory.h"
#include "xsleep.h"
#include "xsystem.h"
#include "xwindowskinds.h"

/// Deletes `made` and whatever instance of its class is still installed, once each.
template <class T>
void Release(T* made) {
  const bool installed = T::GetIsInstanced();
  if (!installed || T::GetInstance() != made) delete made;
  if (installed) T::DelInstance();
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);

  // What the start-up installs of the base layer, by the same code. The data I/O factory is
  // left to the tests, which install the kind each needs.
  if (!XWINDOWSKINDS::Install()) return std::fprintf(stderr, "the Windows kinds cannot be installed\n"), 1;
  XFACTORY* factory = XFACTORY::GetInstance();
  XSLEEP* sleep = XSLEEP::GetInstance();
  XSYSTEM* system = XSYSTEM::GetInstance();

  int result = RUN_ALL_TESTS();

  // Same order as the close. A test may have installed kinds of its own over these (the
  // monitor's start-up does, and its close deletes them): what this main made goes all the
  // same, and so does whatever is still installed. No test deletes the kinds made here.
  Release(sleep);
  Release(system);
  Release(factory);
  return result;
}
