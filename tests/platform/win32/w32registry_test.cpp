// Contract of the stand-in's registry: what the registry key class and the environment calls rely on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "w32testseams.h"
#include "w32kernel.h"
#include "w32registry.h"
#include "testsupport.h"

namespace {

using testsupport::Slurp;

/// Each test gets a store of its own in a temporary folder.
class W32Registry : public ::testing::Test {
 protected:
  // Points NORVANE_REGISTRY at a registry folder inside the test's temporary folder that does not
  // exist yet, so tests can check that only writes create it; ClearFaults drops any fault an
  // earlier test left armed.
  void SetUp() override {
    runstore = getenv("NORVANE_REGISTRY");
    store = temp.Path() + "/registry";
    setenv("NORVANE_REGISTRY", store.c_str(), 1);
    w32::ClearFaults();
  }
  void TearDown() override {
    // Back to the sandbox's store of the run, never to the user's own.
    setenv("NORVANE_REGISTRY", runstore.c_str(), 1);
    // Cleared again so that a fault armed here but never triggered cannot fail a call in the next
    // test.
    w32::ClearFaults();
  }

  // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
  // returning void; on failure the key stays nullptr and the failure is recorded.
  HKEY Create(const char16_t* path, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, access, nullptr, &key, disposition),
              static_cast<LSTATUS>(ERROR_SUCCESS));
    return key;
  }
  // Stores the text as UTF-16 with its terminator, so the byte count is (characters + 1) * 2: the
  // ten characters of %HOME%\bin give 22.
  static LSTATUS SetText(HKEY key, const char16_t* name, const std::u16string& text, DWORD type = REG_SZ) {
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * 2));
  }

  // temp is a folder of this test's own, store is the registry folder within it, and runstore is
  // the value NORVANE_REGISTRY had before SetUp, which TearDown restores.
  testsupport::TempDir temp;
  std::string store;
  std::string runstore;
};

}  // namespace

TEST_F(W32Registry, NewStoreHasTheProfileKeysAndReadingWritesNothing) {
  HKEY key = nullptr;
  // KEY_WOW64_64KEY is accepted alongside the access rights, and the profile's Environment key
  // already exists in a store that has never been written.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key), 0);
  DWORD type = 99, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"PATH", nullptr, &type, nullptr, &size), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(type, 99u);  // a missing value reports no type
  EXPECT_EQ(RegCloseKey(key), 0);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software", 0, KEY_READ, &key), 0);  // case ignored
  EXPECT_EQ(RegCloseKey(key), 0);
  // A second close of the same handle is refused with ERROR_INVALID_HANDLE.
  EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));

  // Preset to a non-null value to show that a failed open writes nullptr into the out parameter.
  key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Missing\\Key", 0, KEY_READ, &key),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(key, nullptr);
  // A path that starts with a backslash is rejected as ERROR_BAD_PATHNAME rather than reported as
  // not found.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Environment", 0, KEY_READ, &key),
            static_cast<LSTATUS>(ERROR_BAD_PATHNAME));
  struct stat info;
  EXPECT_NE(stat(store.c_str(), &info), 0) << "reads made the store";
}

TEST_F(W32Registry, ValuesKeepTypeBytesAndSize) {
  HKEY key = Create(u"Software\\Norvane\\Test");
  ASSERT_NE(key, nullptr);
  const BYTE dword[] = {1, 0, 0, 0};
  const BYTE binary[] = {0, 0xFF, 0x10};
  ASSERT_EQ(RegSetValueExW(key, u"Count", 0, REG_DWORD, dword, 4), 0);
  ASSERT_EQ(RegSetValueExW(key, u"Blob", 0, REG_BINARY, binary, 3), 0);
  ASSERT_EQ(SetText(key, u"Path", u"%HOME%\\bin", REG_EXPAND_SZ), 0);
  ASSERT_EQ(RegSetValueExW(key, u"Empty", 0, REG_NONE, nullptr, 0), 0);
  // A null data pointer with a non-zero size is refused with ERROR_NOACCESS, while REG_NONE above,
  // with null data and size 0, is accepted as an empty value.
  EXPECT_EQ(RegSetValueExW(key, u"Bad", 0, REG_BINARY, nullptr, 4), static_cast<LSTATUS>(ERROR_NOACCESS));

  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"PATH", nullptr, &type, nullptr, &size), 0);  // size only
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(size, 22u);  // ten characters and the terminator
  BYTE small[4] = {};
  size = sizeof(small);
  // Four bytes cannot hold the 22 needed, so the call fails with ERROR_MORE_DATA and still reports
  // the full size.
  EXPECT_EQ(RegQueryValueExW(key, u"Path", nullptr, &type, small, &size), static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 22u);
  BYTE buffer[256] = {};
  size = sizeof(buffer);
  ASSERT_EQ(RegQueryValueExW(key, u"Blob", nullptr, &type, buffer, &size), 0);
  EXPECT_EQ(type, REG_BINARY);
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(std::memcmp(buffer, binary, 3), 0);
  size = sizeof(buffer);
  ASSERT_EQ(RegQueryValueExW(key, u"Empty", nullptr, &type, buffer, &size), 0);
  EXPECT_EQ(type, REG_NONE);
  EXPECT_EQ(size, 0u);
  // A data buffer given without a size pointer is ERROR_INVALID_PARAMETER.
  EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, &type, buffer, nullptr), static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));

  // Replacing keeps the value's place and the case it was made with.
  ASSERT_EQ(RegSetValueExW(key, u"COUNT", 0, REG_DWORD_BIG_ENDIAN, dword, 4), 0);
  WCHAR name[64];
  DWORD length = 64;
  // Index 0 is the first value made; the returned length counts characters without the terminator,
  // 5 for Count.
  ASSERT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, &type, nullptr, nullptr), 0);
  EXPECT_EQ(std::u16string(name), u"Count");
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(type, REG_DWORD_BIG_ENDIAN);
  EXPECT_EQ(RegCloseKey(key), 0);
}

