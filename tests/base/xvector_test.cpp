// XVECTOR and XMAP: growth, order, duplicates, lookups and removal, and what they never delete.
#include "xvector.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "xmap.h"

namespace {

// Copies elements 0 to size-1 into a std::vector, so whole contents compare in one expectation.
std::vector<int> Contents(const XVECTOR<int>& v) {
  std::vector<int> out;
  for (XDWORD c = 0; c < v.GetSize(); c++) out.push_back(v.Get(c));
  return out;
}

// ASSERT_TRUE in a void helper returns only from the helper on failure; the test itself goes on.
void Fill(XVECTOR<int>& v, std::initializer_list<int> values) {
  for (int x : values) ASSERT_TRUE(v.Add(x));
}

/// Counts its own destructions, to see what a container deletes.
struct COUNTED {
  // Keeps a pointer to a shared counter, and the virtual destructor increments it on every delete.
  explicit COUNTED(int* deaths) : deaths(deaths) {}
  virtual ~COUNTED() { (*deaths)++; }
  int* deaths;
};

}  // namespace

// Before the first Add the capacity is 0. Get of an index past the size returns a zero value, and
// Find returns -1.
TEST(XVector, GrowsByItsStepAndKeepsOrder) {
  XVECTOR<int> v;
  EXPECT_EQ(v.GetCapacity(), 0u);
  EXPECT_EQ(v.Get(0), 0);
  EXPECT_EQ(v.Find(0), -1);
  for (int c = 0; c < 10; c++) ASSERT_TRUE(v.Add(c * 3));
  // Ten adds fill exactly one step of 10. The eleventh add grows the array by another 10, to 20.
  EXPECT_EQ(v.GetCapacity(), 10u);
  ASSERT_TRUE(v.Add(30));
  EXPECT_EQ(v.GetCapacity(), 20u);  // linear growth, not doubling
  ASSERT_EQ(v.GetSize(), 11u);
  for (XDWORD c = 0; c < 11; c++) EXPECT_EQ(v.Get(c), static_cast<int>(c * 3));
  EXPECT_EQ(v.Get(11), 0);
}

TEST(XVector, ManyAddsKeepEveryElementInOrder) {
  // Enough elements that copying the whole array at every growth step of 10 would take
  // seconds; each one must still be where it was added.
  const XDWORD count = 100000;
  XVECTOR<int> v;
  for (XDWORD c = 0; c < count; c++) ASSERT_TRUE(v.Add(static_cast<int>(c * 7)));
  ASSERT_EQ(v.GetSize(), count);
  EXPECT_GE(v.GetCapacity(), count);
  // For 100000 elements the bound is 150010: at most half as much spare room plus one step.
  EXPECT_LE(v.GetCapacity(), count + count / 2 + 10);  // the spare room stays a fraction
  for (XDWORD c = 0; c < count; c++) ASSERT_EQ(v.Get(c), static_cast<int>(c * 7)) << c;
  EXPECT_EQ(v.Get(count), 0);
  // 7 is 1 × 7, found only at index 1.
  EXPECT_EQ(v.Find(7), 1);
}

// With a step of zero or below, each Add must still make room. A step of 100000 is allocated whole
// at the first Add.
TEST(XVector, GrowthStepBelowOneStillMakesRoom) {
  for (int step : {0, -1, -100}) {
    XVECTOR<int> v;
    v.SetGrowthStep(step);
    for (int c = 0; c < 25; c++) ASSERT_TRUE(v.Add(c)) << "step " << step;
    EXPECT_EQ(v.GetSize(), 25u);
    EXPECT_GE(v.GetCapacity(), 25u);
    EXPECT_EQ(v.Get(24), 24);
  }
  XVECTOR<int> big;
  big.SetGrowthStep(100000);
  ASSERT_TRUE(big.Add(1));
  EXPECT_EQ(big.GetCapacity(), 100000u);
}

