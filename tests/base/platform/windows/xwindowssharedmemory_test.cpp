// XWINDOWSSHAREDMEMORY on the stand-in's mappings: a block created here and opened here or in another process.
#include "xwindowssharedmemory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xfactory.h"
#include "xwindowsfactory.h"
#include "xwindowsplatform.h"
#include "w32testseams.h"

namespace {

std::u16string UniqueName(const char* what) {
  std::string name = std::string("NorvaneBlock.") + std::to_string(getpid()) + "." + what;
  return std::u16string(name.begin(), name.end());
}

std::string HostPath(const std::u16string& name) { return "/dev/shm" + w32::SharedMemoryHostName(name.c_str()); }

}  // namespace

TEST(XWindowsSharedMemory, AnOpenSeesTheCreatedSizeAndBytes) {
  const std::u16string name = UniqueName("open");
  XWINDOWSSHAREDMEMORY creator;
  XBYTE* data = creator.Create(name.c_str(), 300, false);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(creator.IsCreated());
  EXPECT_EQ(creator.GetTotalSize(), 304u);
  EXPECT_EQ(std::u16string(creator.GetName()->Get()), name);
  std::memcpy(data, "block", 6);

  XWINDOWSSHAREDMEMORY opener;
  XDWORD size = 0;
  XBYTE* seen = opener.Open(name.c_str(), size);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(size, 300u);
  EXPECT_FALSE(opener.IsCreated());
  EXPECT_STREQ(reinterpret_cast<char*>(seen), "block");
  XDWORD header = 0;
  std::memcpy(&header, seen - 4, 4);
  EXPECT_EQ(header, 304u);  // total size, in the machine's byte order
  seen[299] = 0x5A;
  EXPECT_EQ(data[299], 0x5A);

  EXPECT_TRUE(opener.Close());
  EXPECT_EQ(opener.GetPointer(), nullptr);
  EXPECT_FALSE(opener.Close());
  EXPECT_TRUE(creator.Close());
  EXPECT_EQ(data[299], 0x5A) << "the creator's view lives on after Close";
  // The view keeps the block and its name, as on Windows: it can still be opened.
  struct stat info;
  EXPECT_EQ(stat(HostPath(name).c_str(), &info), 0) << "the creator's view still holds the name";
  XWINDOWSSHAREDMEMORY later;
  ASSERT_NE(later.Open(name.c_str(), size), nullptr);
  EXPECT_EQ(size, 300u);
  EXPECT_TRUE(later.Close());
  // Once the last view goes too, so does the name.
  EXPECT_TRUE(UnmapViewOfFile(data - 4));
  EXPECT_NE(stat(HostPath(name).c_str(), &info), 0) << "no handle and no view left: the name is gone";
}

