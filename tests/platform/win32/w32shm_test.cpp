// Contract of the stand-in's file mappings: named blocks shared between processes, their lifetime, views and descriptors.
#include "w32shm.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testsupport.h"
#include "w32testseams.h"
#include "w32kernel.h"

namespace {

/// A mapping name no other test program uses at the same time.
std::u16string UniqueName(const char* what) {
  std::string name = std::string("NorvaneTest.") + std::to_string(getpid()) + "." + what;
  return std::u16string(name.begin(), name.end());
}

bool HostObjectExists(const std::u16string& name) {
  struct stat info;
  return stat(("/dev/shm" + w32::SharedMemoryHostName(name.c_str())).c_str(), &info) == 0;
}

bool HostFileExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

mode_t HostMode(const std::u16string& name) {
  struct stat info;
  if (stat(("/dev/shm" + w32::SharedMemoryHostName(name.c_str())).c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

/// Runs `body` in a child process; its result is the child's exit code.
template <class F>
int InChild(F body) {
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class W32Shm : public ::testing::Test {
 protected:
  void SetUp() override { w32::ClearFaults(); }
  void TearDown() override { w32::ClearFaults(); }
};

}  // namespace

TEST_F(W32Shm, ASecondCreateOpensTheFirstAndKeepsItsSize) {
  const std::u16string name = UniqueName("second");
  HANDLE first = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 5000, name.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

  char* a = static_cast<char*>(MapViewOfFile(first, FILE_MAP_WRITE, 0, 0, 0));
  char* b = static_cast<char*>(MapViewOfFile(second, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::strcpy(a, "shared");
  EXPECT_STREQ(b, "shared");
  EXPECT_EQ(MapViewOfFile(second, FILE_MAP_READ, 0, 0, 101), nullptr);  // the first size holds
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(MapViewOfFile(second, FILE_MAP_READ, 0, 4096, 1), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);

  EXPECT_TRUE(UnmapViewOfFile(a));
  EXPECT_FALSE(UnmapViewOfFile(a));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_TRUE(UnmapViewOfFile(b));
  CloseHandle(first);
  CloseHandle(second);
}

TEST_F(W32Shm, TheNameGoesWithTheLastHandleOrView) {
  const std::u16string name = UniqueName("lifetime");
  HANDLE created = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
  ASSERT_NE(created, nullptr);
  HANDLE opened = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str());
  ASSERT_NE(opened, nullptr);
  char* view = static_cast<char*>(MapViewOfFile(created, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);

  ASSERT_TRUE(CloseHandle(created));
  EXPECT_TRUE(HostObjectExists(name)) << "another handle still holds it";
  ASSERT_TRUE(CloseHandle(opened));
  EXPECT_TRUE(HostObjectExists(name)) << "a view still holds it";

  // The view keeps the block under its name: an open finds it with what the view wrote.
  std::strcpy(view, "still mapped");
  HANDLE again = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
  ASSERT_NE(again, nullptr);
  char* seen = static_cast<char*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(seen, nullptr);
  EXPECT_STREQ(seen, "still mapped");
  ASSERT_TRUE(CloseHandle(again));
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(HostObjectExists(name)) << "the second view still holds it";
  EXPECT_TRUE(UnmapViewOfFile(seen));
  EXPECT_FALSE(HostObjectExists(name));
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(W32Shm, ProcessesShareTheBytesAndTheLastOneRemovesTheName) {
  const std::u16string name = UniqueName("processes");
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_NE(mapping, nullptr);
  char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);

  int code = InChild([&] {
    HANDLE other = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str());
    if (!other) return 1;
    char* theirs = static_cast<char*>(MapViewOfFile(other, FILE_MAP_WRITE, 0, 0, 0));
    if (!theirs) return 2;
    std::strcpy(theirs, "from the child");
    UnmapViewOfFile(theirs);
    return CloseHandle(other) ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(view, "from the child");
  EXPECT_TRUE(HostObjectExists(name)) << "the child's close left the parent's handle";
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  EXPECT_FALSE(HostObjectExists(name));
}

TEST_F(W32Shm, ABlockWhoseHoldersAllDiedNoLongerExists) {
  const std::u16string name = UniqueName("orphan");
  int code = InChild([&] {
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
    return mapping ? 0 : 1;  // ends without closing
  });
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(HostObjectExists(name));
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(HostObjectExists(name)) << "the open cleared the orphan";

  ASSERT_EQ(InChild([&] {
              return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str()) ? 0 : 1;
            }),
            0);
  HANDLE fresh = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 128, name.c_str());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "a create over an orphan makes a new block";
  void* view = MapViewOfFile(fresh, FILE_MAP_READ, 0, 0, 128);
  EXPECT_NE(view, nullptr);
  CloseHandle(fresh);
  if (view) UnmapViewOfFile(view);
  EXPECT_FALSE(HostObjectExists(name));
}

TEST_F(W32Shm, DescriptorsGiveTheHostMode) {
  const struct {
    const char16_t* sddl;
    mode_t mode;
  } cases[] = {
      {u"D:(D;OICI;GA;;;BG)(D;OICI;GA;;;AN)(A;OICI;GRGWGX;;;AU)(A;OICI;GA;;;BA)", 0666},
      {u"D:(A;;GR;;;WD)", 0644},
      {u"D:(A;;GA;;;BU)(D;;GW;;;BU)", 0644},
      {u"O:BAG:SYD:P(A;;GA;;;SY)(A;;GA;;;BA)", 0600},
      {u"D:(A;;0x80000000;;;AU)", 0644},
  };
  int index = 0;
  for (const auto& c : cases) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    // A name shared between users takes the descriptor's rights; a name of the user's own,
    // which no other user can open by name, is the user's alone whatever it grants.
    const std::u16string name = u"Global\\" + UniqueName(("mode" + std::to_string(index)).c_str());
    const std::u16string own = UniqueName(("ownmode" + std::to_string(index++)).c_str());
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 16, name.c_str());
    HANDLE ownmapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 16, own.c_str());
    EXPECT_EQ(LocalFree(descriptor), nullptr);
    ASSERT_NE(mapping, nullptr);
    ASSERT_NE(ownmapping, nullptr);
    EXPECT_EQ(HostMode(name), c.mode) << index;
    EXPECT_EQ(HostMode(own), 0600u) << index;
    CloseHandle(mapping);
    CloseHandle(ownmapping);
  }
  const std::u16string name = UniqueName("private");
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name.c_str());
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(HostMode(name), 0600u);
  CloseHandle(mapping);

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  for (const char16_t* bad : {u"", u"D:(A;;GA;;WD)", u"D:(A;;ZZ;;;WD)", u"X:(A;;GA;;;WD)", u"D:(A;;GA;;;WD"}) {
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(bad, SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
  }
  EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;GA;;;QQ)", SDDL_REVISION_1, &descriptor, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
  EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;GA;;;WD)", 2, &descriptor, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
}