// Each row fills a vector, removes by value or by index, and checks the result, the contents and
// that the capacity has not changed.
TEST(XVector, RemovalTable) {
  struct CASE {
    const char* what;
    std::initializer_list<int> start;
    bool byindex;
    int argument;
    bool result;
    std::vector<int> after;
  };
  const CASE cases[] = {
      {"Delete takes the first of two equal", {5, 7, 5, 9}, false, 5, true, {7, 5, 9}},
      {"Delete of an absent element", {5, 7}, false, 8, false, {5, 7}},
      {"Delete on a never-used vector", {}, false, 0, false, {}},
      {"DeleteIndex(0) of three", {1, 2, 3}, true, 0, true, {2, 3}},
      {"DeleteIndex of the last", {1, 2, 3}, true, 2, true, {1, 2}},
      {"DeleteIndex at the size", {1, 2, 3}, true, 3, false, {1, 2, 3}},
      {"DeleteIndex far out", {1, 2, 3}, true, -1, false, {1, 2, 3}},
      {"DeleteIndex on a never-used vector", {}, true, 0, false, {}},
  };
  for (const CASE& c : cases) {
    XVECTOR<int> v;
    Fill(v, c.start);
    XDWORD capacity = v.GetCapacity();
    // The argument -1 cast to XDWORD becomes 4294967295, far past any size.
    bool result = c.byindex ? v.DeleteIndex(static_cast<XDWORD>(c.argument)) : v.Delete(c.argument);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(Contents(v), c.after) << c.what;
    EXPECT_EQ(v.GetCapacity(), capacity) << c.what << ": removal keeps the array";
  }
}

// 4 is at 0 and 2, and 8 is at 1 and 3; Find returns the higher index, 2 and 3.
TEST(XVector, FindGivesTheLastEqualIndex) {
  XVECTOR<int> v;
  Fill(v, {4, 8, 4, 8, 1});
  EXPECT_EQ(v.Find(4), 2);
  EXPECT_EQ(v.Find(8), 3);
  EXPECT_EQ(v.Find(1), 4);
  EXPECT_EQ(v.Find(2), -1);
}

// The flag only applies to later adds: the two 3s already held stay, so the size is 3.
TEST(XVector, DuplicatesSwitch) {
  XVECTOR<unsigned int> v;
  EXPECT_TRUE(v.Add(3u));
  EXPECT_TRUE(v.Add(3u));  // allowed by default
  v.SetAllowDuplicates(false);
  EXPECT_FALSE(v.Add(3u));
  EXPECT_TRUE(v.Add(4u));
  EXPECT_EQ(v.GetSize(), 3u);
}

TEST(XVector, PointersAreComparedByIdentity) {
  int a = 1, b = 1;
  XVECTOR<int*> v;
  v.SetAllowDuplicates(false);
  EXPECT_TRUE(v.Add(&a));
  EXPECT_TRUE(v.Add(&b));  // equal contents, other object
  EXPECT_FALSE(v.Add(&a));
  EXPECT_EQ(v.Find(&b), 1);
  EXPECT_EQ(v.Get(5), nullptr);
}

// DeleteAll on a vector that never allocated returns false. After freeing, the capacity is 0 but
// the step and the duplicates flag remain.
TEST(XVector, DeleteAllFreesAndAddAllocatesAnew) {
  XVECTOR<int> v;
  EXPECT_FALSE(v.DeleteAll());
  v.SetGrowthStep(4);
  v.SetAllowDuplicates(false);
  Fill(v, {1, 2, 3, 4, 5});
  EXPECT_TRUE(v.DeleteAll());
  EXPECT_EQ(v.GetSize(), 0u);
  EXPECT_EQ(v.GetCapacity(), 0u);
  EXPECT_FALSE(v.DeleteAll());
  EXPECT_TRUE(v.Add(1));
  EXPECT_FALSE(v.Add(1));  // flag kept
  // One add allocates a single step of 4 again.
  EXPECT_EQ(v.GetCapacity(), 4u);  // step kept
}

