// XWINDOWSSYSTEM's environment variables: the process environment and the user's registry key, in a store of the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport.h"
#include "xwindowsplatform.h"
#include "w32testseams.h"
#include "xwindowssystem.h"

namespace {

// Each test gets a registry store of its own under its temporary directory through
// NORVANE_REGISTRY. TearDown points the variable back at the run's store. NORVANE_ENVTEST and the
// armed faults are cleared both before and after, so no test sees another test's variable or
// fault.
class XWindowsSystemEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("NORVANE_REGISTRY", (temp.Path() + "/registry").c_str(), 1);
    unsetenv("NORVANE_ENVTEST");
    w32::ClearFaults();
  }
  void TearDown() override {
    setenv("NORVANE_REGISTRY", runstore.c_str(), 1);  // the sandbox's store of the run
    unsetenv("NORVANE_ENVTEST");
    w32::ClearFaults();
  }

  /// The user's stored value: its type and text; false when there is none.
  bool UserValue(const char16_t* name, DWORD* type, std::u16string* text) {
    HKEY key = nullptr;
    // A key that cannot be opened counts as no value.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_READ, &key) != 0) return false;
    BYTE data[512] = {};
    // The data starts zeroed, and the last two bytes are kept out of the read, so the UTF-16 text
    // always ends in a terminator: 512 bytes with 510 offered.
    DWORD size = sizeof(data) - 2;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, type, data, &size);
    RegCloseKey(key);
    if (status != 0) return false;
    // The byte count the registry reports for the value, checked by the tests.
    stored = size;
    *text = reinterpret_cast<const char16_t*>(data);
    return true;
  }

  testsupport::TempDir temp;
  // Read when the fixture is built, before SetUp replaces the variable, so it holds the run's
  // store for TearDown.
  const std::string runstore = getenv("NORVANE_REGISTRY") ? getenv("NORVANE_REGISTRY") : "";
  XWINDOWSSYSTEM system;
  DWORD stored = 0;
};

}  // namespace

TEST_F(XWindowsSystemEnvironment, SetReachesTheProcessAndTheUsersKeyWithoutAdministratorRights) {
  EXPECT_EQ(system.GetEnvironmentVariable(u"NORVANE_ENVTEST"), nullptr);
  ASSERT_TRUE(system.SetEnvironmentVariable(u"NORVANE_ENVTEST", u"on \u00e9"));
  ASSERT_NE(system.GetEnvironmentVariable(u"NORVANE_ENVTEST"), nullptr);
  EXPECT_EQ(std::u16string(system.GetEnvironmentVariable(u"NORVANE_ENVTEST")), u"on \u00e9");
  // The C runtime's view is UTF-8, so é becomes the two bytes C3 A9.
  EXPECT_STREQ(std::getenv("NORVANE_ENVTEST"), "on \xC3\xA9");

  DWORD type = 0;
  std::u16string text;
  ASSERT_TRUE(UserValue(u"NORVANE_ENVTEST", &type, &text));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(text, u"on \u00e9");
  // Five UTF-16 units of two bytes each give 10.
  EXPECT_EQ(stored, 10u);  // four characters and the terminator
}

TEST_F(XWindowsSystemEnvironment, AnExpandableValueStaysExpandable) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_SET_VALUE, &key), 0);
  const std::u16string old = u"%HOME%";
  // The size is in bytes with the terminator: 7 units give 14.
  ASSERT_EQ(RegSetValueExW(key, u"NORVANE_ENVTEST", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(old.c_str()),
                           static_cast<DWORD>((old.size() + 1) * 2)),
            0);
  RegCloseKey(key);
  // The value is written over a REG_EXPAND_SZ value that is already there, and the type must not
  // fall back to REG_SZ.
  ASSERT_TRUE(system.SetEnvironmentVariable(u"NORVANE_ENVTEST", u"%HOME%\\bin"));
  DWORD type = 0;
  std::u16string text;
  ASSERT_TRUE(UserValue(u"NORVANE_ENVTEST", &type, &text));
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(text, u"%HOME%\\bin");
}

TEST_F(XWindowsSystemEnvironment, DeleteRemovesBothAndAMissingVariableIsFine) {
  ASSERT_TRUE(system.SetEnvironmentVariable(u"NORVANE_ENVTEST", u"1"));
  ASSERT_TRUE(system.DelEnvironmentVariable(u"NORVANE_ENVTEST"));
  EXPECT_EQ(std::getenv("NORVANE_ENVTEST"), nullptr);
  EXPECT_EQ(system.GetEnvironmentVariable(u"NORVANE_ENVTEST"), nullptr);
  DWORD type = 0;
  std::u16string text;
  EXPECT_FALSE(UserValue(u"NORVANE_ENVTEST", &type, &text));
  // Deleting a variable that no longer exists still reports success.
  EXPECT_TRUE(system.DelEnvironmentVariable(u"NORVANE_ENVTEST"));
}

TEST_F(XWindowsSystemEnvironment, OnlyTheProcessChangeDecides) {
  // The registry refusing everything changes nothing for the result.
  for (const char* call : {"RegOpenKeyExW", "RegOpenKeyExW"}) w32::FailNext(call, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(system.SetEnvironmentVariable(u"NORVANE_ENVTEST", u"2"));
  EXPECT_STREQ(std::getenv("NORVANE_ENVTEST"), "2");
  DWORD type = 0;
  std::u16string text;
  EXPECT_FALSE(UserValue(u"NORVANE_ENVTEST", &type, &text));

  // When the process change fails, both Set and Del report false, and the earlier value "2" stays.
  w32::FailNext("_wputenv", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(system.SetEnvironmentVariable(u"NORVANE_ENVTEST", u"3"));
  w32::FailNext("_wputenv", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(system.DelEnvironmentVariable(u"NORVANE_ENVTEST"));
  EXPECT_STREQ(std::getenv("NORVANE_ENVTEST"), "2");
}

TEST_F(XWindowsSystemEnvironment, NamesThatWouldSetAnotherVariableAreRefused) {
  setenv("NORVANE_ENVTEST", "kept", 1);
  // A null or empty name, and names with '=' in them, are refused by both calls.
  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"", u"NORVANE_ENVTEST=x", u"=C:"}) {
    EXPECT_FALSE(system.SetEnvironmentVariable(name, u"y"));
    EXPECT_FALSE(system.DelEnvironmentVariable(name));
  }
  // A null value is refused rather than taken as a delete, so "kept" survives.
  EXPECT_FALSE(system.SetEnvironmentVariable(u"NORVANE_ENVTEST", nullptr));
  EXPECT_STREQ(std::getenv("NORVANE_ENVTEST"), "kept");
  EXPECT_EQ(std::getenv("NORVANE_ENVTEST=x"), nullptr);
  DWORD type = 0;
  std::u16string text;
  EXPECT_FALSE(UserValue(u"NORVANE_ENVTEST=x", &type, &text));
}

TEST_F(XWindowsSystemEnvironment, LongValuesPassWhole) {
  // 5000 units, more than UserValue's 512-byte buffer holds, so only the process environment is
  // compared.
  std::u16string value(5000, u'v');
  ASSERT_TRUE(system.SetEnvironmentVariable(u"NORVANE_ENVTEST", value.c_str()));
  EXPECT_EQ(std::string(std::getenv("NORVANE_ENVTEST")), std::string(5000, 'v'));
}
