// Tests of XWINDOWSFILE on real files: open modes, positions, sizes, reads, writes, erase, faults.
#include "xwindowsfile.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport.h"
#include "w32testplatform.h"

#if defined(NORVANE_W32_STANDIN)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include "xbuffer.h"
#include "xfactory.h"

namespace {

using testsupport::Wide;

/// A path of UTF-8 text as the file system's own (on Windows the narrow text would be read
/// in the ANSI code page).
std::filesystem::path HostPath(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// Not the test support's Slurp and Spit: a wide path must reach the stream as a path, whose
// narrow text on Windows would be read in the ANSI code page.
std::string Slurp(const std::string& path) {
  std::ifstream in(HostPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spit(const std::string& path, const std::string& bytes) { std::ofstream(HostPath(path), std::ios::binary) << bytes; }

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(HostPath(path), error);
}

const XBYTE* Bytes(const char* text) { return reinterpret_cast<const XBYTE*>(text); }

class XWindowsFile : public testing::Test {
 protected:
  void TearDown() override {
#if defined(NORVANE_W32_STANDIN)
    w32::ClearFaults();
#endif
  }
  std::u16string Path(const std::string& name) { return Wide(dir.File(name)); }

  testsupport::TempDir dir;
  XWINDOWSFILE file;
};

/// Adds 1 to every byte on the way to the disk and takes it off on the way back.
class SHIFTCIPHER : public CIPHER {
 public:
  bool Cipher(const XBYTE* data, XDWORD size) override { return Shift(data, size, 1); }
  bool Uncipher(const XBYTE* data, XDWORD size) override { return Shift(data, size, -1); }
  XBUFFER* GetResult() override { return &result; }
  bool fail = false;

 private:
  bool Shift(const XBYTE* data, XDWORD size, int by) {
    if (fail) return false;
    result.Delete();
    for (XDWORD c = 0; c < size; c++) EXPECT_TRUE(result.Add(static_cast<XBYTE>(data[c] + by)));
    return true;
  }
  XBUFFER result{false};
};

}  // namespace

TEST_F(XWindowsFile, FactoryMakesAndTakesBackTheWindowsKind) {
  XFACTORY* factory = XFACTORY::GetInstance();
  XFILE* made = factory->CreateFile();
  ASSERT_NE(dynamic_cast<XWINDOWSFILE*>(made), nullptr);
  EXPECT_FALSE(made->IsOpen());
  EXPECT_TRUE(factory->DeleteFile(made));
  EXPECT_FALSE(factory->DeleteFile(nullptr));
}

TEST_F(XWindowsFile, ExistTellsWhyAFileCannotBeRead) {
  EXPECT_FALSE(file.Exist(Path("missing").c_str()));
  EXPECT_EQ(file.GetLastFault(), XFILEFAULT_NOTFOUND);
  EXPECT_FALSE(file.Exist(Wide(dir.Path()).c_str()));  // a folder is no file
  EXPECT_EQ(file.GetLastFault(), XFILEFAULT_OPEN);

  Spit(dir.File("here"), "x");
  ASSERT_TRUE(file.Open(Path("here").c_str(), true));
  EXPECT_TRUE(file.Exist(Path("here").c_str()));
  EXPECT_FALSE(file.IsOpen());  // Exist went through this object and closed what it held
  EXPECT_EQ(file.GetLastFault(), XFILEFAULT_NONE);
}

TEST_F(XWindowsFile, OpenKeepsBytesAndCreateTruncates) {
  EXPECT_FALSE(file.Open(Path("f").c_str(), false));
  EXPECT_EQ(file.GetLastFault(), XFILEFAULT_NOTFOUND);
  EXPECT_FALSE(Exists(dir.File("f")));
  EXPECT_EQ(std::u16string(file.GetPathFile().Get()), Path("f"));  // the path is kept on failure

  Spit(dir.File("f"), "0123456789");
  XPATH path(Path("f").c_str());
  ASSERT_TRUE(file.Open(path, false));
  EXPECT_EQ(file.GetSize(), 10u);
  EXPECT_TRUE(file.Write(Bytes("ab"), 2));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(Slurp(dir.File("f")), "ab23456789");  // the old tail stays until SetSize cuts it

  ASSERT_TRUE(file.Open(path, false));
  EXPECT_TRUE(file.SetSize(4));
  EXPECT_EQ(file.GetSize(), 4u);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(Slurp(dir.File("f")), "ab23");

  ASSERT_TRUE(file.Create(path));
  EXPECT_EQ(file.GetSize(), 0u);
  EXPECT_TRUE(file.IsOpen());
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(Slurp(dir.File("f")), "");
}

TEST_F(XWindowsFile, PositionsAndReads) {
  Spit(dir.File("p"), "abcdef");
  ASSERT_TRUE(file.Open(Path("p").c_str(), false));
  XQWORD position = 99;
  EXPECT_TRUE(file.SetPosition(6));
  EXPECT_FALSE(file.SetPosition(7));
  EXPECT_TRUE(file.GetPosition(position));
  EXPECT_EQ(position, 6u);  // the refused position left it where it was

  EXPECT_TRUE(file.SetPosition(XFILE_SEEKEND));
  EXPECT_TRUE(file.Write(Bytes("gh"), 2));  // appends
  EXPECT_EQ(file.GetSize(), 8u);

  XBYTE buffer[16] = {};
  XDWORD size = sizeof(buffer);
  EXPECT_FALSE(file.Read(buffer, &size));  // right after a write, at the end
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(file.GetLastFault(), XFILEFAULT_NONE);  // the end of the file is no fault
  EXPECT_TRUE(file.Read(buffer, 0u));

  EXPECT_TRUE(file.SetPosition(2));
  EXPECT_TRUE(file.Read(buffer, 3u));
  EXPECT_EQ(std::memcmp(buffer, "cde", 3), 0);
  EXPECT_TRUE(file.Write(Bytes("X"), 1));  // a write after a read goes where the read stopped
  size = 8;
  EXPECT_FALSE(file.Read(buffer, &size));
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(std::memcmp(buffer, "gh", 2), 0);
  EXPECT_FALSE(file.Read(buffer, 1u));  // exact read past the end
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(Slurp(dir.File("p")), "abcdeXgh");

  EXPECT_FALSE(file.Read(buffer, 1u));  // closed: nothing works
  EXPECT_FALSE(file.SetPosition(0));
  EXPECT_FALSE(file.GetPosition(position));
  EXPECT_FALSE(file.Write(Bytes("a"), 1));
  EXPECT_FALSE(file.Flush());
  EXPECT_EQ(file.GetFileStructHandle(), nullptr);
}

TEST_F(XWindowsFile, SizesAndOffsetsBeyond32Bits) {
  ASSERT_TRUE(file.Create(Path("big").c_str()));
  const XQWORD big = (5ull << 30) + 7;  // sparse on the disk
  EXPECT_TRUE(file.SetSize(big));
  EXPECT_EQ(file.GetSize(), big);
  EXPECT_TRUE(file.SetPosition(XFILE_SEEKEND));
  XQWORD position = 0;
  EXPECT_TRUE(file.GetPosition(position));
  EXPECT_EQ(position, big);
  EXPECT_TRUE(file.Write(Bytes("z"), 1));
  EXPECT_EQ(file.GetSize(), big + 1);
  EXPECT_TRUE(file.SetSize(1));
  EXPECT_TRUE(file.Close());
}

TEST_F(XWindowsFile, WidePathsWithBackslashes) {
  ASSERT_TRUE(std::filesystem::create_directory(HostPath(dir.File("d\xC3\xA9"))));
  std::u16string path = Wide(dir.Path()) + u"\\d\u00e9\\\u20ac.txt";
  ASSERT_TRUE(file.Create(path.c_str()));
  EXPECT_TRUE(file.Write(Bytes("ok"), 2));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(Slurp(dir.File("d\xC3\xA9/\xE2\x82\xAC.txt")), "ok");
}

TEST_F(XWindowsFile, EraseFillsWithZerosFirstWhenAsked) {
  EXPECT_FALSE(file.Erase(Path("missing").c_str(), false));

  struct CASE {
    size_t size;
    int writes;  // 1024-byte blocks plus the rest
  } cases[] = {{0, 0}, {2500, 3}, {2048, 2}};
  for (const CASE& c : cases) {
    Spit(dir.File("e"), std::string(c.size, 'A'));
    // A second name for the same bytes shows what Erase wrote before removing the first.
    std::filesystem::create_hard_link(HostPath(dir.File("e")), HostPath(dir.File("seen")));
    EXPECT_TRUE(file.Erase(Path("e").c_str(), true)) << c.size;
    EXPECT_FALSE(Exists(dir.File("e")));
    EXPECT_EQ(Slurp(dir.File("seen")), std::string(c.size, '\0'));
    std::filesystem::remove(HostPath(dir.File("seen")));
  }

#if defined(NORVANE_W32_STANDIN)
  // A zero fill that fails keeps the file.
  Spit(dir.File("e"), std::string(3000, 'A'));
  w32::FailNext("_fwrite_nolock", ERROR_DISK_FULL, 1);
  EXPECT_FALSE(file.Erase(Path("e").c_str(), true));
  EXPECT_TRUE(Exists(dir.File("e")));
#endif

  Spit(dir.File("e"), "x");
  EXPECT_TRUE(file.Erase(Path("e").c_str()));
  EXPECT_FALSE(Exists(dir.File("e")));
}

TEST_F(XWindowsFile, RenameReplacesTheTarget) {
  Spit(dir.File("a"), "new");
  Spit(dir.File("b"), "old");
  EXPECT_TRUE(file.Rename(Path("a").c_str(), Path("b").c_str()));
  EXPECT_EQ(Slurp(dir.File("b")), "new");
  EXPECT_FALSE(Exists(dir.File("a")));
  EXPECT_FALSE(file.Rename(Path("a").c_str(), Path("b").c_str()));
}

TEST_F(XWindowsFile, CipherTransformsBothWays) {
  SHIFTCIPHER cipher;
  ASSERT_TRUE(file.Create(Path("c").c_str()));
  EXPECT_TRUE(file.Write(Bytes("abc"), 3, &cipher));
  cipher.fail = true;
  EXPECT_FALSE(file.Write(Bytes("zzz"), 3, &cipher));  // nothing written
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(Slurp(dir.File("c")), "bcd");

  ASSERT_TRUE(file.Open(Path("c").c_str()));
  XBYTE buffer[8] = {};
  EXPECT_FALSE(file.Read(buffer, 3u, &cipher));
  cipher.fail = false;
  EXPECT_TRUE(file.SetPosition(0));
  XDWORD size = 8;
  EXPECT_FALSE(file.Read(buffer, &size, &cipher));  // fewer than asked, still unciphered
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
  EXPECT_TRUE(file.Close());
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
TEST_F(XWindowsFile, PlatformFaultsAreReportedAsSuch) {
  Spit(dir.File("r"), std::string(100, 'r'));

  // Access refused: no creation and no truncation, and the reason is not "missing".
  w32::FailNext("_wfopen", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(file.Open(Path("r").c_str(), false));
  EXPECT_EQ(file.GetLastFault(), XFILEFAULT_OPEN);
  EXPECT_EQ(Slurp(dir.File("r")), std::string(100, 'r'));

  // A read error in the middle is not the end of the file.
  ASSERT_TRUE(file.Open(Path("r").c_str()));
  XBYTE buffer[64];
  XDWORD size = 10;
  w32::FailNext("_fread_nolock", ERROR_READ_FAULT, 1);
  EXPECT_TRUE(file.Read(buffer, &size));
  size = 10;
  EXPECT_FALSE(file.Read(buffer, &size));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(file.GetLastFault(), XFILEFAULT_READ);
  size = 64;
  EXPECT_TRUE(file.Read(buffer, &size));
  EXPECT_EQ(file.GetLastFault(), XFILEFAULT_NONE);
  EXPECT_TRUE(file.Close());

  // A full disk: the write fails and the size stays as measured.
  ASSERT_TRUE(file.Open(Path("r").c_str(), false));
  EXPECT_TRUE(file.SetPosition(XFILE_SEEKEND));
  w32::FailNext("_fwrite_nolock", ERROR_DISK_FULL);
  EXPECT_FALSE(file.Write(Bytes("more"), 4));
  EXPECT_EQ(file.GetLastFault(), XFILEFAULT_WRITE);
  EXPECT_EQ(file.GetSize(), 100u);
  // Buffered bytes that cannot be flushed at the close make the close fail.
  EXPECT_TRUE(file.Write(Bytes("more"), 4));
  w32::FailNext("_fclose_nolock", ERROR_DISK_FULL);
  EXPECT_FALSE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.GetLastFault(), XFILEFAULT_WRITE);
}
#endif

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
TEST_F(XWindowsFile, CloseFailsAfterALastWriteThatFailed) {
  // The failed write is the last one: the close reports it even though the flush succeeds.
  ASSERT_TRUE(file.Create(Path("w").c_str()));
  EXPECT_TRUE(file.Write(Bytes("good"), 4));
  w32::FailNext("_fwrite_nolock", ERROR_DISK_FULL);
  EXPECT_FALSE(file.Write(Bytes("lost"), 4));
  EXPECT_FALSE(file.Close());
  EXPECT_FALSE(file.IsOpen());

  // A later write that succeeds clears it, and a new open starts clean.
  ASSERT_TRUE(file.Open(Path("w").c_str(), false));
  w32::FailNext("_fwrite_nolock", ERROR_DISK_FULL);
  EXPECT_FALSE(file.Write(Bytes("lost"), 4));
  EXPECT_TRUE(file.Write(Bytes("kept"), 4));
  EXPECT_TRUE(file.Close());
  ASSERT_TRUE(file.Open(Path("w").c_str(), false));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(Slurp(dir.File("w")), "kept");
}
#endif

namespace {

// Writes the text `param` points to into `path` with the C library, as a saver would.
bool WriteText(const XPATH& path, void* param) {
  std::string host;
  for (XDWORD c = 0; c < path.GetSize(); c++) host.push_back(static_cast<char>(path.Get()[c]));
  const std::string* text = static_cast<const std::string*>(param);
  FILE* stream = std::fopen(host.c_str(), "wb");
  if (!stream) return false;
  bool written = std::fwrite(text->data(), 1, text->size(), stream) == text->size();
  return std::fclose(stream) == 0 && written;
}

bool Refuse(const XPATH&, void*) { return false; }

#if defined(NORVANE_W32_STANDIN)
unsigned Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}
#endif

using testsupport::FolderEntries;
using Names = std::vector<std::string>;

}  // namespace

#if defined(NORVANE_W32_STANDIN)  // the host's modes and links
TEST_F(XWindowsFile, ReplaceKeepsTheModeOfTheFileItReplaces) {
  const std::string text = "new content";
  for (unsigned mode : {0600u, 0640u, 0604u, 0755u}) {
    SCOPED_TRACE(mode);
    Spit(dir.File("f"), "old");
    ASSERT_EQ(chmod(dir.File("f").c_str(), mode), 0);
    EXPECT_TRUE(file.Replace(Path("f").c_str(), WriteText, const_cast<std::string*>(&text)));
    EXPECT_EQ(Slurp(dir.File("f")), text);
    EXPECT_EQ(Mode(dir.File("f")), mode);
    EXPECT_EQ(FolderEntries(dir.Path()), Names{"f"});
  }
  // A file that did not exist is made.
  EXPECT_TRUE(file.Replace(Path("g").c_str(), WriteText, const_cast<std::string*>(&text)));
  EXPECT_EQ(Slurp(dir.File("g")), text);
}
#endif

#if defined(NORVANE_W32_STANDIN)  // the host's modes and links
TEST_F(XWindowsFile, ReplaceThroughALinkKeepsTheLink) {
  std::filesystem::create_directory(dir.File("real"));
  Spit(dir.File("real/target"), "old");
  ASSERT_EQ(chmod(dir.File("real/target").c_str(), 0600), 0);
  ASSERT_EQ(symlink("real/target", dir.File("link").c_str()), 0);
  const std::string text = "through the link";
  EXPECT_TRUE(file.Replace(Path("link").c_str(), WriteText, const_cast<std::string*>(&text)));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link")));
  EXPECT_EQ(Slurp(dir.File("real/target")), text);
  EXPECT_EQ(Mode(dir.File("real/target")), 0600u);
  EXPECT_EQ(FolderEntries(dir.Path()), (Names{"link", "real"}));
  EXPECT_EQ(FolderEntries(dir.File("real")), Names{"target"});
}
#endif

TEST_F(XWindowsFile, AFailedReplaceLeavesTheOldFileAndNoFileAside) {
  const std::string text = "never seen";
  struct {
    const char* operation;  // null: the writer itself fails
    DWORD error;
    int skip;
    XFILEFAULT fault;
  } cases[] = {
      {nullptr, 0, 0, XFILEFAULT_WRITE},
      {"FlushFileBuffers", ERROR_WRITE_FAULT, 0, XFILEFAULT_WRITE},  // the data never reached the disk
      {"ReplaceFileW", ERROR_UNABLE_TO_MOVE_REPLACEMENT, 0, XFILEFAULT_WRITE},
      {"CreateFile2", ERROR_TOO_MANY_OPEN_FILES, 1, XFILEFAULT_OPEN},  // the file aside cannot be made
  };
  Spit(dir.File("f"), "old");
  for (auto& c : cases) {
    SCOPED_TRACE(c.operation ? c.operation : "writer");
#if defined(NORVANE_W32_STANDIN)
    w32::ClearFaults();
    if (c.operation) w32::FailNext(c.operation, c.error, c.skip);
#else
    if (c.operation) continue;  // the stand-in's fault seam only
#endif
    EXPECT_FALSE(file.Replace(Path("f").c_str(), c.operation ? WriteText : Refuse, const_cast<std::string*>(&text)));
    EXPECT_EQ(file.GetLastFault(), c.fault);
    EXPECT_EQ(Slurp(dir.File("f")), "old");
    EXPECT_EQ(FolderEntries(dir.Path()), Names{"f"});
  }
}

#if defined(NORVANE_W32_STANDIN)  // a small file system of its own
TEST_F(XWindowsFile, ReplaceOnAFullDiskLeavesTheOldFile) {
  // A small file system of its own, filled up.
  std::string mount = dir.File("small");
  std::filesystem::create_directory(mount);
  testsupport::SmallFileSystem small(mount, 64);
  if (!small.IsMounted()) GTEST_SKIP() << "no small file system can be mounted here (needs root)";
  Spit(mount + "/f", "old");
  small.Fill();
  const std::string text(16384, 'n');
  EXPECT_FALSE(file.Replace(Wide(mount + "/f").c_str(), WriteText, const_cast<std::string*>(&text)));
  EXPECT_EQ(Slurp(mount + "/f"), "old");
  EXPECT_EQ(FolderEntries(mount), (Names{"f", "filler"}));
}
#endif

#if defined(NORVANE_W32_STANDIN)  // another user, modes, host names and small file systems of the host
namespace {

struct REPLACEASOTHER {
  std::u16string path;
  bool inplace;
};

// In the child under another user: 1 when the replace succeeded, 0 when it failed.
int ReplaceAsOther(void* param) {
  REPLACEASOTHER* what = static_cast<REPLACEASOTHER*>(param);
  XWINDOWSFILE other;
  std::string text = "written by another user";
  return other.Replace(what->path.c_str(), WriteText, &text, what->inplace) ? 1 : 0;
}

}  // namespace

TEST_F(XWindowsFile, ReplaceRespectsTheRightsOfTheUser) {
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  Spit(dir.File("f"), "old");
  ASSERT_EQ(chmod(dir.File("f").c_str(), 0644), 0);  // not the other user's to write

  // A file the user may not write is not replaced, though the folder would take a new one.
  REPLACEASOTHER readonly{Path("f"), true};
  int result = testsupport::AsOtherUser(ReplaceAsOther, &readonly);
  if (result < 0) GTEST_SKIP() << "only root can run a part of the test as another user";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Slurp(dir.File("f")), "old");
  EXPECT_EQ(Mode(dir.File("f")), 0644u);
  EXPECT_EQ(FolderEntries(dir.Path()), Names{"f"});

  // A file the user may write in a folder the user may not: in place only when asked.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.File("f").c_str(), 0666), 0);
  REPLACEASOTHER swaponly{Path("f"), false};
  EXPECT_EQ(testsupport::AsOtherUser(ReplaceAsOther, &swaponly), 0);
  EXPECT_EQ(Slurp(dir.File("f")), "old");
  REPLACEASOTHER inplace{Path("f"), true};
  EXPECT_EQ(testsupport::AsOtherUser(ReplaceAsOther, &inplace), 1);
  EXPECT_EQ(Slurp(dir.File("f")), "written by another user");
  EXPECT_EQ(FolderEntries(dir.Path()), Names{"f"});
}

TEST_F(XWindowsFile, CloseFailsAfterAWriteWhoseFlushFoundTheDiskFull) {
  // On a real full disk a small write fits the stream's buffer and fails only when it is
  // flushed by Write's own size update; a resize after it, which flushes first, does not
  // make the file whole again.
  const struct {
    const char* what;
    bool resize;
  } cases[] = {{"write", false}, {"write then cut", true}};
  std::string mount = dir.File("small");
  std::filesystem::create_directory(mount);
  testsupport::SmallFileSystem small(mount, 64);
  if (!small.IsMounted()) GTEST_SKIP() << "no small file system can be mounted here (needs root)";
  small.Fill();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = mount + "/w";
    ASSERT_TRUE(file.Create(Wide(path).c_str()));
    EXPECT_FALSE(file.Write(Bytes("lost"), 4));
    if (c.resize) file.SetSize(0);
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Slurp(path), "");
    std::filesystem::remove(path);
  }
}

