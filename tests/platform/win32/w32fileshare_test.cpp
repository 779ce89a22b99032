// Contract of the file calls as Windows has them: share modes, locks, and what a failed move or swap leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "w32testplatform.h"

namespace {

typedef testsupport::W32TEXTSTRING WTEXT;
using testsupport::Slurp;
using testsupport::Spit;
using testsupport::W32Wide;

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

const DWORD ALLSHARE = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// A handle closed at the end of the test.
struct OPENED {
  OPENED(const std::string& path, DWORD access, DWORD share)
      : handle(CreateFile2(W32Wide(path).c_str(), access, share, OPEN_EXISTING, nullptr)), error(GetLastError()) {}
  ~OPENED() { Close(); }
  void Close() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
  bool Ok() const { return handle != INVALID_HANDLE_VALUE; }
  HANDLE handle;
  DWORD error;
};

class W32FileShare : public testing::Test {
 protected:
  std::string File(const char* name) { return dir.File(name); }
  testsupport::TempDir dir;
};

}  // namespace

TEST_F(W32FileShare, ASecondOpenIsRefusedWhatTheFirstDoesNotShare) {
  struct {
    DWORD access1, share1, access2, share2;
    bool allowed;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, ALLSHARE, false},                    // writing not shared
      {GENERIC_WRITE, ALLSHARE, GENERIC_READ, FILE_SHARE_READ, false},                    // the second shares no writer
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, DELETE, ALLSHARE, false},        // deleting not shared
      {GENERIC_READ | GENERIC_WRITE, ALLSHARE, GENERIC_READ | GENERIC_WRITE, ALLSHARE, true},
      {DELETE, ALLSHARE, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},        // the second shares no deleter
  };
  Spit(File("f"), "content");
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2);
    OPENED first(File("f"), c.access1, c.share1);
    ASSERT_TRUE(first.Ok()) << first.error;
    OPENED second(File("f"), c.access2, c.share2);
    EXPECT_EQ(second.Ok(), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(second.error, ERROR_SHARING_VIOLATION);
    }
  }
  // With every handle closed, any open goes through again.
  OPENED alone(File("f"), GENERIC_READ | GENERIC_WRITE, 0);
  EXPECT_TRUE(alone.Ok());
}

