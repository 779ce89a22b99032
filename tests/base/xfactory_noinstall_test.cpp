// The process-wide instance protocol of XFACTORY, XSLEEP and XSYSTEM, with nothing installed.
#include <gtest/gtest.h>

#include "xfactory.h"
#include "xsleep.h"
#include "xsystem.h"

namespace {

// Counts destructor runs of the counted subclasses; SetUp resets it, so each test sees only its
// own deletions.
int g_destroyed = 0;

// These subclasses only add a counter to the destructor. This proves that DelInstance deletes
// through the base pointer's virtual destructor.
struct COUNTEDFACTORY : XFACTORY {
  ~COUNTEDFACTORY() override { g_destroyed++; }
};
struct COUNTEDSLEEP : XSLEEP {
  ~COUNTEDSLEEP() override { g_destroyed++; }
};
struct COUNTEDSYSTEM : XSYSTEM {
  ~COUNTEDSYSTEM() override { g_destroyed++; }
};

// KINDS maps each service type to its counted subclass, so one typed test body can create the
// right kind. Because the primary template is left undefined, a type without a mapping does not
// compile.
template <class T>
struct KINDS;
template <>
struct KINDS<XFACTORY> {
  using COUNTED = COUNTEDFACTORY;
};
template <>
struct KINDS<XSLEEP> {
  using COUNTED = COUNTEDSLEEP;
};
template <>
struct KINDS<XSYSTEM> {
  using COUNTED = COUNTEDSYSTEM;
};

template <class T>
class InstanceProtocol : public testing::Test {
 protected:
  void SetUp() override {
    // DelInstance is repeated until it returns false, so no instance left over from an earlier
    // test remains installed.
    while (T::DelInstance()) {
    }
    g_destroyed = 0;
  }
  void TearDown() override {
    while (T::DelInstance()) {
    }
  }
};

using SERVICES = testing::Types<XFACTORY, XSLEEP, XSYSTEM>;
// Each TYPED_TEST below runs once for each of XFACTORY, XSLEEP and XSYSTEM.
TYPED_TEST_SUITE(InstanceProtocol, SERVICES);

}  // namespace

TYPED_TEST(InstanceProtocol, GetInstanceInstallsABaseObjectOnce) {
  EXPECT_FALSE(TypeParam::GetIsInstanced());
  TypeParam* first = TypeParam::GetInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(TypeParam::GetIsInstanced());
  EXPECT_EQ(TypeParam::GetInstance(), first);
  EXPECT_TRUE(TypeParam::DelInstance());  // the object made by GetInstance is deleted
  EXPECT_FALSE(TypeParam::GetIsInstanced());
  EXPECT_FALSE(TypeParam::DelInstance());
}

// A null SetInstance fails and does not remove what is installed. The installed object is left for
// TearDown to delete.
TYPED_TEST(InstanceProtocol, SetInstanceRefusesNullAndKeepsWhatWasThere) {
  EXPECT_FALSE(TypeParam::SetInstance(nullptr));
  EXPECT_FALSE(TypeParam::GetIsInstanced());

  auto* installed = new typename KINDS<TypeParam>::COUNTED();
  EXPECT_TRUE(TypeParam::SetInstance(installed));
  EXPECT_FALSE(TypeParam::SetInstance(nullptr));
  EXPECT_EQ(TypeParam::GetInstance(), installed);
}

// Installing the second object replaces the first without deleting it, so DelInstance deletes only
// the second and the counter reads 1. The test itself frees the first after the checks.
TYPED_TEST(InstanceProtocol, DelInstanceDeletesThroughTheVirtualDestructor) {
  auto* first = new typename KINDS<TypeParam>::COUNTED();
  auto* second = new typename KINDS<TypeParam>::COUNTED();
  ASSERT_TRUE(TypeParam::SetInstance(first));
  ASSERT_TRUE(TypeParam::SetInstance(second));  // the first is not deleted by this
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_TRUE(TypeParam::DelInstance());
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_FALSE(TypeParam::GetIsInstanced());
  EXPECT_FALSE(TypeParam::DelInstance());
  delete first;
}

// The base factory's every Create returns null and every Delete returns false. A fake address is
// safe to pass here only because no base Delete dereferences it.
TEST(XFactoryBase, CreatesNothingAndDeletesNothing) {
  XFACTORY base;
  EXPECT_EQ(base.CreateTimer(), nullptr);
  EXPECT_EQ(base.CreateDateTime(), nullptr);
  EXPECT_EQ(base.CreateRand(), nullptr);
  EXPECT_EQ(base.CreateFile(), nullptr);
  EXPECT_EQ(base.CreateDir(), nullptr);
  EXPECT_EQ(base.CreateConsole(), nullptr);
  EXPECT_EQ(base.CreateMutex(), nullptr);
  EXPECT_EQ(base.CreateThread(5, u"name", nullptr, nullptr), nullptr);
  EXPECT_EQ(base.CreateSharedMemory(), nullptr);
  EXPECT_EQ(base.Reserved1(), nullptr);
  EXPECT_EQ(base.Reserved2(), nullptr);
  // A base Delete does not delete what it is given: these pointers are never touched.
  auto* fake = reinterpret_cast<void*>(0x10);
  EXPECT_FALSE(base.DeleteTimer(static_cast<XTIMER*>(fake)));
  EXPECT_FALSE(base.DeleteDateTime(static_cast<XDATETIME*>(fake)));
  EXPECT_FALSE(base.DeleteRand(static_cast<XRAND*>(fake)));
  EXPECT_FALSE(base.DeleteFile(static_cast<XFILE*>(fake)));
  EXPECT_FALSE(base.DeleteDir(static_cast<XDIR*>(fake)));
  EXPECT_FALSE(base.DeleteConsole(static_cast<XCONSOLE*>(fake)));
  EXPECT_FALSE(base.DeleteMutex(static_cast<XMUTEX*>(fake)));
  EXPECT_FALSE(base.DeleteThread(5, static_cast<XTHREAD*>(fake)));
  EXPECT_FALSE(base.DeleteThread(5, nullptr));
  EXPECT_FALSE(base.DeleteSharedMemory(static_cast<XSHAREDMEMORY*>(fake)));
}

// Even the object that GetInstance installs without a platform makes no mutex. The final
// DelInstance removes it, so later tests start with nothing installed.
TEST(XFactoryBase, UninstalledGetInstanceGivesNoMutex) {
  while (XFACTORY::DelInstance()) {
  }
  XFACTORY* factory = XFACTORY::GetInstance();
  ASSERT_NE(factory, nullptr);
  EXPECT_TRUE(XFACTORY::GetIsInstanced());
  EXPECT_EQ(factory->CreateMutex(), nullptr);
  EXPECT_FALSE(factory->DeleteMutex(nullptr));
  XFACTORY::DelInstance();
}