TEST_F(W32Registry, ValuesPersistInAPrivateFileAndAnyNameReadsBack) {
  // The names cover the empty default value, quotes, percent signs, a backslash, characters
  // outside ASCII and control characters, and the hive file must write and read back every one of
  // them unchanged.
  const std::u16string names[] = {u"", u"with \"quotes\" and %percent%", u"back\\slash", u"\u00e9t\u00e9 \u6771",
                                  std::u16string(u"tab\tnew\nline")};
  HKEY key = Create(u"Software\\Odd \"Key\" %1%");
  ASSERT_NE(key, nullptr);
  for (const auto& name : names) ASSERT_EQ(SetText(key, name.c_str(), u"v:" + name), 0);
  RegCloseKey(key);

  struct stat info;
  ASSERT_EQ(stat(store.c_str(), &info), 0);
  // The folder is made 0700 and the hive 0600, so only the owner can read or write them.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((store + "/HKEY_CURRENT_USER.hive").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Reopened with both parts of the path in a different case, which must still find the key
  // written above.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\odd \"key\" %1%", 0, KEY_READ, &key), 0);
  DWORD index = 0;
  for (const auto& name : names) {
    WCHAR got[64];
    DWORD length = 64;
    BYTE data[256];
    DWORD size = sizeof(data), type = 0;
    // Enumeration returns the values in the order they were made, so index matches each name's
    // position in names.
    ASSERT_EQ(RegEnumValueW(key, index++, got, &length, nullptr, &type, data, &size), 0);
    EXPECT_EQ(std::u16string(got, length), name);
    std::u16string expected = u"v:" + name;
    ASSERT_EQ(size, (expected.size() + 1) * 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), expected);
  }
  WCHAR got[4];
  DWORD length = 4;
  // One past the last value gives ERROR_NO_MORE_ITEMS.
  EXPECT_EQ(RegEnumValueW(key, index, got, &length, nullptr, nullptr, nullptr, nullptr),
            static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS));
  length = 2;  // "back\slash" needs 11 characters with its terminator
  EXPECT_EQ(RegEnumValueW(key, 2, got, &length, nullptr, nullptr, nullptr, nullptr), static_cast<LSTATUS>(ERROR_MORE_DATA));
  RegCloseKey(key);
}