TEST_F(W32FileShare, AnOpenFileIsDeletedAndMovedOnlyAsItsHandlesShare) {
  Spit(File("f"), "old");
  Spit(File("g"), "new");
  {
    OPENED held(File("f"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(held.Ok());
    EXPECT_FALSE(DeleteFileW(W32Wide(File("f")).c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // A file to move that is held without delete sharing stays.
    EXPECT_FALSE(MoveFileExW(W32Wide(File("f")).c_str(), W32Wide(File("h")).c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  {
    // Nothing is moved over an open file, whatever its handle shares.
    OPENED held(File("f"), GENERIC_READ, ALLSHARE);
    ASSERT_TRUE(held.Ok());
    EXPECT_FALSE(MoveFileExW(W32Wide(File("g")).c_str(), W32Wide(File("f")).c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(Slurp(File("f")), "old");
  EXPECT_EQ(Slurp(File("g")), "new");
  {
    // A handle that shares deleting lets the file go (Windows removes it at the last close).
    OPENED held(File("f"), GENERIC_READ, ALLSHARE);
    ASSERT_TRUE(held.Ok());
    EXPECT_TRUE(DeleteFileW(W32Wide(File("f")).c_str()));
  }
  EXPECT_FALSE(Exists(File("f")));
}

TEST_F(W32FileShare, ReplaceFileAnswersAsDocumented) {
  const WTEXT replaced = W32Wide(File("f"));
  const WTEXT replacement = W32Wide(File("g"));
  const WTEXT backup = W32Wide(File("b"));
  Spit(File("f"), "old");
  Spit(File("g"), "new");
  // Either file held without delete sharing: a sharing violation, both left.
  for (const char* name : {"f", "g"}) {
    SCOPED_TRACE(name);
    OPENED held(File(name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(held.Ok());
    EXPECT_FALSE(ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Slurp(File("f")), "old");
    EXPECT_EQ(Slurp(File("g")), "new");
  }
  // A missing replacement is a missing file, not a failed move.
  EXPECT_FALSE(ReplaceFileW(replaced.c_str(), W32Wide(File("none")).c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Slurp(File("f")), "old");
  // With a backup name: the old content there, the new one in place, the replacement's name gone.
  EXPECT_TRUE(ReplaceFileW(replaced.c_str(), replacement.c_str(), backup.c_str(), 0, nullptr, nullptr)) << GetLastError();
  EXPECT_EQ(Slurp(File("f")), "new");
  EXPECT_EQ(Slurp(File("b")), "old");
  EXPECT_FALSE(Exists(File("g")));
  // A replacement held open is not swapped in, whatever its handle shares.
  Spit(File("g"), "newer");
  for (DWORD access : {static_cast<DWORD>(GENERIC_WRITE), static_cast<DWORD>(GENERIC_READ)}) {
    OPENED held(File("g"), access, ALLSHARE);
    ASSERT_TRUE(held.Ok());
    EXPECT_FALSE(ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  EXPECT_EQ(Slurp(File("f")), "new");
  EXPECT_TRUE(ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr, 0, nullptr, nullptr)) << GetLastError();
  EXPECT_EQ(Slurp(File("f")), "newer");
}

TEST_F(W32FileShare, AnExclusiveLockPastTheEndHoldsBetweenHandles) {
  Spit(File("f"), "content");
  OPENED first(File("f"), GENERIC_WRITE, ALLSHARE);
  OPENED second(File("f"), GENERIC_WRITE, ALLSHARE);
  ASSERT_TRUE(first.Ok());
  ASSERT_TRUE(second.Ok());
  OVERLAPPED where = {};
  where.OffsetHigh = 0x40000000u;
  EXPECT_TRUE(LockFileEx(first.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where));
  EXPECT_FALSE(LockFileEx(second.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  first.Close();  // the lock goes with its handle
  EXPECT_TRUE(LockFileEx(second.handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where));
  EXPECT_TRUE(UnlockFileEx(second.handle, 0, 1, 0, &where));
}

#if defined(NORVANE_W32_STANDIN)  // the host lets a file's name go while it is open
TEST_F(W32FileShare, AFileWhoseNameIsGoneHasNoFinalPath) {
  Spit(File("f"), "old");
  Spit(File("g"), "new");
  OPENED held(File("f"), GENERIC_READ, ALLSHARE);
  ASSERT_TRUE(held.Ok());
  WCHAR name[4096];
  ASSERT_GT(GetFinalPathNameByHandleW(held.handle, name, 4096, 0), 0u);
  // Another process swaps its file in: this handle's file has no name any more.
  std::filesystem::rename(File("g"), File("f"));
  EXPECT_EQ(GetFinalPathNameByHandleW(held.handle, name, 4096, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A name that really ends in the host's mark is the file's own.
  Spit(File("x (deleted)"), "kept");
  OPENED marked(File("x (deleted)"), GENERIC_READ, ALLSHARE);
  ASSERT_TRUE(marked.Ok());
  DWORD size = GetFinalPathNameByHandleW(marked.handle, name, 4096, 0);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(WTEXT(name, size), W32Wide(File("x (deleted)")));
}

TEST_F(W32FileShare, AnInjectedSwapFailureLeavesTheFilesAsMicrosoftDescribes) {
  struct {
    DWORD error;
    bool withbackup;
    const char* replaced;  // content under the replaced name afterwards, null: no file
    const char* atbackup;
  } cases[] = {
      {ERROR_UNABLE_TO_REMOVE_REPLACED, true, "old", nullptr},
      {ERROR_UNABLE_TO_MOVE_REPLACEMENT, true, "old", nullptr},
      {ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, nullptr, nullptr},
      {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, nullptr, "old"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.error << (c.withbackup ? " with backup" : ""));
    std::filesystem::remove(File("b"));
    Spit(File("f"), "old");
    Spit(File("g"), "new");
    w32::FailNext("ReplaceFileW", c.error);
    EXPECT_FALSE(ReplaceFileW(W32Wide(File("f")).c_str(), W32Wide(File("g")).c_str(), c.withbackup ? W32Wide(File("b")).c_str() : nullptr, 0,
                              nullptr, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(Exists(File("f")), c.replaced != nullptr);
    if (c.replaced) {
      EXPECT_EQ(Slurp(File("f")), c.replaced);
    }
    EXPECT_EQ(Exists(File("b")), c.atbackup != nullptr);
    if (c.atbackup) {
      EXPECT_EQ(Slurp(File("b")), c.atbackup);
    }
    EXPECT_EQ(Slurp(File("g")), "new");  // the replacement keeps its name in every case
  }
  w32::ClearFaults();
}
#endif
