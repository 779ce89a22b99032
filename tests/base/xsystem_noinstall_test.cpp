// The base XSYSTEM and XSLEEP, which know nothing, and the byte order the hardware type implies.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testsupport.h"
#include "xsleep.h"
#include "xstring.h"
#include "xsystem.h"

namespace {

struct HARDWARE : XSYSTEM {
  explicit HARDWARE(int type) : type(type) {}
  signed char GetTypeHardware(int*) override { return static_cast<signed char>(type); }
  int type;
};

}  // namespace

TEST(XSystemBase, ReportsNothingAndFails) {
  XSYSTEM base;
  int revision = 77;
  EXPECT_EQ(base.GetTypeHardware(&revision), 0);
  EXPECT_EQ(revision, 77);
  EXPECT_EQ(base.GetSO(), 0);
  EXPECT_EQ(base.GetLanguage(), 0);
  ASSERT_NE(base.GetInfoText(), nullptr);
  EXPECT_EQ(base.GetInfoText(), base.GetInfoText());  // the member itself
  EXPECT_TRUE(base.GetInfoText()->IsEmpty());
  int total = 5, free = 6;
  EXPECT_FALSE(base.GetMemoryInfo(total, free));
  EXPECT_EQ(total, 0);
  EXPECT_EQ(free, 0);
  ASSERT_NE(base.GetEnvironmentVariable(u"PATH"), nullptr);
  EXPECT_EQ(base.GetEnvironmentVariable(u"PATH")[0], 0);
  EXPECT_FALSE(base.SetEnvironmentVariable(u"NORVANE", u"1"));
  EXPECT_FALSE(base.DelEnvironmentVariable(u"NORVANE"));
  for (int type : {0, 1, 5, 8}) EXPECT_FALSE(base.ShutDown(static_cast<XBYTE>(type)));
  EXPECT_FALSE(base.HardwareUseLittleEndian());  // type 0 stores numbers big-endian
}

TEST(XSystemBase, LittleEndianForEveryHardwareTypeButZeroThreeAndSeven) {
  struct CASE {
    int type;
    bool little;
  } cases[] = {{0, false}, {1, true},  {2, true},  {3, false}, {4, true},  {5, true},  {6, true},
               {7, false}, {8, true},  {9, true},  {10, true}, {11, true}, {100, true}, {-1, true}};
  for (const CASE& c : cases) {
    HARDWARE system(c.type);
    EXPECT_EQ(system.HardwareUseLittleEndian(), c.little) << "type " << c.type;
  }
}

// The base waits for nothing: every call comes back, however long the wait asked for, and the
// thread that made them goes on. (A wait of the first three, 11 days, unending and 71 minutes,
// would outlast the guard below by far.)
TEST(XSleepBase, DoesNothing) {
  std::atomic<int> made{0};
  std::thread sleeper([&made] {
    XSLEEP base;
    base.Seconds(1000000);
    made++;
    base.MilliSeconds(-1);
    made++;
    base.MicroSeconds(0xFFFFFFFFu);
    made++;
    base.NanoSeconds(0xFFFFFFFFu);
    made++;
  });
  // A guard against a wait that was taken, not a measure of how fast the calls are.
  const bool back = testsupport::WaitFor([&made] { return made.load() == 4; }, 60000);
  if (back) {
    sleeper.join();
  } else {
    sleeper.detach();  // still waiting: the program ends without it
  }
  EXPECT_EQ(made.load(), 4) << "calls that came back";
}
