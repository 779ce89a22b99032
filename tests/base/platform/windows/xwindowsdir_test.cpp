// Tests of XWINDOWSDIR on real directories: existence, making levels, the current directory,
// listings, removal with contents, links and UTF-16 names.
#include "xwindowsdir.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "norvane_win32.h"
#include "w32testseams.h"
#include "testsupport.h"
#include "testtext.h"
#include "xfactory.h"
#include "xstring.h"

namespace {

using testsupport::Text;

std::u16string Wide(const std::string& text) { return w32::FromHostName(text); }

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

size_t OpenDescriptors() {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.exists() ? 1 : 0;
  return n;
}

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

class XWindowsDir : public testing::Test {
 protected:
  void SetUp() override {
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    start = cwd;
    free(cwd);
  }
  void TearDown() override {
    w32::ClearFaults();
    EXPECT_EQ(chdir(start.c_str()), 0);
  }
  std::u16string Path(const std::string& name) { return Wide(tmp.File(name)); }
  std::string Host(const std::string& name) { return tmp.File(name); }

  /// The entries of a directory with their kinds, as one listing reports them.
  std::map<std::u16string, XBYTE> List(const std::u16string& directory, const XCHAR* pattern = u"*") {
    std::map<std::u16string, XBYTE> out;
    XDIRELEMENT element;
    for (bool found = dir.FirstSearch(directory.c_str(), pattern, &element); found; found = dir.NextSearch(&element)) {
      EXPECT_TRUE(out.emplace(Text(*element.GetNameFile()), element.GetType()).second);
    }
    EXPECT_EQ(element.GetSearchHandle(), XDIRELEMENT_NOSEARCH);
    EXPECT_EQ(element.GetSearchData(), nullptr);
    return out;
  }

  testsupport::TempDir tmp;
  XWINDOWSDIR dir;
  std::string start;
};

}  // namespace

TEST_F(XWindowsDir, FactoryMakesTheWindowsKind) {
  XFACTORY* factory = XFACTORY::GetInstance();
  XDIR* made = factory->CreateDir();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<XWINDOWSDIR*>(made), nullptr);
  EXPECT_TRUE(made->Make(XPATH(Path("via/factory/").c_str())));
  EXPECT_TRUE(IsDir(Host("via/factory")));
  EXPECT_TRUE(factory->DeleteDir(made));
  EXPECT_FALSE(factory->DeleteDir(nullptr));
}

// Only the levels a separator follows are made; the last piece of a file path is not.
TEST_F(XWindowsDir, MakeCreatesEveryLevelFollowedByASeparator) {
  std::string backslashed = tmp.Path() + "/c/d/file.rtf";
  for (char& c : backslashed) c = c == '/' ? '\\' : c;
  struct {
    std::u16string path;
    std::vector<std::string> made;
    std::vector<std::string> absent;
  } cases[] = {
      {Path("a/b/"), {"a", "a/b"}, {}},
      {Wide(backslashed), {"c", "c/d"}, {"c/d/file.rtf"}},
      {Path("e/f"), {"e"}, {"e/f"}},
      {Path("g//h/"), {"g", "g/h"}, {}},
      {Path("a/b/"), {"a", "a/b"}, {}},  // already there
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(dir.Make(c.path.c_str()));
    for (const auto& m : c.made) EXPECT_TRUE(IsDir(Host(m))) << m;
    for (const auto& a : c.absent) EXPECT_FALSE(Exists(Host(a))) << a;
  }

  // A relative path grows from the current directory.
  ASSERT_TRUE(dir.ChangeTo(Wide(tmp.Path()).c_str()));
  EXPECT_TRUE(dir.Make(u"rel\\x\\"));
  EXPECT_TRUE(IsDir(Host("rel/x")));

  EXPECT_FALSE(dir.Make(static_cast<const XCHAR*>(nullptr)));
  EXPECT_FALSE(dir.Make(u""));
}

TEST_F(XWindowsDir, MakeStopsAtALevelItCannotCreate) {
  Touch(Host("blocker"));
  EXPECT_FALSE(dir.Make(Path("blocker/x/").c_str()));  // a file stands where a level should be
  EXPECT_FALSE(IsDir(Host("blocker")));

  // The second level to create fails: the first stays.
  w32::FailNext("CreateDirectoryW", ERROR_ACCESS_DENIED, 1);
  EXPECT_FALSE(dir.Make(Path("p/q/r/").c_str()));
  EXPECT_TRUE(IsDir(Host("p")));
  EXPECT_FALSE(Exists(Host("p/q")));
}

