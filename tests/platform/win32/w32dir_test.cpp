// Contract of the stand-in's directory calls and of FindNextFileW, which directory listings rely on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "norvane_win32.h"
#include "w32testseams.h"
#include "testsupport.h"

namespace {

// Host names are UTF-8; FromHostName turns them into the UTF-16 that the W calls take.
std::u16string W(const std::string& text) { return w32::FromHostName(text); }

bool IsDir(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder here.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link counts as existing even when its target is gone.
  return lstat(path.c_str(), &st) == 0;
}

class W32Dir : public testing::Test {
 protected:
  void SetUp() override {
    // Tests below change the working directory, so the starting one is saved for TearDown.
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    start = cwd;
    std::free(cwd);
  }
  void TearDown() override {
    w32::ClearFaults();
    // Restoring the start keeps the next test from running inside a temp folder that is about to
    // be removed.
    EXPECT_EQ(chdir(start.c_str()), 0);
  }
  std::u16string Path(const std::string& name) { return W(dir.File(name)); }

  testsupport::TempDir dir;
  std::string start;
};

}  // namespace

TEST_F(W32Dir, CreateDirectoryMakesOneLevel) {
  EXPECT_TRUE(CreateDirectoryW(Path("a").c_str(), nullptr));
  EXPECT_TRUE(IsDir(dir.File("a")));
  // Backslashes act as separators and a trailing separator is accepted, making only the one new
  // level b.
  EXPECT_TRUE(CreateDirectoryW(Path("a\\b\\").c_str(), nullptr));  // backslashes, trailing one
  EXPECT_TRUE(IsDir(dir.File("a/b")));

  std::ofstream(dir.File("file")) << "x";
  struct {
    std::string name;
    DWORD error;
  } cases[] = {
      {"a", ERROR_ALREADY_EXISTS},
      {"file", ERROR_ALREADY_EXISTS},    // a file of that name is in the way
      {"x/y", ERROR_PATH_NOT_FOUND},     // the level above is missing
      {"file/y", ERROR_PATH_NOT_FOUND},  // a file used as a folder
  };
  for (const auto& c : cases) {
    // The error is cleared before each call so the one checked is the one this call set.
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryW(Path(c.name).c_str(), nullptr)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  SetLastError(0);
  // An empty path is refused as a missing path.
  EXPECT_FALSE(CreateDirectoryW(u"", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  w32::FailNext("CreateDirectoryW", ERROR_DISK_FULL);
  // The armed failure is returned before anything is made, so no folder c appears.
  EXPECT_FALSE(CreateDirectoryW(Path("c").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_FALSE(Exists(dir.File("c")));
}

TEST_F(W32Dir, RemoveDirectoryTakesOnlyEmptyDirectories) {
  ASSERT_EQ(mkdir(dir.File("full").c_str(), 0777), 0);
  std::ofstream(dir.File("full/f")) << "x";
  ASSERT_EQ(mkdir(dir.File("empty").c_str(), 0777), 0);
  struct {
    std::string name;
    DWORD error;
  } cases[] = {
      {"full", ERROR_DIR_NOT_EMPTY},
      {"full/f", ERROR_DIRECTORY},  // a file
      {"missing", ERROR_FILE_NOT_FOUND},
      {"missing/x", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(RemoveDirectoryW(Path(c.name).c_str())) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // The refused removal of full left its file in place.
  EXPECT_TRUE(Exists(dir.File("full/f")));
  w32::FailNext("RemoveDirectoryW", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(RemoveDirectoryW(Path("empty").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The earlier faulted call left empty in place, and a trailing slash is accepted.
  EXPECT_TRUE(RemoveDirectoryW(Path("empty/").c_str()));
  EXPECT_FALSE(Exists(dir.File("empty")));
}

// As on Windows, removing a link to a directory removes the link and nothing behind it.
TEST_F(W32Dir, RemoveDirectoryOfALinkRemovesTheLink) {
  ASSERT_EQ(mkdir(dir.File("target").c_str(), 0777), 0);
  std::ofstream(dir.File("target/keep")) << "x";
  ASSERT_EQ(symlink(dir.File("target").c_str(), dir.File("link").c_str()), 0);
  ASSERT_EQ(symlink(dir.File("target/keep").c_str(), dir.File("filelink").c_str()), 0);

  // A link to a folder reports both directory and reparse point, while a link to a file reports
  // only reparse point.
  EXPECT_EQ(GetFileAttributesW(Path("link").c_str()), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(GetFileAttributesW(Path("filelink").c_str()), FILE_ATTRIBUTE_REPARSE_POINT);
  SetLastError(0);
  // A link to a file is not a directory, so RemoveDirectoryW refuses it as it refuses a file.
  EXPECT_FALSE(RemoveDirectoryW(Path("filelink").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(RemoveDirectoryW(Path("link").c_str()));
  EXPECT_FALSE(Exists(dir.File("link")));
  // Only the link went; the folder it pointed to and that folder's file remain.
  EXPECT_TRUE(Exists(dir.File("target/keep")));
}

TEST_F(W32Dir, FileAttributesOfEntries) {
  ASSERT_EQ(mkdir(dir.File("d").c_str(), 0777), 0);
  std::ofstream(dir.File("f")) << "x";
  std::ofstream(dir.File("ro")) << "x";
  ASSERT_EQ(chmod(dir.File("ro").c_str(), 0444), 0);
  EXPECT_EQ(GetFileAttributesW(Path("d").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  // A trailing slash does not change the result.
  EXPECT_EQ(GetFileAttributesW(Path("d/").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(Path("f").c_str()), FILE_ATTRIBUTE_NORMAL);
  // Mode 0444 has no write bit, so it is reported as FILE_ATTRIBUTE_READONLY instead of
  // FILE_ATTRIBUTE_NORMAL.
  EXPECT_EQ(GetFileAttributesW(Path("ro").c_str()), FILE_ATTRIBUTE_READONLY);
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesW(Path("none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A missing last part gives ERROR_FILE_NOT_FOUND, while a missing part above it gives
  // ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(GetFileAttributesW(Path("none/x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  w32::FailNext("GetFileAttributesW", ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetFileAttributesW(Path("d").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(W32Dir, CurrentDirectoryRoundTrip) {
  // The name mixes a space, non-ASCII letters and a character outside the 16-bit range, which
  // takes a surrogate pair in UTF-16 and four bytes in UTF-8.
  const std::u16string name = u"cwd \u00e9\u65e5\U0001F600";
  ASSERT_TRUE(CreateDirectoryW((Path("") + name).c_str(), nullptr));
  EXPECT_TRUE(SetCurrentDirectoryW((Path("") + name + u"\\").c_str()));

  char* host = getcwd(nullptr, 0);
  ASSERT_NE(host, nullptr);
  const std::u16string want = W(host);
  std::free(host);
  // getcwd's answer, once converted, ends in the same name, so the round trip through host bytes
  // kept every character.
  EXPECT_EQ(want.substr(want.size() - name.size()), name);

  // Too little room: the room needed (zero included) and an untouched buffer.
  WCHAR small[4] = {u'x', u'x', u'x', u'x'};
  // For a directory of 30 characters the call returns 31, and it writes nothing when given room
  // for 4.
  EXPECT_EQ(GetCurrentDirectoryW(4, small), want.size() + 1);
  EXPECT_EQ(small[0], u'x');
  EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), want.size() + 1);
  // Exactly enough room.
  std::u16string buffer(want.size() + 1, u'?');
  // With room for the text and its zero, the call returns the length without the zero and puts the
  // zero in the last place.
  EXPECT_EQ(GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), &buffer[0]), want.size());
  EXPECT_EQ(buffer, want + u'\0');

  std::ofstream(dir.File("file")) << "x";
  struct {
    std::string name;
    DWORD error;
  } cases[] = {
      {"file", ERROR_DIRECTORY},
      {"missing", ERROR_FILE_NOT_FOUND},
      {"missing/x", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(SetCurrentDirectoryW(Path(c.name).c_str())) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  w32::FailNext("SetCurrentDirectoryW", ERROR_ACCESS_DENIED);
  // The faulted SetCurrentDirectoryW leaves the working directory where it was.
  EXPECT_FALSE(SetCurrentDirectoryW(W(dir.Path()).c_str()));
  w32::FailNext("GetCurrentDirectoryW", ERROR_ACCESS_DENIED);
  // A refused call returns 0, never a length.
  EXPECT_EQ(GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), &buffer[0]), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// A current directory longer than the usual 260 characters is read in full.
TEST_F(W32Dir, LongCurrentDirectory) {
  std::string path = dir.Path();
  // Each round adds a slash and 50 letters, 51 characters, until the path reaches 600, so it ends
  // well past 260.
  while (path.size() < 600) {
    path += "/" + std::string(50, 'd');
    ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
  }
  ASSERT_EQ(chdir(path.c_str()), 0);
  char* host = getcwd(nullptr, 0);
  ASSERT_NE(host, nullptr);
  const std::u16string want = W(host);
  std::free(host);
  std::u16string buffer(1024, u'?');
  // The length returned and the text match getcwd's answer in full, with nothing cut at 260.
  EXPECT_EQ(GetCurrentDirectoryW(1024, &buffer[0]), want.size());
  EXPECT_EQ(buffer.substr(0, want.size()), want);
}

// FindNextFileW is the rest of a listing that FindFirstFileW started; its end leaves the
// search open until FindClose.
TEST_F(W32Dir, FindNextFileListsTheRest) {
  for (const char* name : {"a.txt", "b.txt", "c.log"}) std::ofstream(dir.File(name)) << "x";
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0777), 0);
  std::ofstream(dir.File("\xC3\xA9t\xC3\xA9.txt")) << "x";  // UTF-8 on the host

  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(Path("*").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The entry FindFirstFileW returned is the first name in the set.
  std::set<std::u16string> got = {data.cFileName};
  bool sawdirectory = false;
  for (;;) {
    SetLastError(0);
    // The error is cleared before each call, so after the loop it is the one the ending call set.
    if (!FindNextFileW(h, &data)) break;
    // insert reports false in .second when the name was already in the set, which marks a
    // duplicate.
    EXPECT_TRUE(got.insert(data.cFileName).second) << "twice";
    if (std::u16string(data.cFileName) == u"sub") sawdirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_FALSE(FindNextFileW(h, &data));  // still at the end
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  // The listing includes . and .., and the UTF-8 host name comes back as UTF-16.
  EXPECT_EQ(got, (std::set<std::u16string>{u".", u"..", u"a.txt", u"b.txt", u"c.log", u"sub", u"\u00e9t\u00e9.txt"}));
  EXPECT_TRUE(sawdirectory);
  EXPECT_TRUE(FindClose(h));

  SetLastError(0);
  // After FindClose the same handle value is refused.
  EXPECT_FALSE(FindNextFileW(h, &data));  // closed
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FindNextFileW(INVALID_HANDLE_VALUE, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  h = FindFirstFileW(Path("*.txt").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetLastError(0);
  // A null output is refused with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(FindNextFileW(h, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  w32::FailNext("FindNextFileW", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(FindNextFileW(h, &data));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The pattern matches a.txt, b.txt and été.txt, so entries remain after the first and this call
  // must return one of them.
  EXPECT_TRUE(FindNextFileW(h, &data));  // a refused call loses no entry
  EXPECT_TRUE(FindClose(h));
}