TEST_F(W32Registry, CreateTellsNewFromExistingAndDeleteRefusesKeysWithSubKeys) {
  DWORD disposition = 0;
  HKEY parent = Create(u"Software\\A\\B", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The same key with different case and a trailing backslash opens the existing key and reports
  // this through disposition.
  HKEY again = Create(u"software\\a\\b\\", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  HKEY child = Create(u"Software\\A\\B\\C");

  // B still has the subkey C, so deleting B is refused.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\A\\B"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  // The subkey path is taken relative to the open parent handle.
  EXPECT_EQ(RegDeleteKeyW(parent, u"C"), 0);
  EXPECT_EQ(RegDeleteKeyW(parent, u"C"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  // The handle of a deleted key is refused until a key is made there again.
  EXPECT_EQ(SetText(child, u"x", u"y"), static_cast<LSTATUS>(ERROR_KEY_DELETED));
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(child, u"x", nullptr, nullptr, nullptr, &size), static_cast<LSTATUS>(ERROR_KEY_DELETED));
  // An empty path names the root itself, which cannot be deleted.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));

  // A handle keeps only the rights it was opened with.
  HKEY reader = nullptr;
  // A null subkey opens another handle to parent itself, here with read rights only.
  ASSERT_EQ(RegOpenKeyExW(parent, nullptr, 0, KEY_READ, &reader), 0);
  EXPECT_EQ(SetText(reader, u"x", u"y"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteValueW(reader, u"x"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  HKEY writer = nullptr;
  ASSERT_EQ(RegOpenKeyExW(parent, nullptr, 0, KEY_SET_VALUE, &writer), 0);
  EXPECT_EQ(SetText(writer, u"x", u"y"), 0);
  // KEY_SET_VALUE grants no query right, so reading through writer is refused.
  EXPECT_EQ(RegQueryValueExW(writer, u"x", nullptr, nullptr, nullptr, &size), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  // Value names ignore case: X deletes the x written just before, and a second delete finds
  // nothing.
  EXPECT_EQ(RegDeleteValueW(writer, u"X"), 0);
  EXPECT_EQ(RegDeleteValueW(writer, u"X"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));

  // The handle of the deleted child still closes with success.
  for (HKEY k : {parent, again, child, reader, writer}) EXPECT_EQ(RegCloseKey(k), 0);
}

TEST_F(W32Registry, MachineHiveIsReadOnlyAsForAUserWithoutAdministratorRights) {
  const char16_t* environment = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  HKEY key = nullptr;
  // Asking for all access to the machine hive is refused outright, while KEY_READ below succeeds.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, environment, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key),
            static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, environment, 0, KEY_READ, &key), 0);
  EXPECT_EQ(SetText(key, u"x", u"y"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  RegCloseKey(key);
  // Writes through the root handle, creating keys and deleting keys are refused as well.
  EXPECT_EQ(SetText(HKEY_LOCAL_MACHINE, u"x", u"y"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Norvane", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
            static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  struct stat info;
  // None of these refused calls may create the store folder.
  EXPECT_NE(stat(store.c_str(), &info), 0);
}

TEST_F(W32Registry, SerialPortMapListsTheComNamesOfTheStandInsPortMap) {
  // A COM map of our own with one link to a pseudo-terminal, which is a character device.
  int master = -1, slave = -1;
  char slavename[256];
  ASSERT_EQ(openpty(&master, &slave, slavename, nullptr, nullptr), 0);
  std::string ports = temp.Path() + "/comports";
  ASSERT_EQ(mkdir(ports.c_str(), 0700), 0);
  ASSERT_EQ(symlink(slavename, (ports + "/COM7").c_str()), 0);
  setenv("NORVANE_COMPORTS", ports.c_str(), 1);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key), 0);
  bool found = false;
  for (DWORD index = 0;; index++) {
    WCHAR name[256];
    DWORD length = 256, type = 0;
    BYTE data[256] = {};
    DWORD size = sizeof(data);
    // Any non-zero status ends the walk, which is ERROR_NO_MORE_ITEMS after the last value.
    if (RegEnumValueW(key, index, name, &length, nullptr, &type, data, &size) != 0) break;
    EXPECT_EQ(type, REG_SZ);
    // Each value is named by the device path and holds the COM name as REG_SZ.
    std::u16string device(name, length);
    // The slave's path is widened byte by byte into UTF-16 so it can be compared with the value
    // name.
    if (device == std::u16string(slavename, slavename + std::strlen(slavename))) {
      found = true;
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), u"COM7");
      EXPECT_EQ(size, 10u);  // "COM7" and its terminator
    }
  }
  EXPECT_TRUE(found);
  RegCloseKey(key);
  // Removed so that later tests see no port map from this test.
  unsetenv("NORVANE_COMPORTS");
  close(slave);
  close(master);
}

// The sandbox gave the run a store in a temporary folder before the first test.
TEST(W32RegistryRun, TheRunsStoreIsATemporaryFolderOfItsOwn) {
  const char* folder = getenv("NORVANE_REGISTRY");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(w32::RegistryFolder(), folder);
  const char* tmp = getenv("TMPDIR");
  // The run's store must sit under $TMPDIR when that is an absolute path, otherwise under /tmp, in
  // a folder whose name starts with norvane-run-; rfind at position 0 tests for that prefix.
  const std::string under = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/norvane-run-";
  EXPECT_EQ(std::string(folder).rfind(under, 0), 0u) << folder;
}

// Without $NORVANE_REGISTRY the store is the user's, whatever else the environment holds:
// the old test switch changes nothing. The home and config folders lead into the test's own.
TEST_F(W32Registry, WithoutItsOwnSettingTheStoreIsTheUsersAnyOtherVariableAside) {
  const std::string home = temp.Path() + "/home", config = temp.Path() + "/config";
  struct CASE {
    const char* config;  // $XDG_CONFIG_HOME, or null for none
    std::string folder;
  };
  // An absolute XDG_CONFIG_HOME is used; with none set, or with a relative one, the store goes
  // under the .config folder in HOME.
  const CASE cases[] = {
      {config.c_str(), config + "/norvane/registry"},
      {nullptr, home + "/.config/norvane/registry"},
      {"relative/not/taken", home + "/.config/norvane/registry"},
  };
  const char* oldhome = getenv("HOME");
  const char* oldconfig = getenv("XDG_CONFIG_HOME");
  // The old values are copied before setenv runs so they can be put back after the loop.
  const std::string savedhome = oldhome ? oldhome : "", savedconfig = oldconfig ? oldconfig : "";
  // With NORVANE_REGISTRY unset and NORVANE_TEST set, the folder must still come only from HOME
  // and XDG_CONFIG_HOME.
  unsetenv("NORVANE_REGISTRY");
  setenv("NORVANE_TEST", "1", 1);
  setenv("HOME", home.c_str(), 1);
  for (const CASE& c : cases) {
    if (c.config) {
      setenv("XDG_CONFIG_HOME", c.config, 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(w32::RegistryFolder(), c.folder) << (c.config ? c.config : "(none)");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              0);
    EXPECT_EQ(SetText(key, u"v", u"1"), 0);
    RegCloseKey(key);
    // A hive that is not empty shows that the write really went to the expected folder.
    EXPECT_FALSE(Slurp(c.folder + "/HKEY_CURRENT_USER.hive").empty());
  }
  unsetenv("NORVANE_TEST");
  // NORVANE_REGISTRY itself is restored by TearDown.
  setenv("HOME", savedhome.c_str(), 1);
  if (oldconfig) {
    setenv("XDG_CONFIG_HOME", savedconfig.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST_F(W32Registry, DamagedHiveIsReportedAndNeverWrittenOver) {
  // The store folder is made by hand so that a hive can be planted in it before any registry call.
  ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
  const std::string damaged = "Norvane registry hive 1\nkey \"Environment\"\nvalue \"A\" 1 4g00\n";
  { std::ofstream(store + "/HKEY_CURRENT_USER.hive") << damaged; }
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_ALL_ACCESS, &key),
            static_cast<LSTATUS>(ERROR_REGISTRY_CORRUPT));
  // Writing to the root fails the same way, and afterwards the file still holds the planted bytes
  // unchanged.
  EXPECT_EQ(SetText(HKEY_CURRENT_USER, u"A", u"b"), static_cast<LSTATUS>(ERROR_REGISTRY_CORRUPT));
  EXPECT_EQ(Slurp(store + "/HKEY_CURRENT_USER.hive"), damaged);
}

TEST_F(W32Registry, KeysDeeperThan512LevelsAreRefused) {
  // Builds a path with the given number of levels: deep(3) is k\k\k.
  auto deep = [](size_t levels) {
    std::u16string path;
    for (size_t i = 0; i < levels; i++) path += i ? u"\\k" : u"k";
    return path;
  };
  // A hand-edited file with a key far too deep is damaged, and stays as it is.
  ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
  std::string line = "key \"";
  // A key line of 100000 levels, far past the 512-level limit.
  for (size_t i = 0; i < 100000; i++) line += i ? "\\k" : "k";
  const std::string damaged = "Norvane registry hive 1\n" + line + "\"\n";
  { std::ofstream(store + "/HKEY_CURRENT_USER.hive") << damaged; }
  EXPECT_EQ(SetText(HKEY_CURRENT_USER, u"A", u"b"), static_cast<LSTATUS>(ERROR_REGISTRY_CORRUPT));
  EXPECT_EQ(Slurp(store + "/HKEY_CURRENT_USER.hive"), damaged);
  // Removed so that the rest of the test starts from an empty store.
  ASSERT_EQ(unlink((store + "/HKEY_CURRENT_USER.hive").c_str()), 0);

  // 512 levels are made, written and read back; one more is refused, as is a far deeper one.
  HKEY key = Create(deep(512).c_str());
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(SetText(key, u"v", u"at the bottom"), 0);
  RegCloseKey(key);
  HKEY again = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, deep(512).c_str(), 0, KEY_READ, &again), 0);
  RegCloseKey(again);
  // Both 513 and 100000 levels are refused with ERROR_INVALID_PARAMETER, and the out handle stays
  // null.
  for (size_t levels : {size_t{513}, size_t{100000}}) {
    HKEY refused = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, deep(levels).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &refused,
                              nullptr),
              static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(refused, nullptr);
  }
  // Also when the levels are counted from an open key.
  HKEY half = Create(deep(300).c_str());
  ASSERT_NE(half, nullptr);
  HKEY below = nullptr;
  // Levels count from the root: 300 levels for half plus 213 below make 513 and are refused, while
  // 212 below make exactly 512 and succeed.
  EXPECT_EQ(RegCreateKeyExW(half, deep(213).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &below, nullptr),
            static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegCreateKeyExW(half, deep(212).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &below, nullptr), 0);
  RegCloseKey(below);
  RegCloseKey(half);
}

TEST_F(W32Registry, AStoreOthersCouldChangeIsRefused) {
  HKEY key = Create(u"Software\\Kept");
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(SetText(key, u"v", u"mine"), 0);
  RegCloseKey(key);
  const std::string hive = store + "/HKEY_CURRENT_USER.hive";
  const std::string before = Slurp(hive);
  struct {
    const char* what;
    mode_t folder;
    mode_t file;
    bool othersown;  // the file belongs to another user
  } cases[] = {
      {"folder open to all", 0777, 0600, false},
      {"folder open to the group", 0770, 0600, false},
      {"file open to all", 0700, 0666, false},
      {"file open to the group", 0700, 0620, false},
      {"file of another user", 0700, 0600, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(store.c_str(), c.folder), 0);
    ASSERT_EQ(chmod(hive.c_str(), c.file), 0);
    // Skipped when the process is not root or when chown fails, so this case never runs with the
    // file still owned by this user.
    if (c.othersown && (geteuid() != 0 || chown(hive.c_str(), testsupport::kOtherUser, testsupport::kOtherUser) != 0))
      continue;  // only root can give the file away
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kept", 0, KEY_READ, &opened),
              static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    // Writing to the root and creating a key are refused too, and the hive's bytes must stay
    // exactly as they were.
    EXPECT_EQ(SetText(HKEY_CURRENT_USER, u"planted", u"x"), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    HKEY made = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
              static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Slurp(hive), before);
    if (c.othersown) {
      // The file goes back to this user so that the next case starts from a store of its own.
      ASSERT_EQ(chown(hive.c_str(), geteuid(), getegid()), 0);
    }
  }
  // Closed again, the store is the user's.
  ASSERT_EQ(chmod(store.c_str(), 0700), 0);
  ASSERT_EQ(chmod(hive.c_str(), 0600), 0);
  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kept", 0, KEY_READ, &opened), 0);
  RegCloseKey(opened);
}

TEST_F(W32Registry, ChangesFromTwoProcessesAtOnceAreAllKept) {
  HKEY key = Create(u"Software\\Race");
  ASSERT_NE(key, nullptr);
  const int count = 40;
  // The child uses the key handle opened before fork and writes count values of its own while the
  // parent writes as many.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failures = 0;
    for (int i = 0; i < count; i++) {
      std::string n = "child" + std::to_string(i);
      failures += SetText(key, std::u16string(n.begin(), n.end()).c_str(), u"c") != 0;
    }
    // _exit leaves the child without running exit handlers or gtest's teardown; its exit status is
    // the number of failed writes.
    _exit(failures);
  }
  for (int i = 0; i < count; i++) {
    std::string n = "parent" + std::to_string(i);
    EXPECT_EQ(SetText(key, std::u16string(n.begin(), n.end()).c_str(), u"p"), 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  DWORD index = 0;
  for (;; index++) {
    WCHAR name[64];
    DWORD length = 64;
    if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != 0) break;
  }
  // All 80 names must be there, so a write by one process must not drop a value the other process
  // made.
  EXPECT_EQ(index, 2u * count);
  RegCloseKey(key);
}

TEST_F(W32Registry, FaultSeamReturnsTheChosenError) {
  // The fault hits only the next RegOpenKeyExW; the same call right after it succeeds.
  w32::FailNext("RegOpenKeyExW", ERROR_ACCESS_DENIED);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_READ, &key), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_READ, &key), 0);
  w32::FailNext("RegSetValueExW", ERROR_REGISTRY_IO_FAILED);
  EXPECT_EQ(SetText(key, u"A", u"b"), static_cast<LSTATUS>(ERROR_REGISTRY_IO_FAILED));
  RegCloseKey(key);
}