// DeleteContents deletes each non-null pointer and skips nulls. It empties the size, keeps the
// capacity of 10 from the default step, and returns false when there is nothing to delete.
TEST(XVector, DeleteContentsDeletesObjectsSkipsNullsKeepsArray) {
  int deaths = 0;
  XVECTOR<COUNTED*> v;
  EXPECT_FALSE(v.DeleteContents());
  v.Add(new COUNTED(&deaths));
  v.Add(nullptr);
  v.Add(new COUNTED(&deaths));
  EXPECT_TRUE(v.DeleteContents());
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(v.GetSize(), 0u);
  EXPECT_EQ(v.GetCapacity(), 10u);
  EXPECT_FALSE(v.DeleteContents());
}

// Destroying the vector and the map leaves the pointed-to objects alone, so no destructor runs and
// the count stays 0.
TEST(XVector, DestructionLeavesObjectsAlive) {
  int deaths = 0;
  COUNTED a(&deaths), b(&deaths);
  {
    XVECTOR<COUNTED*> v;
    v.Add(&a);
    v.Add(&b);
    XMAP<COUNTED*, COUNTED*> m;
    m.Add(&a, &b);
  }
  EXPECT_EQ(deaths, 0);
}

// Keys are unique by default, so the second Add(1) fails and index 1 does not exist yet. Once
// duplicates are allowed, Find and Get use the last pair with key 1, at index 2.
TEST(XMap, KeysRefuseDuplicatesUnlessSwitched) {
  XMAP<int, int*> m;
  int x = 0, y = 0;
  EXPECT_EQ(m.Get(1), nullptr);
  EXPECT_TRUE(m.Add(1, &x));
  EXPECT_FALSE(m.Add(1, &y));
  EXPECT_EQ(m.GetSize(), 1u);
  EXPECT_EQ(m.GetElement(1), nullptr);
  EXPECT_TRUE(m.Add(2, &x));  // elements accept duplicates
  m.SetAllowDuplicates(true);
  EXPECT_TRUE(m.Add(1, &y));
  EXPECT_EQ(m.Find(1), 2);
  EXPECT_EQ(m.Get(1), &y);  // the last pair with the key
  EXPECT_EQ(m.Get(3), nullptr);
  EXPECT_EQ(m.GetKey(1), 2);
}

// Delete(key, element) removes every pair that matches both. Three of the five pairs are (1, &a),
// leaving (1, &b) then (2, &a) in order.
TEST(XMap, DeleteRemovesEveryEqualPairIncludingAdjacentOnes) {
  XMAP<unsigned int, int*> m;
  m.SetAllowDuplicates(true);
  int a = 0, b = 0;
  m.Add(1, &a);
  m.Add(1, &a);
  m.Add(1, &b);
  m.Add(2, &a);
  m.Add(1, &a);
  EXPECT_TRUE(m.Delete(1, &a));
  ASSERT_EQ(m.GetSize(), 2u);
  EXPECT_EQ(m.GetKey(0), 1u);
  EXPECT_EQ(m.GetElement(0), &b);
  EXPECT_EQ(m.GetKey(1), 2u);
  EXPECT_EQ(m.GetElement(1), &a);
  EXPECT_FALSE(m.Delete(1, &a));
  EXPECT_TRUE(m.DeleteAll());
  EXPECT_FALSE(m.DeleteAll());
  EXPECT_EQ(m.Get(2), nullptr);
}

// DeleteElementContents deletes the objects the elements point to. DeleteAll then removes the
// pairs themselves.
TEST(XMap, OwnerDeletesElementContentsThenEmpties) {
  int deaths = 0;
  XMAP<int, COUNTED*> m;
  m.Add(1, new COUNTED(&deaths));
  m.Add(2, new COUNTED(&deaths));
  EXPECT_TRUE(m.DeleteElementContents());
  EXPECT_TRUE(m.DeleteAll());
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(m.GetSize(), 0u);
}