namespace {

// Writes like WriteText and notes the permission bits the file has while it is written.
struct WATCHEDWRITE {
  std::string text;
  unsigned modewhilewritten = 0;
};

bool WriteWatched(const XPATH& path, void* param) {
  WATCHEDWRITE* write = static_cast<WATCHEDWRITE*>(param);
  if (!WriteText(path, &write->text)) return false;
  std::string host;
  for (XDWORD c = 0; c < path.GetSize(); c++) host.push_back(static_cast<char>(path.Get()[c]));
  write->modewhilewritten = Mode(host);
  return true;
}

}  // namespace

TEST_F(XWindowsFile, ANewContentIsReadableOnlyByItsUserUntilItIsInPlace) {
  const mode_t mask = umask(022);
  const struct {
    const char* what;
    bool existing;
    unsigned mode;  // of the file replaced
    unsigned after;
  } cases[] = {
      {"private file replaced", true, 0600, 0600},
      {"shared file replaced", true, 0644, 0644},
      {"no file yet", false, 0, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.File("f"));
    if (c.existing) {
      Spit(dir.File("f"), "old");
      ASSERT_EQ(chmod(dir.File("f").c_str(), c.mode), 0);
    }
    WATCHEDWRITE write{"new content"};
    EXPECT_TRUE(file.Replace(Path("f").c_str(), WriteWatched, &write));
    EXPECT_EQ(write.modewhilewritten, 0600u);
    EXPECT_EQ(Slurp(dir.File("f")), "new content");
    EXPECT_EQ(Mode(dir.File("f")), c.after);
    EXPECT_EQ(FolderEntries(dir.Path()), Names{"f"});
  }
  umask(mask);
}