TEST_F(XWindowsDir, ExistFindsFilesAndDirectories) {
  ASSERT_TRUE(dir.Make(Path("d/sub/").c_str()));
  Touch(Host("d/file.txt"));
  struct {
    std::string path;
    bool exists;
  } cases[] = {
      {"d", true},           {"d/", true},         {"d\\sub\\", true}, {"d/file.txt", true},
      {"d/*.txt", true},     {"d/*.none", false},  {"d/none", false},  {"none/file.txt", false},
      {"d/file.txt/", true},  // the trailing separator goes first
  };
  for (const auto& c : cases) EXPECT_EQ(dir.Exist(Path(c.path).c_str()), c.exists) << c.path;

  // A name without a directory is looked for in the current one.
  ASSERT_TRUE(dir.ChangeTo(Path("d").c_str()));
  EXPECT_TRUE(dir.Exist(u"file.txt"));
  EXPECT_TRUE(dir.Exist(u"sub"));
  EXPECT_FALSE(dir.Exist(u"d"));
  EXPECT_FALSE(dir.Exist(nullptr));

  // Exist runs its listing to the end, so it leaves nothing open behind.
  const size_t open = OpenDescriptors();
  for (int i = 0; i < 50; i++) EXPECT_TRUE(dir.Exist(u"*"));
  EXPECT_EQ(OpenDescriptors(), open);
}