TEST_F(W32Shm, NamesFollowTheSessionNamespaces) {
  const std::u16string name = UniqueName("space");
  EXPECT_EQ(w32::SharedMemoryHostName(name.c_str()), w32::SharedMemoryHostName((u"Local\\" + name).c_str()));
  EXPECT_EQ(w32::SharedMemoryHostName(u"Global\\a b"), "/norvane-shm.global.a%0020b");
  EXPECT_EQ(w32::SharedMemoryHostName(u"x/y"), "/norvane-shm." + std::to_string(geteuid()) + ".x%002Fy");
  EXPECT_EQ(w32::SharedMemoryHostName(u"Local\\a\\b"), "");
  EXPECT_EQ(GetLastError(), ERROR_BAD_PATHNAME);
  EXPECT_EQ(w32::SharedMemoryHostName(std::u16string(300, u'n').c_str()), "");
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);

  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, (u"Local\\" + name).c_str());
  ASSERT_NE(mapping, nullptr);
  HANDLE same = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
  EXPECT_NE(same, nullptr);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, (u"Global\\" + name).c_str()), nullptr);
  // Opened for reading: no view for writing.
  EXPECT_EQ(MapViewOfFile(same, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  void* copy = MapViewOfFile(same, FILE_MAP_COPY, 0, 0, 0);  // a private copy may be written
  ASSERT_NE(copy, nullptr);
  static_cast<char*>(copy)[0] = 'c';
  UnmapViewOfFile(copy);
  CloseHandle(same);
  CloseHandle(mapping);
}

TEST_F(W32Shm, UnnamedMappingsAndRefusedRequests) {
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 70000, nullptr);
  ASSERT_NE(mapping, nullptr);
  char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 65536, 0));  // the rest after 64 KiB
  ASSERT_NE(view, nullptr);
  view[70000 - 65536 - 1] = 'e';
  UnmapViewOfFile(view);
  CloseHandle(mapping);

  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CreateFileMappingW(reinterpret_cast<HANDLE>(0x100), nullptr, PAGE_READWRITE, 0, 16, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(MapViewOfFile(reinterpret_cast<HANDLE>(0x12345), FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  int local = 0;
  EXPECT_FALSE(UnmapViewOfFile(&local));

  w32::FailNext("CreateFileMappingW", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

namespace {

const unsigned kOtherUser = 65534;

/// A child process under another user that runs `body` with a pipe to it and one from it;
/// -1 from Start when this process cannot switch users (it does not run as root).
class OTHERUSER {
 public:
  template <class F>
  bool Start(F body) {
    if (geteuid() != 0 || pipe(toparent) != 0 || pipe(tochild) != 0) return false;
    child = fork();
    if (child < 0) return false;
    if (child == 0) {
      close(toparent[0]);
      close(tochild[1]);
      if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(255);
      _exit(body(toparent[1], tochild[0]));
    }
    close(toparent[1]);
    close(tochild[0]);
    return true;
  }
  /// Waits for the child's one-byte signal; false when it ended without one.
  bool WaitForSignal() {
    char c;
    return read(toparent[0], &c, 1) == 1;
  }
  /// Lets the child end and gives its exit code.
  int Finish() {
    char c = 'x';
    signal(SIGPIPE, SIG_IGN);  // a child that gave up waiting has closed its end
    (void)!write(tochild[1], &c, 1);
    close(tochild[1]);
    close(toparent[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

 private:
  int toparent[2] = {-1, -1};
  int tochild[2] = {-1, -1};
  pid_t child = -1;
};

void Signal(int fd) {
  char c = 's';
  (void)!write(fd, &c, 1);
}

// Waits for the parent's word, at most 30 s: 0 when it came, 1 when the parent never got there.
int AwaitParent(int fd) {
  struct pollfd wait = {fd, POLLIN, 0};
  return poll(&wait, 1, 30000) == 1 ? 0 : 1;
}

}  // namespace

TEST_F(W32Shm, AnotherUserHoldingTheSharedFolderStallsNoNameOfThisUser) {
  OTHERUSER other;
  bool started = other.Start([](int out, int in) {
    int folder = open("/dev/shm", O_RDONLY | O_DIRECTORY);
    if (folder < 0 || flock(folder, LOCK_EX) != 0) return 2;
    Signal(out);
    return AwaitParent(in);  // holds the folder until the parent is through
  });
  if (!started) GTEST_SKIP() << "only root can run a part of the test as another user";
  ASSERT_TRUE(other.WaitForSignal());
  const std::u16string name = UniqueName("stall");
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
  EXPECT_NE(mapping, nullptr);
  HANDLE opened = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
  EXPECT_NE(opened, nullptr);
  EXPECT_EQ(other.Finish(), 0) << "the create waited for the other user's lock";
  CloseHandle(opened);
  CloseHandle(mapping);
  EXPECT_FALSE(HostObjectExists(name));
}

TEST_F(W32Shm, ABlockAnotherUserPlantedUnderThisUsersNameIsRefused) {
  const std::u16string name = UniqueName("planted");
  const std::string host = w32::SharedMemoryHostName(name.c_str());
  OTHERUSER other;
  bool started = other.Start([&host](int out, int in) {
    int fd = shm_open(host.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0 || fchmod(fd, 0666) != 0 || ftruncate(fd, 4096) != 0) return 2;
    Signal(out);
    return AwaitParent(in);
  });
  if (!started) GTEST_SKIP() << "only root can run a part of the test as another user";
  ASSERT_TRUE(other.WaitForSignal());
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(HostObjectExists(name));  // neither taken nor removed
  EXPECT_EQ(other.Finish(), 0);
  shm_unlink(host.c_str());
}

TEST_F(W32Shm, AGlobalBlockOfAnotherUserIsShared) {
  const std::u16string name = u"Global\\" + UniqueName("global");
  OTHERUSER other;
  bool started = other.Start([&name](int out, int in) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr))
      return 2;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, 64, name.c_str());
    if (!mapping) return 3;
    Signal(out);
    int result = AwaitParent(in);
    CloseHandle(mapping);
    return result;
  });
  if (!started) GTEST_SKIP() << "only root can run a part of the test as another user";
  ASSERT_TRUE(other.WaitForSignal());
  HANDLE opened = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str());
  EXPECT_NE(opened, nullptr);
  if (opened) CloseHandle(opened);
  EXPECT_EQ(other.Finish(), 0);
}

// Microsoft documents that a named mapping lives while a handle or a mapped view holds it;
// Wine agrees: once the last handle of a mapping that never had a view is closed, the name is
// free and the next create makes a new block.
TEST_F(W32Shm, ClosingTheOnlyHandleOfAMappingWithoutViewsFreesTheName) {
  const std::u16string name = UniqueName("noview");
  HANDLE first = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
  ASSERT_TRUE(CloseHandle(first));
  EXPECT_FALSE(HostObjectExists(name));
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE second = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 128, name.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "the name was still taken";
  ASSERT_TRUE(CloseHandle(second));
  EXPECT_FALSE(HostObjectExists(name));
}

namespace {

// Under another user: creates a block under one of that user's names and checks where its
// names took turns. 0 when the create worked and the lock sits in a folder of the user's own
// that nobody else may write, 1 when the create failed, 2 when the lock is elsewhere.
int CreateOwnBlock(void*) {
  const uid_t uid = geteuid();
  std::u16string name = UniqueName("otheruser");
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
  if (!mapping) return 1;
  CloseHandle(mapping);
  // The folder the lock must be in: the user's runtime folder when the system keeps one.
  std::string folder = "/run/user/" + std::to_string(uid);
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid) folder = "/tmp/norvane-" + std::to_string(uid);
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 022)) return 2;
  if (lstat((folder + "/norvane-shm.lock").c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != uid ||
      (info.st_mode & 0777) != 0600)
    return 2;
  return 0;
}

}  // namespace