namespace {

// Writes like WriteText and keeps the name of the file it was given.
struct NAMEDWRITE {
  std::string text;
  std::u16string written;
};

bool WriteNamed(const XPATH& path, void* param) {
  NAMEDWRITE* write = static_cast<NAMEDWRITE*>(param);
  write->written.assign(path.Get(), path.GetSize());
  std::string host;
  std::u16string wide(path.Get(), path.GetSize());
  if (!w32::HostPath(wide.c_str(), &host)) return false;
  std::ofstream out(host, std::ios::binary);
  out << write->text;
  return static_cast<bool>(out.flush());
}

std::u16string Repeat(const std::u16string& unit, size_t times) {
  std::u16string out;
  for (size_t c = 0; c < times; c++) out += unit;
  return out;
}

}  // namespace

TEST_F(XWindowsFile, FilesWithTheLongestNamesAreReplaced) {
  // Names up to the host's 255 bytes, as a page save of an origin with a long name makes them.
  const struct {
    const char* what;
    std::u16string name;
  } cases[] = {
      {"234 bytes", Repeat(u"a", 230) + u".txt"},
      {"235 bytes", Repeat(u"b", 231) + u".txt"},
      {"255 bytes", Repeat(u"c", 251) + u".txt"},
      {"two-byte characters", Repeat(u"\u00e9", 125) + u".txt"},
      {"three-byte characters", Repeat(u"\u20ac", 83) + u".txt"},
      {"surrogate pairs", u"x" + Repeat(u"\U0001F600", 62) + u".txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string target = Path("") + c.name;
    std::string host;
    ASSERT_TRUE(w32::HostPath(target.c_str(), &host));
    ASSERT_LE(host.size() - dir.Path().size() - 1, 255u);
    for (bool existing : {false, true}) {
      NAMEDWRITE write{existing ? "second" : "first", {}};
      EXPECT_TRUE(file.Replace(target.c_str(), WriteNamed, &write)) << existing;
      EXPECT_EQ(Slurp(host), write.text);
      EXPECT_EQ(FolderEntries(dir.Path()).size(), 1u);
      // The file beside it: a start of the name cut between whole characters (a half surrogate
      // pair would be no host name), then the tail.
      std::string aside;
      ASSERT_TRUE(w32::HostPath(write.written.c_str(), &aside));
      const std::string name = aside.substr(dir.Path().size() + 1);
      EXPECT_LE(name.size(), 255u);
      EXPECT_EQ(write.written.compare(0, write.written.size() - 21, target, 0, write.written.size() - 21), 0);
      EXPECT_EQ(write.written.substr(write.written.size() - 4), u".tmp");
    }
    std::filesystem::remove(host);
  }
}

TEST_F(XWindowsFile, AFileInAFolderNamedInLatin1IsReplacedThroughALink) {
  // "caf\xE9" is no UTF-8: the file behind the link is found and replaced all the same.
  const std::string folder = dir.File("caf\xE9");
  std::filesystem::create_directory(folder);
  Spit(folder + "/target", "old");
  ASSERT_EQ(symlink((folder + "/target").c_str(), dir.File("link").c_str()), 0);
  NAMEDWRITE write{"new content", {}};
  EXPECT_TRUE(file.Replace(Path("link").c_str(), WriteNamed, &write));
  EXPECT_EQ(Slurp(folder + "/target"), write.text);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link")));
  EXPECT_EQ(FolderEntries(folder), Names{"target"});
  // And by the name that stands for the folder's bytes.
  NAMEDWRITE again{"again", {}};
  EXPECT_TRUE(file.Replace((Path("") + u"caf\xDCE9/target").c_str(), WriteNamed, &again));
  EXPECT_EQ(Slurp(folder + "/target"), again.text);
}
#endif

namespace {

bool WriteNothing(const XPATH&, void*) { return true; }

}  // namespace

TEST_F(XWindowsFile, AWriterThatLeavesItsFileEmptyHasNotSaved) {
  // As a writer that opened another file than the one made for it (a name spelled otherwise).
  Spit(dir.File("f"), "old");
  EXPECT_FALSE(file.Replace(Path("f").c_str(), WriteNothing, nullptr));
  EXPECT_EQ(file.GetLastFault(), XFILEFAULT_WRITE);
  EXPECT_EQ(Slurp(dir.File("f")), "old");
  EXPECT_EQ(FolderEntries(dir.Path()), Names{"f"});
}

TEST_F(XWindowsFile, StaleAsideFilesOfTheTargetGoUnlessASaveHoldsThem) {
  Spit(dir.File("f"), "old");
  const char* stale = "f.0123456789ABCDEF.tmp";  // left by a save that was killed
  const char* held = "f.FEDCBA9876543210.tmp";   // another save is writing it
  // Another save's, written and unlocked in the moment before its swap.
  const char* swapping = "f.00000000000000AA.tmp";
  for (const char* name : {stale, held, swapping, "f.notours.tmp", "g.0123456789ABCDEF.tmp", "f.0123456789ABCDEF.tmp.x"})
    Spit(dir.File(name), "aside");
  // Files a killed save left were written a while ago; so was the one being written now.
  const auto before = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* name : {stale, held}) std::filesystem::last_write_time(HostPath(dir.File(name)), before);
  const std::u16string heldpath = Path(held);
  HANDLE writer = CreateFile2(reinterpret_cast<LPCWSTR>(heldpath.c_str()), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  OVERLAPPED where = {};
  where.OffsetHigh = 0x40000000u;
  ASSERT_TRUE(LockFileEx(writer, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where));

  const std::string text = "new";
  EXPECT_TRUE(file.Replace(Path("f").c_str(), WriteText, const_cast<std::string*>(&text)));
  CloseHandle(writer);
  EXPECT_EQ(Slurp(dir.File("f")), "new");
  EXPECT_EQ(FolderEntries(dir.Path()), (Names{"f", "f.00000000000000AA.tmp", "f.0123456789ABCDEF.tmp.x", "f.FEDCBA9876543210.tmp",
                                               "f.notours.tmp", "g.0123456789ABCDEF.tmp"}));
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam, fork
TEST_F(XWindowsFile, EveryDocumentedSwapResultLeavesAContentInPlace) {
  struct FAULT {
    const char* operation;
    DWORD error;
  };
  struct {
    std::vector<FAULT> faults;
    bool saved;
    Names contents;  // of the folder's files, sorted: what a failed save keeps
  } cases[] = {
      {{{"ReplaceFileW", ERROR_UNABLE_TO_REMOVE_REPLACED}}, false, {"old"}},
      {{{"ReplaceFileW", ERROR_UNABLE_TO_MOVE_REPLACEMENT}}, false, {"old"}},
      {{{"ReplaceFileW", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2}}, false, {"old"}},  // moved back from the backup
      // Neither can be moved back: both contents stay, each under a name of its own.
      {{{"ReplaceFileW", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2}, {"MoveFileExW", ERROR_ACCESS_DENIED}}, false, {"new", "old"}},
      // A scanner holding a file for a moment is waited out, within a bound.
      {{{"ReplaceFileW", ERROR_SHARING_VIOLATION}, {"ReplaceFileW", ERROR_SHARING_VIOLATION}}, true, {"new"}},
      {std::vector<FAULT>(5, FAULT{"ReplaceFileW", ERROR_SHARING_VIOLATION}), false, {"old"}},
  };
  const std::string text = "new";
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.faults[0].error << " x" << c.faults.size());
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directory(dir.Path());
    Spit(dir.File("f"), "old");
    w32::ClearFaults();
    for (auto& f : c.faults) w32::FailNext(f.operation, f.error);
    EXPECT_EQ(file.Replace(Path("f").c_str(), WriteText, const_cast<std::string*>(&text)), c.saved);
    w32::ClearFaults();
    Names contents;
    for (const std::string& name : FolderEntries(dir.Path())) contents.push_back(Slurp(dir.File(name)));
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, c.contents);
    if (c.contents.size() == 1) {
      EXPECT_EQ(FolderEntries(dir.Path()), Names{"f"});
    }
  }
}

TEST_F(XWindowsFile, TwoProcessesSavingOneFileNeverFail) {
  const int SAVES = 1500;
  Spit(dir.File("f"), "old");
  pid_t children[2];
  for (int c = 0; c < 2; c++) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      XWINDOWSFILE saver;
      const std::string text(4096, c ? 'b' : 'a');
      int failed = 0;
      for (int s = 0; s < SAVES; s++)
        if (!saver.Replace(Path("f").c_str(), WriteText, const_cast<std::string*>(&text))) failed++;
      _exit(failed > 250 ? 250 : failed);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves failed";
  }
  const std::string content = Slurp(dir.File("f"));
  ASSERT_EQ(content.size(), 4096u);
  EXPECT_TRUE(content == std::string(4096, 'a') || content == std::string(4096, 'b'));
  EXPECT_EQ(FolderEntries(dir.Path()), Names{"f"});
}
#endif