TEST_F(XWindowsDir, ChangeToAndGetActual) {
  char real[PATH_MAX];
  ASSERT_NE(realpath(tmp.Path().c_str(), real), nullptr);
  EXPECT_TRUE(dir.ChangeTo(Wide(tmp.Path()).c_str()));
  XSTRING actual;
  EXPECT_TRUE(dir.GetActual(actual));
  EXPECT_EQ(Text(actual), Wide(real));

  Touch(Host("file"));
  EXPECT_FALSE(dir.ChangeTo(nullptr));
  EXPECT_FALSE(dir.ChangeTo(u""));
  EXPECT_FALSE(dir.ChangeTo(Path("missing").c_str()));
  EXPECT_FALSE(dir.ChangeTo(Path("file").c_str()));

  w32::FailNext("GetCurrentDirectoryW", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(dir.GetActual(actual));
  EXPECT_TRUE(actual.IsEmpty());
}

// Beyond 255 characters the current directory is read again with the room it needs.
TEST_F(XWindowsDir, LongCurrentDirectory) {
  std::string path = tmp.Path();
  while (path.size() < 700) path += "/" + std::string(60, 'l');
  ASSERT_TRUE(dir.Make(Wide(path + "/").c_str()));
  ASSERT_TRUE(dir.ChangeTo(Wide(path).c_str()));
  char real[PATH_MAX];
  ASSERT_NE(realpath(path.c_str(), real), nullptr);
  XSTRING actual;
  EXPECT_TRUE(dir.GetActual(actual));
  EXPECT_EQ(Text(actual), Wide(real));
  Touch(path + "/here");
  EXPECT_TRUE(dir.Exist(u"here"));
}

TEST_F(XWindowsDir, ListingsGiveEntriesWithTheirKinds) {
  ASSERT_TRUE(dir.Make(Path("l/sub/").c_str()));
  Touch(Host("l/a.txt"));
  Touch(Host("l/b.log"));
  EXPECT_EQ(List(Path("l")), (std::map<std::u16string, XBYTE>{
                                 {u"a.txt", XDIRELEMENTTYPE_FILE},
                                 {u"b.log", XDIRELEMENTTYPE_FILE},
                                 {u"sub", XDIRELEMENTTYPE_DIR},
                             }));
  EXPECT_EQ(List(Path("l/"), u"*.txt"), (std::map<std::u16string, XBYTE>{{u"a.txt", XDIRELEMENTTYPE_FILE}}));
  EXPECT_TRUE(List(Path("l"), u"*.none").empty());
  EXPECT_TRUE(List(Path("l/sub")).empty());  // only "." and ".." are there
  EXPECT_TRUE(List(Path("missing")).empty());

  XDIRELEMENT element;
  EXPECT_TRUE(dir.FirstSearch(Path("l").c_str(), u"*", &element));
  EXPECT_EQ(Text(*element.GetPathSearch()), Path("l"));
  // A start refused for want of a directory or pattern leaves the listing under way alone.
  EXPECT_FALSE(dir.FirstSearch(nullptr, u"*", &element));
  EXPECT_FALSE(dir.FirstSearch(Path("l").c_str(), nullptr, &element));
  EXPECT_FALSE(dir.FirstSearch(Path("l").c_str(), u"*", nullptr));
  int rest = 0;
  while (dir.NextSearch(&element)) rest++;
  EXPECT_EQ(rest, 2);
  EXPECT_EQ(element.GetSearchHandle(), XDIRELEMENT_NOSEARCH);
  EXPECT_FALSE(dir.NextSearch(&element));
  EXPECT_FALSE(dir.NextSearch(nullptr));
}

// A listing left before its end is closed by its element, when the element goes or starts
// another listing.
TEST_F(XWindowsDir, AbandonedListingsAreClosed) {
  for (const char* name : {"x1", "x2", "x3"}) Touch(Host(name));
  HANDLE first = nullptr;
  {
    XDIRELEMENT element;
    ASSERT_TRUE(dir.FirstSearch(Wide(tmp.Path()).c_str(), u"*", &element));
    first = reinterpret_cast<HANDLE>(element.GetSearchHandle());
    ASSERT_TRUE(dir.FirstSearch(Wide(tmp.Path()).c_str(), u"x*", &element));
    SetLastError(0);
    EXPECT_FALSE(FindClose(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    first = reinterpret_cast<HANDLE>(element.GetSearchHandle());
    EXPECT_NE(w32::LookupHandle(first), nullptr);
  }
  EXPECT_EQ(w32::LookupHandle(first), nullptr);
}

TEST_F(XWindowsDir, DeleteWithContentsRemovesTheTree) {
  ASSERT_TRUE(dir.Make(Path("t/y/z/").c_str()));
  Touch(Host("t/f1"));
  Touch(Host("t/y/f2"));
  EXPECT_FALSE(dir.Delete(Path("t").c_str(), false));  // not empty
  EXPECT_TRUE(IsDir(Host("t/y/z")));
  EXPECT_TRUE(dir.Delete(Path("t").c_str(), true));
  EXPECT_FALSE(Exists(Host("t")));

  ASSERT_TRUE(dir.Make(Path("empty/").c_str()));
  EXPECT_TRUE(dir.Delete(Path("empty/").c_str(), false));
  EXPECT_FALSE(Exists(Host("empty")));
  EXPECT_FALSE(dir.Delete(Path("missing").c_str(), true));

  // An entry that cannot go keeps its directory, and the rest still goes.
  ASSERT_TRUE(dir.Make(Path("u/v/").c_str()));
  Touch(Host("u/keep"));
  w32::FailNext("DeleteFileW", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(dir.Delete(Path("u").c_str(), true));
  EXPECT_TRUE(Exists(Host("u/keep")));
  EXPECT_FALSE(Exists(Host("u/v")));
}

// An empty path would list the root below it; it is refused before any listing starts.
TEST_F(XWindowsDir, DeleteOfAnEmptyPathTouchesNothing) {
  w32::FailNext("FindFirstFileW", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(dir.Delete(u"", true));
  EXPECT_FALSE(dir.Delete(nullptr, true));
  WIN32_FIND_DATAW data;
  EXPECT_EQ(FindFirstFileW(Path("*").c_str(), &data), INVALID_HANDLE_VALUE);  // the fault is unspent
}

// Links are removed as entries: what they lead to is never emptied.
TEST_F(XWindowsDir, DeleteLeavesWhatLinksLeadTo) {
  ASSERT_TRUE(dir.Make(Path("outside/inner/").c_str()));
  Touch(Host("outside/keep"));
  ASSERT_TRUE(dir.Make(Path("tree/").c_str()));
  ASSERT_EQ(symlink(Host("outside").c_str(), Host("tree/dirlink").c_str()), 0);
  ASSERT_EQ(symlink(Host("outside/keep").c_str(), Host("tree/filelink").c_str()), 0);
  ASSERT_EQ(symlink(Host("nowhere").c_str(), Host("tree/dangling").c_str()), 0);
  EXPECT_TRUE(dir.Delete(Path("tree").c_str(), true));
  EXPECT_FALSE(Exists(Host("tree")));

  ASSERT_EQ(symlink(Host("outside").c_str(), Host("named").c_str()), 0);
  EXPECT_TRUE(dir.Delete(Path("named").c_str(), true));
  EXPECT_FALSE(Exists(Host("named")));

  EXPECT_TRUE(Exists(Host("outside/keep")));
  EXPECT_TRUE(IsDir(Host("outside/inner")));
}

TEST_F(XWindowsDir, Utf16Names) {
  const std::u16string name = u"\u00dcn\u00efc\u00f6d\u00e9 \u65e5\u672c \U0001F600";
  const std::string host = "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
  ASSERT_TRUE(dir.Make((Path("") + name + u"/sub/").c_str()));
  EXPECT_TRUE(IsDir(Host(host + "/sub")));
  Touch(Host(host + "/\xCE\xB1.txt"));
  EXPECT_TRUE(dir.Exist((Path("") + name).c_str()));
  EXPECT_EQ(List(Wide(tmp.Path())), (std::map<std::u16string, XBYTE>{{name, XDIRELEMENTTYPE_DIR}}));
  EXPECT_EQ(List(Path("") + name), (std::map<std::u16string, XBYTE>{
                                       {u"sub", XDIRELEMENTTYPE_DIR},
                                       {u"\u03b1.txt", XDIRELEMENTTYPE_FILE},
                                   }));
  EXPECT_TRUE(dir.Delete((Path("") + name).c_str(), true));
  EXPECT_FALSE(Exists(Host(host)));
}