TEST_F(W32Shm, ALockFileAnotherUserPlantsInTheSharedFolderBlocksNoName) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run a part of the test as another user";
  // Root stands for the other user here: a lock file of the victim's name in /dev/shm, where
  // anybody may make files, taken by somebody else.
  const std::string planted = "/dev/shm/norvane-shm." + std::to_string(testsupport::kOtherUser) + ".lock";
  const bool made = !HostFileExists(planted);
  if (made) {
    int fd = open(planted.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  EXPECT_EQ(testsupport::AsOtherUser(CreateOwnBlock, nullptr), 0);
  if (made) unlink(planted.c_str());
}

TEST_F(W32Shm, TheNormalEndOfTheLastHolderLetsTheNameGo) {
  // As on Windows, whose process end closes every handle and view: a handle and a view left
  // open by a process that returns from main or calls exit take the name with them, unless
  // another process still holds the block.
  const struct {
    const char* what;
    bool heldhere;
  } cases[] = {{"the child was the last holder", false}, {"this process holds it too", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string name = UniqueName(c.heldhere ? "endheld" : "endlast");
    HANDLE here = nullptr;
    if (c.heldhere) {
      here = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
      ASSERT_NE(here, nullptr);
    }
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
      std::exit(mapping && MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(HostObjectExists(name), c.heldhere);
    if (here) CloseHandle(here);
    EXPECT_FALSE(HostObjectExists(name));
  }
}

namespace {

/// Runs `body` in a child process and gives its exit code, or -1 when the child did not end
/// within `seconds` (it is then killed): a deadlock fails the test instead of hanging it.
template <class F>
int InChildWithin(int seconds, F body) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) _exit(body());
  if (child < 0) return -1;
  int status = 0;
  const bool ended = testsupport::WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, seconds * 1000);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// One round on a name: create the block, open it again, see the bytes through both, close.
bool CreateOpenAndClose(const std::u16string& name, int round) {
  HANDLE created = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
  if (!created) return false;
  HANDLE opened = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str());
  char* a = static_cast<char*>(MapViewOfFile(created, FILE_MAP_WRITE, 0, 0, 0));
  char* b = opened ? static_cast<char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0)) : nullptr;
  bool ok = a && b;
  if (ok) {
    a[0] = static_cast<char>(round);
    ok = b[0] == static_cast<char>(round);
  }
  if (a) UnmapViewOfFile(a);
  if (b) UnmapViewOfFile(b);
  if (opened) CloseHandle(opened);
  CloseHandle(created);
  return ok;
}

}  // namespace

