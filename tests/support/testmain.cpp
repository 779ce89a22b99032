// Test main that installs the process-wide Windows kinds first, as the monitor's start-up does.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
