// XWINDOWSREGISTRYMANAGER on the stand-in's registry: opening into key objects and closing them.
#include "xwindowsregistrymanager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testsupport.h"
#include "xwindowsplatform.h"
#include "w32testseams.h"
#include "xwindowsregistrykey.h"

namespace {

class XWindowsRegistryManager : public ::testing::Test {
 protected:
  void SetUp() override { setenv("NORVANE_REGISTRY", (temp.Path() + "/registry").c_str(), 1); }
  // Back to the sandbox's store of the run, never to the user's own.
  void TearDown() override { setenv("NORVANE_REGISTRY", runstore.c_str(), 1); }

  testsupport::TempDir temp;
  const std::string runstore = getenv("NORVANE_REGISTRY") ? getenv("NORVANE_REGISTRY") : "";
  XWINDOWSREGISTRYMANAGER manager;
};

}  // namespace

TEST_F(XWindowsRegistryManager, OpensWithEveryRightAndClosesResettingTheObject) {
  XWINDOWSREGISTRYKEY key;
  ASSERT_TRUE(manager.OpenKey(HKEY_CURRENT_USER, u"Environment", key));
  HKEY handle = key.GetHandle();
  ASSERT_NE(handle, nullptr);
  const BYTE one[] = {1, 0, 0, 0};
  EXPECT_EQ(RegSetValueExW(handle, u"N", 0, REG_DWORD, one, 4), 0);  // opened for writing too

  // A second open into the same object is refused and leaves it as it was.
  EXPECT_FALSE(manager.OpenKey(HKEY_CURRENT_USER, u"Software", key));
  EXPECT_EQ(key.GetHandle(), handle);

  key.SetType(REG_EXPAND_SZ);
  EXPECT_TRUE(manager.CloseKey(key));
  EXPECT_EQ(key.GetHandle(), nullptr);
  EXPECT_EQ(key.GetType(), 0u);
  EXPECT_FALSE(manager.CloseKey(key));
  EXPECT_EQ(RegCloseKey(handle), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));  // really closed
}

TEST_F(XWindowsRegistryManager, MissingKeysAreNotMadeAndTheMachineKeyNeedsAnAdministrator) {
  XWINDOWSREGISTRYKEY key;
  EXPECT_FALSE(manager.OpenKey(HKEY_CURRENT_USER, u"Software\\Missing", key));
  EXPECT_EQ(key.GetHandle(), nullptr);
  HKEY probe = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Missing", 0, KEY_READ, &probe),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(manager.OpenKey(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", key));
  EXPECT_EQ(key.GetHandle(), nullptr);
}

TEST_F(XWindowsRegistryManager, ARefusedCloseKeepsTheHandle) {
  XWINDOWSREGISTRYKEY key;
  ASSERT_TRUE(manager.OpenKey(HKEY_CURRENT_USER, u"Environment", key));
  HKEY handle = key.GetHandle();
  w32::FailNext("RegCloseKey", ERROR_INVALID_HANDLE);
  EXPECT_FALSE(manager.CloseKey(key));
  EXPECT_EQ(key.GetHandle(), handle);
  EXPECT_TRUE(manager.CloseKey(key));
}