// Creating and opening a block takes the namespace lock and then the registry of named
// blocks; closing one must take them in the same order, or two threads of one process wait
// for each other for good. The work runs in a child so that a deadlock fails within the bound.
TEST_F(W32Shm, BlocksMadeAndClosedOnSeveralThreadsAtOnceDoNotDeadlock) {
  const int rounds = 300;
  const int result = InChildWithin(60, [&] {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; t++) {
      threads.emplace_back([&, t] {
        const std::u16string name = UniqueName(("threads" + std::to_string(t)).c_str());
        for (int round = 0; round < rounds; round++)
          if (!CreateOpenAndClose(name, round)) failures++;
      });
    }
    for (std::thread& thread : threads) thread.join();
    return failures.load() == 0 ? 0 : 1;
  });
  EXPECT_EQ(result, 0) << (result < 0 ? "the threads did not end: a deadlock" : "a round failed");

  // The normal end of a process lets its names go under the same locks, while another of its
  // threads still creates blocks: the end must not wait for good either.
  const std::u16string kept = UniqueName("endwhilecreating");
  const std::u16string busyname = UniqueName("endbusy");
  const int ended = InChildWithin(60, [&] {
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, kept.c_str());
    if (!mapping || !MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) return 1;
    std::atomic<int> done{0};
    std::thread busy([&] {
      for (;;) {
        CreateOpenAndClose(busyname, 0);
        done++;
      }
    });
    busy.detach();
    while (done.load() < 20) std::this_thread::yield();
    std::exit(0);  // runs the end-of-process release while the thread goes on
  });
  EXPECT_EQ(ended, 0) << (ended < 0 ? "the process end did not finish: a deadlock" : "the block was not made");
  EXPECT_FALSE(HostObjectExists(kept));
  // The busy thread may have made its block again after the end let the names go; with every
  // holder gone, an open removes what is left of it.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, busyname.c_str()), nullptr);
  EXPECT_FALSE(HostObjectExists(busyname));
}
