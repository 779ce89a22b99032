// XRAND and its Windows kind: ranges, one draw per call, seeding, and the factory's slots.
#include "xrand.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "xfactory.h"
#include "xwindowsrand.h"

namespace {

struct RANGECASE {
  const char* what;
  int (*draw)(XRAND&);
  int low;
  int high;
};

}  // namespace

// Many draws stay within the range and reach both of its ends.
TEST(XRand, DrawsStayInTheirRange) {
  const RANGECASE cases[] = {
      {"MaxIncluded(255)", [](XRAND& r) { return r.MaxIncluded(255); }, 0, 255},
      {"Max(10)", [](XRAND& r) { return r.Max(10); }, 0, 9},
      {"Max(1)", [](XRAND& r) { return r.Max(1); }, 0, 0},
      {"MaxIncluded(0)", [](XRAND& r) { return r.MaxIncluded(0); }, 0, 0},
      {"Between(5, 5)", [](XRAND& r) { return r.Between(5, 5); }, 5, 5},
      {"Between(-3, 3)", [](XRAND& r) { return r.Between(-3, 3); }, -3, 3},
      {"Between(100, 107)", [](XRAND& r) { return r.Between(100, 107); }, 100, 107},
  };
  XRAND rand;
  rand.Ini();
  for (const auto& c : cases) {
    bool low = false, high = false;
    for (int i = 0; i < 20000; i++) {
      const int v = c.draw(rand);
      ASSERT_GE(v, c.low) << c.what;
      ASSERT_LE(v, c.high) << c.what;
      low |= v == c.low;
      high |= v == c.high;
    }
    EXPECT_TRUE(low && high) << c.what;
  }
}

// Ranges as wide as an int, and ranges that are empty or reversed, fold without dividing by
// zero or overflowing.
TEST(XRand, RangesAtTheEndsOfAnInt) {
  XRAND rand;
  rand.Ini();
  for (int i = 0; i < 1000; i++) {
    EXPECT_GE(rand.MaxIncluded(INT_MAX), 0);
    EXPECT_GE(rand.Max(INT_MAX), 0);
    const int wide = rand.Between(INT_MIN, INT_MAX);
    (void)wide;  // any int is in range; the call must not trap
    EXPECT_GE(rand.Between(INT_MAX - 1, INT_MAX), INT_MAX - 1);
    EXPECT_LE(rand.Between(INT_MIN, INT_MIN + 1), INT_MIN + 1);
  }
  EXPECT_EQ(rand.Max(0), 0);
  EXPECT_EQ(rand.Max(-5), 0);
  EXPECT_EQ(rand.MaxIncluded(-1), 0);
  EXPECT_EQ(rand.Between(5, 1), 5);
}

// Each call takes exactly one value of the C library's generator and folds it by its range.
TEST(XRand, EachCallDrawsOneValue) {
  XRAND rand;
  std::srand(1234);
  std::vector<int> got = {rand.Max(10), rand.MaxIncluded(5), rand.Between(1, 3), rand.Max(0),
                          rand.Between(-10, 10)};
  std::srand(1234);
  const int r[5] = {std::rand(), std::rand(), std::rand(), std::rand(), std::rand()};
  // Max(0) draws its value too, and folds it into 0.
  EXPECT_EQ(got, (std::vector<int>{r[0] % 10, r[1] % 6, 1 + r[2] % 3, 0, -10 + r[4] % 21}));
}

// The seed is the time in seconds, so two objects made in the same second seed alike; each
// Ini moves the seed on.
TEST(XRand, ObjectsOfTheSameSecondSeedAlike) {
  for (int attempt = 0; attempt < 5; attempt++) {
    const std::time_t before = std::time(nullptr);
    XRAND a;
    XRAND b;
    if (std::time(nullptr) != before) continue;  // a second passed between the two

    auto sequence = [](XRAND& r) {
      std::vector<int> out;
      for (int i = 0; i < 16; i++) out.push_back(r.MaxIncluded(255));
      return out;
    };
    a.Ini();
    const std::vector<int> first = sequence(a);
    b.Ini();
    EXPECT_EQ(sequence(b), first);
    a.Ini();
    const std::vector<int> second = sequence(a);
    EXPECT_NE(second, first);
    b.Ini();
    EXPECT_EQ(sequence(b), second);
    return;
  }
  FAIL() << "no two objects made within one second";
}

TEST(XRand, FactoryMakesTheWindowsKind) {
  XFACTORY* factory = XFACTORY::GetInstance();
  XRAND* rand = factory->CreateRand();
  ASSERT_NE(rand, nullptr);
  EXPECT_NE(dynamic_cast<XWINDOWSRAND*>(rand), nullptr);
  EXPECT_TRUE(rand->Ini());
  EXPECT_LE(rand->MaxIncluded(255), 255);
  EXPECT_TRUE(factory->DeleteRand(rand));
  EXPECT_FALSE(factory->DeleteRand(nullptr));
}
