// Contract of the stand-in's file operations: wide paths, open modes, 64-bit offsets, delete, move, faults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "norvane_win32.h"
#include "w32testseams.h"
#include "testsupport.h"

namespace {

using testsupport::Slurp;
using testsupport::Spit;
using testsupport::Wide;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class W32File : public testing::Test {
 protected:
  void TearDown() override { w32::ClearFaults(); }
  testsupport::TempDir dir;
};

}  // namespace

TEST_F(W32File, WidePathReachesTheHostAsUtf8WithBackslashesAsSeparators) {
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
  std::u16string path = Wide(dir.Path()) + u"\\sub\\caf\u00e9 \U0001F600.txt";
  FILE* f = _wfopen(path.c_str(), u"w+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(_fwrite_nolock("xy", 1, 2, f), 2u);
  EXPECT_EQ(_fclose_nolock(f), 0);
  EXPECT_EQ(Slurp(dir.File("sub/caf\xC3\xA9 \xF0\x9F\x98\x80.txt")), "xy");
}

TEST_F(W32File, UnpairedSurrogateIsAnInvalidName) {
  std::u16string path = Wide(dir.File("a")) + u'\xD800' + u"b";
  errno = 0;
  EXPECT_EQ(_wfopen(path.c_str(), u"w+b"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  std::string host;
  EXPECT_FALSE(w32::HostPath(path.c_str(), &host));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST_F(W32File, OpenModes) {
  std::u16string path = Wide(dir.File("f.bin"));
  // Read-write needs an existing file and creates none.
  errno = 0;
  EXPECT_EQ(_wfopen(path.c_str(), u"r+b"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(_wfopen(path.c_str(), u"rb"), nullptr);
  EXPECT_FALSE(Exists(dir.File("f.bin")));

  Spit(dir.File("f.bin"), "abcdef");
  FILE* f = _wfopen(path.c_str(), u"r+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(_ftelli64(f), 0);
  EXPECT_EQ(_fwrite_nolock("XY", 1, 2, f), 2u);  // overwrites in place, keeps the tail
  EXPECT_EQ(_fclose_nolock(f), 0);
  EXPECT_EQ(Slurp(dir.File("f.bin")), "XYcdef");

  f = _wfopen(path.c_str(), u"w+b");  // truncates
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(_fseeki64(f, 0, SEEK_END), 0);
  EXPECT_EQ(_ftelli64(f), 0);
  EXPECT_EQ(_fclose_nolock(f), 0);
  EXPECT_EQ(Slurp(dir.File("f.bin")), "");

  // A missing folder on the way is "does not exist" too.
  errno = 0;
  EXPECT_EQ(_wfopen(Wide(dir.File("nodir/f.bin")).c_str(), u"w+b"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(W32File, FolderCannotBeOpenedAsAStream) {
  // POSIX would open a folder for reading; Windows refuses with "access denied".
  for (const char* mode : {"rb", "r+b", "w+b"}) {
    errno = 0;
    EXPECT_EQ(_wfopen(Wide(dir.Path()).c_str(), Wide(mode).c_str()), nullptr) << mode;
    EXPECT_EQ(errno, EACCES);
  }
}

TEST_F(W32File, OffsetsAndSizesAre64Bit) {
  FILE* f = _wfopen(Wide(dir.File("big.bin")).c_str(), u"w+b");
  ASSERT_NE(f, nullptr);
  const LONGLONG big = 5LL * 1024 * 1024 * 1024 + 3;  // sparse: no disk space is used
  EXPECT_EQ(_chsize_s(_fileno(f), big), 0);
  EXPECT_EQ(_fseeki64(f, 0, SEEK_END), 0);
  EXPECT_EQ(_ftelli64(f), big);
  EXPECT_EQ(_fseeki64(f, big - 1, SEEK_SET), 0);
  char c = 'x';
  EXPECT_EQ(_fread_nolock(&c, 1, 1, f), 1u);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(_chsize_s(_fileno(f), 2), 0);
  EXPECT_EQ(_fseeki64(f, 0, SEEK_END), 0);
  EXPECT_EQ(_ftelli64(f), 2);
  EXPECT_EQ(_chsize_s(_fileno(f), -1), EINVAL);
  EXPECT_EQ(_fclose_nolock(f), 0);
}

TEST_F(W32File, DeleteFileReportsWhatIsMissing) {
  Spit(dir.File("x"), "1");
  EXPECT_TRUE(DeleteFileW(Wide(dir.File("x")).c_str()));
  EXPECT_FALSE(Exists(dir.File("x")));

  struct CASE {
    std::string path;
    DWORD error;
  } cases[] = {
      {dir.File("x"), ERROR_FILE_NOT_FOUND},
      {dir.File("nodir/x"), ERROR_PATH_NOT_FOUND},
      {dir.Path(), ERROR_ACCESS_DENIED},  // folders are not deleted by this call
  };
  for (const CASE& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(Wide(c.path).c_str())) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
  EXPECT_TRUE(Exists(dir.Path()));
}

TEST_F(W32File, MoveFileReplacesOnlyWhenAsked) {
  Spit(dir.File("new"), "new");
  Spit(dir.File("old"), "old");
  SetLastError(0);
  EXPECT_FALSE(MoveFileExW(Wide(dir.File("new")).c_str(), Wide(dir.File("old")).c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Slurp(dir.File("old")), "old");

  EXPECT_TRUE(MoveFileExW(Wide(dir.File("new")).c_str(), Wide(dir.File("old")).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(Slurp(dir.File("old")), "new");
  EXPECT_FALSE(Exists(dir.File("new")));

  SetLastError(0);
  EXPECT_FALSE(MoveFileExW(Wide(dir.File("new")).c_str(), Wide(dir.File("old")).c_str(),
                           MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Slurp(dir.File("old")), "new");
}

TEST_F(W32File, InjectedReadFaultIsNotTheEndOfTheFile) {
  Spit(dir.File("r"), "abcdef");
  FILE* f = _wfopen(Wide(dir.File("r")).c_str(), u"rb");
  ASSERT_NE(f, nullptr);
  w32::FailNext("_fread_nolock", ERROR_READ_FAULT, 1);
  char buf[8] = {};
  EXPECT_EQ(_fread_nolock(buf, 1, 2, f), 2u);
  errno = 0;
  EXPECT_EQ(_fread_nolock(buf, 1, 2, f), 0u);
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(feof(f));  // a caller tells the fault from the end of the file by this
  EXPECT_EQ(_fread_nolock(buf, 1, 8, f), 4u);
  EXPECT_TRUE(feof(f));
  EXPECT_EQ(_fclose_nolock(f), 0);
}

TEST_F(W32File, InjectedFaultsReportTheLibrarysErrors) {
  std::u16string path = Wide(dir.File("w"));
  struct CASE {
    DWORD error;
    int expected;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},
      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_SHARING_VIOLATION, EACCES},
      {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
      {ERROR_WRITE_FAULT, EIO},
  };
  for (const CASE& c : cases) {
    w32::FailNext("_wfopen", c.error);
    errno = 0;
    EXPECT_EQ(_wfopen(path.c_str(), u"w+b"), nullptr);
    EXPECT_EQ(errno, c.expected) << c.error;
  }
  EXPECT_FALSE(Exists(dir.File("w")));  // a failed open touched nothing

  FILE* f = _wfopen(path.c_str(), u"w+b");
  ASSERT_NE(f, nullptr);
  w32::FailNext("_fwrite_nolock", ERROR_DISK_FULL);
  errno = 0;
  EXPECT_EQ(_fwrite_nolock("ab", 1, 2, f), 0u);
  EXPECT_EQ(errno, ENOSPC);
  w32::FailNext("_fflush_nolock", ERROR_DISK_FULL);
  EXPECT_EQ(_fflush_nolock(f), EOF);
  w32::FailNext("_ftelli64", ERROR_GEN_FAILURE);
  EXPECT_EQ(_ftelli64(f), -1);
  w32::FailNext("_fseeki64", ERROR_GEN_FAILURE);
  EXPECT_EQ(_fseeki64(f, 0, SEEK_SET), -1);
  w32::FailNext("_chsize_s", ERROR_DISK_FULL);
  EXPECT_EQ(_chsize_s(_fileno(f), 10), ENOSPC);
  w32::FailNext("_fclose_nolock", ERROR_DISK_FULL);
  EXPECT_EQ(_fclose_nolock(f), EOF);  // the stream is released all the same

  w32::FailNext("DeleteFileW", ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(Exists(dir.File("w")));
  w32::FailNext("MoveFileExW", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(MoveFileExW(path.c_str(), Wide(dir.File("v")).c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(Exists(dir.File("w")));
}

TEST_F(W32File, NewFilesAreMadeExclusivelyAndReplaceKeepsTheOldFilesMode) {
  // CREATE_NEW takes nothing that is there, a link least of all, and never follows it.
  Spit(dir.File("victim"), "victim");
  ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("planted").c_str()), 0);
  EXPECT_EQ(CreateFile2(Wide(dir.File("planted")).c_str(), GENERIC_WRITE, 0, CREATE_NEW, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(CreateFile2(Wide(dir.File("victim")).c_str(), GENERIC_WRITE, 0, CREATE_NEW, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Slurp(dir.File("victim")), "victim");
  EXPECT_EQ(CreateFile2(Wide(dir.Path()).c_str(), GENERIC_READ, 0, OPEN_EXISTING, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);  // a folder is no file
  EXPECT_EQ(CreateFile2(Wide(dir.File("none")).c_str(), GENERIC_READ, 0, OPEN_EXISTING, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // The final path of a file opened through a link is the link's target.
  HANDLE opened = CreateFile2(Wide(dir.File("planted")).c_str(), GENERIC_READ, 0, OPEN_EXISTING, nullptr);
  ASSERT_NE(opened, INVALID_HANDLE_VALUE);
  DWORD need = GetFinalPathNameByHandleW(opened, nullptr, 0, 0);
  std::u16string path(need, u'\0');
  EXPECT_EQ(GetFinalPathNameByHandleW(opened, path.data(), need, 0), need - 1);
  path.resize(need - 1);
  EXPECT_EQ(path, Wide(dir.File("victim")));
  EXPECT_TRUE(FlushFileBuffers(opened));
  EXPECT_TRUE(CloseHandle(opened));

  // The replacement takes the place of the file the link leads to, with that file's mode.
  HANDLE made = CreateFile2(Wide(dir.File("new")).c_str(), GENERIC_WRITE, 0, CREATE_NEW, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(made));
  Spit(dir.File("new"), "replaced");
  ASSERT_EQ(chmod(dir.File("victim").c_str(), 0640), 0);
  EXPECT_TRUE(ReplaceFileW(Wide(dir.File("planted")).c_str(), Wide(dir.File("new")).c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(Slurp(dir.File("victim")), "replaced");
  struct stat st;
  ASSERT_EQ(lstat(dir.File("planted").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(dir.File("victim").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(ReplaceFileW(Wide(dir.File("none")).c_str(), Wide(dir.File("victim")).c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(W32File, AFileMadeNewIsPrivateUntilItIsPlaced) {
  const mode_t mask = umask(027);
  struct stat st;
  // Made new: the user's alone while it is written.
  HANDLE made = CreateFile2(Wide(dir.File("fresh")).c_str(), GENERIC_WRITE, 0, CREATE_NEW, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(made));
  ASSERT_EQ(stat(dir.File("fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // Moved where no file is: the mode a file made there gets (0666 less the umask).
  EXPECT_TRUE(MoveFileExW(Wide(dir.File("fresh")).c_str(), Wide(dir.File("placed")).c_str(), MOVEFILE_REPLACE_EXISTING));
  ASSERT_EQ(stat(dir.File("placed").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A file of the user's own making keeps its mode through a move, even 0600.
  Spit(dir.File("own"), "own");
  ASSERT_EQ(chmod(dir.File("own").c_str(), 0600), 0);
  EXPECT_TRUE(MoveFileExW(Wide(dir.File("own")).c_str(), Wide(dir.File("moved")).c_str(), 0));
  ASSERT_EQ(stat(dir.File("moved").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  umask(mask);
}

TEST_F(W32File, HostNamesThatAreNoUtf8TravelBothWaysUnchanged) {
  // A real folder named in Latin-1: "caf\xE9" is no UTF-8.
  const std::string folder = dir.File("caf\xE9");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  Spit(folder + "/inside", "inside");
  const std::u16string wide = Wide(dir.Path()) + u"/caf\xDCE9";

  // Host to UTF-16: listings, the final path of a handle, the current folder.
  WIN32_FIND_DATAW found = {};
  HANDLE search = FindFirstFileW((Wide(dir.Path()) + u"/caf*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(found.cFileName), u"caf\xDCE9");
  FindClose(search);
  HANDLE opened = CreateFile2((wide + u"/inside").c_str(), GENERIC_READ, 0, OPEN_EXISTING, nullptr);
  ASSERT_NE(opened, INVALID_HANDLE_VALUE);
  WCHAR final[4096] = {};
  DWORD length = GetFinalPathNameByHandleW(opened, final, 4096, 0);
  CloseHandle(opened);
  EXPECT_EQ(std::u16string(final, length), wide + u"/inside");
  WCHAR here[4096] = {};
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
  ASSERT_TRUE(SetCurrentDirectoryW(wide.c_str()));
  length = GetCurrentDirectoryW(4096, here);
  ASSERT_EQ(chdir(before), 0);
  EXPECT_EQ(std::u16string(here, length), wide);

  // UTF-16 to host: what came back names the same files.
  std::string host;
  ASSERT_TRUE(w32::HostPath(final, &host));
  EXPECT_EQ(host, folder + "/inside");
  FILE* stream = _wfopen((wide + u"\\made").c_str(), u"wb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(_fclose_nolock(stream), 0);
  EXPECT_TRUE(Exists(folder + "/made"));
  // Valid UTF-8 stays as it was: "\xC3\xA9" is one character.
  EXPECT_EQ(w32::FromHostPath("\xC3\xA9\xC3", 3), u"\u00e9\xDCC3");

  // Only U+DC80 to U+DCFF stand for bytes; every other unpaired surrogate names nothing.
  for (char16_t lone : {u'\xDC7F', u'\xDD00', u'\xD800', u'\xDBFF', u'\xDFFF'}) {
    SCOPED_TRACE(static_cast<int>(lone));
    std::u16string path = Wide(dir.File("x")) + lone;
    EXPECT_FALSE(w32::HostPath(path.c_str(), &host));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
  for (char16_t byte : {u'\xDC80', u'\xDCFF'}) {
    std::u16string path = u"/" + std::u16string(1, byte);
    ASSERT_TRUE(w32::HostPath(path.c_str(), &host));
    EXPECT_EQ(host, std::string("/") + static_cast<char>(byte - 0xDC00));
  }
}