TEST(XWindowsSharedMemory, AnotherProcessOpensAndWrites) {
  const std::u16string name = UniqueName("process");
  XWINDOWSSHAREDMEMORY creator;
  XBYTE* data = creator.Create(name.c_str(), 1000, false);
  ASSERT_NE(data, nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    XWINDOWSSHAREDMEMORY opener;
    XDWORD size = 0;
    XBYTE* theirs = opener.Open(name.c_str(), size);
    if (!theirs || size != 1000) _exit(1);
    std::memcpy(theirs + 990, "child", 6);
    _exit(opener.Close() ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(data + 990), "child");
  EXPECT_TRUE(creator.Close());
  EXPECT_TRUE(UnmapViewOfFile(data - 4));  // the creator's view, which keeps the block
}

TEST(XWindowsSharedMemory, RefusalsLeaveNothingBehind) {
  XWINDOWSSHAREDMEMORY memory;
  XDWORD size = 9;
  EXPECT_EQ(memory.Open(UniqueName("nobody").c_str(), size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(memory.Close());

  // A name that exists already belongs to somebody else: its header is not written over.
  const std::u16string name = UniqueName("taken");
  XWINDOWSSHAREDMEMORY first;
  XBYTE* taken = first.Create(name.c_str(), 16, false);
  ASSERT_NE(taken, nullptr);
  XWINDOWSSHAREDMEMORY second;
  EXPECT_EQ(second.Create(name.c_str(), 4096, false), nullptr);
  EXPECT_EQ(first.GetTotalSize(), 20u);
  XDWORD header = 0;
  std::memcpy(&header, first.GetPointer() - 4, 4);
  EXPECT_EQ(header, 20u);
  EXPECT_EQ(first.Create(UniqueName("again").c_str(), 16, false), nullptr) << "one block per object";
  EXPECT_TRUE(first.Close());
  EXPECT_TRUE(UnmapViewOfFile(taken - 4));

  EXPECT_EQ(memory.Create(UniqueName("huge").c_str(), 0xFFFFFFFDu, false), nullptr);  // no room for the header
  w32::FailNext("MapViewOfFileEx", ERROR_NOT_ENOUGH_MEMORY);
  const std::u16string unmapped = UniqueName("unmapped");
  EXPECT_EQ(memory.Create(unmapped.c_str(), 16, false), nullptr);
  struct stat info;
  EXPECT_NE(stat(HostPath(unmapped).c_str(), &info), 0) << "the handle went with the failed view";
}

TEST(XWindowsSharedMemory, HeadersThatDoNotFitTheBlockAreRefused) {
  const struct {
    const char* what;
    XDWORD header;
  } cases[] = {{"small", 3}, {"zero", 0}, {"large", 70000}};
  for (const auto& c : cases) {
    const std::u16string name = UniqueName(c.what);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
    ASSERT_NE(mapping, nullptr);
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    std::memcpy(view, &c.header, 4);
    XWINDOWSSHAREDMEMORY opener;
    XDWORD size = 1;
    EXPECT_EQ(opener.Open(name.c_str(), size), nullptr) << c.what;
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(opener.Close());
    UnmapViewOfFile(view);
    CloseHandle(mapping);
  }
}

TEST(XWindowsSharedMemory, APublicBlockIsOpenToOtherUsersOnlyUnderAGlobalName) {
  // Only a Global\ name can be opened by another user: a public block under it is theirs to
  // read and write; under a name of the user's own it is the user's alone, as a private one.
  const struct {
    std::u16string name;
    bool ispublic;
    unsigned mode;
  } cases[] = {
      {u"Global\\" + UniqueName("public"), true, 0666},
      {UniqueName("ownpublic"), true, 0600},
      {UniqueName("own"), false, 0600},
  };
  for (const auto& c : cases) {
    XWINDOWSSHAREDMEMORY memory;
    XBYTE* data = memory.Create(c.name.c_str(), 8, c.ispublic);
    ASSERT_NE(data, nullptr);
    struct stat info;
    ASSERT_EQ(stat(HostPath(c.name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.mode) << std::string(c.name.begin(), c.name.end());
    EXPECT_TRUE(memory.Close());
    EXPECT_TRUE(UnmapViewOfFile(data - 4));
  }
}

TEST(XWindowsSharedMemory, FactoryMakesAndDeletesTheWindowsKind) {
  XWINDOWSFACTORY factory;
  XSHAREDMEMORY* memory = factory.CreateSharedMemory();
  ASSERT_NE(memory, nullptr);
  EXPECT_NE(dynamic_cast<XWINDOWSSHAREDMEMORY*>(memory), nullptr);
  const std::u16string name = UniqueName("factory");
  XBYTE* data = memory->Create(name.c_str(), 32, false);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(factory.DeleteSharedMemory(memory));  // deleting closes the handle
  struct stat info;
  EXPECT_EQ(stat(HostPath(name).c_str(), &info), 0);  // the creator's view keeps the block
  EXPECT_TRUE(UnmapViewOfFile(data - 4));
  EXPECT_NE(stat(HostPath(name).c_str(), &info), 0);
  EXPECT_FALSE(factory.DeleteSharedMemory(nullptr));
  XFACTORY base;
  EXPECT_EQ(base.CreateSharedMemory(), nullptr);
}

namespace {

// Runs `body` in a child process that then ends normally (exit, as a return from main does)
// with its result; gives the child's exit code. `body` gets the memory object to use, which
// is still in use (neither closed nor destroyed) when the process ends.
template <class F>
int EndsNormally(F body) {
  std::fflush(nullptr);  // nothing buffered here is written twice by the child's exit
  pid_t child = fork();
  if (child == 0) {
    XWINDOWSSHAREDMEMORY memory;
    std::exit(body(memory));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool HostObjectExists(const std::u16string& name) {
  struct stat info;
  return stat(HostPath(name).c_str(), &info) == 0;
}

}  // namespace

TEST(XWindowsSharedMemory, ABlockLetsItsNameGoWhenItsLastProcessEndsNormally) {
  // Created and closed: the view lives on until the process ends, and so does the name.
  const std::u16string closed = UniqueName("endclosed");
  EXPECT_EQ(EndsNormally([&](XWINDOWSSHAREDMEMORY& memory) {
              if (!memory.Create(closed.c_str(), 64, false)) return 1;
              if (!memory.Close()) return 2;
              struct stat info;
              return stat(HostPath(closed).c_str(), &info) == 0 ? 0 : 3;
            }),
            0);
  EXPECT_FALSE(HostObjectExists(closed));

  // Created and never closed.
  const std::u16string open = UniqueName("endopen");
  EXPECT_EQ(EndsNormally([&](XWINDOWSSHAREDMEMORY& memory) {
              return memory.Create(open.c_str(), 64, false) ? 0 : 1;
            }),
            0);
  EXPECT_FALSE(HostObjectExists(open));
}

TEST(XWindowsSharedMemory, ABlockAnotherProcessStillHoldsKeepsItsNameWhenOneEnds) {
  // The parent's block, opened by a child that ends without closing it.
  const std::u16string name = UniqueName("endheld");
  XWINDOWSSHAREDMEMORY creator;
  XBYTE* data = creator.Create(name.c_str(), 64, false);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(EndsNormally([&](XWINDOWSSHAREDMEMORY& opener) {
              XDWORD size = 0;
              XBYTE* theirs = opener.Open(name.c_str(), size);
              if (!theirs || size != 64) return 1;
              std::memcpy(theirs, "child", 6);
              return 0;
            }),
            0);
  EXPECT_TRUE(HostObjectExists(name)) << "the parent holds it";
  // A child that only inherited the parent's block (a fork) takes nothing with it either.
  EXPECT_EQ(EndsNormally([](XWINDOWSSHAREDMEMORY&) { return 0; }), 0);
  EXPECT_TRUE(HostObjectExists(name)) << "an inherited block is the parent's";
  XWINDOWSSHAREDMEMORY later;
  XDWORD size = 0;
  XBYTE* seen = later.Open(name.c_str(), size);
  ASSERT_NE(seen, nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(seen), "child");
  EXPECT_TRUE(later.Close());

  // A child's block that the parent opened stays when the child ends.
  const std::u16string childs = UniqueName("endchilds");
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    XWINDOWSSHAREDMEMORY memory;  // still in use when the process ends
    XBYTE* block = memory.Create(childs.c_str(), 32, false);
    if (!block) std::exit(1);
    std::memcpy(block, "made by the child", 18);
    char c = 'r';
    if (write(ready[1], &c, 1) != 1 || read(done[0], &c, 1) != 1) std::exit(2);
    std::exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  XWINDOWSSHAREDMEMORY opener;
  XBYTE* theirs = opener.Open(childs.c_str(), size);
  ASSERT_NE(theirs, nullptr);
  ASSERT_EQ(write(done[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(HostObjectExists(childs)) << "the parent holds the child's block";
  EXPECT_STREQ(reinterpret_cast<char*>(theirs), "made by the child");
  EXPECT_TRUE(opener.Close());
  EXPECT_FALSE(HostObjectExists(childs));
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);

  EXPECT_TRUE(creator.Close());
  EXPECT_TRUE(UnmapViewOfFile(data - 4));
  EXPECT_FALSE(HostObjectExists(name));
}
