// XWINDOWSSHAREDMEMORY on the stand-in's mappings: a block created here and opened here or in another process.
#include "xwindowssharedmemory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "xfactory.h"
#include "xwindowsfactory.h"
#include "xwindowsplatform.h"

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

TEST(XWindowsSharedMemory, APublicBlockIsOpenToOtherUsers) {
  const std::u16string shared = UniqueName("public");
  const std::u16string own = UniqueName("own");
  XWINDOWSSHAREDMEMORY a, b;
  XBYTE* mapped[] = {a.Create(shared.c_str(), 8, true), b.Create(own.c_str(), 8, false)};
  ASSERT_NE(mapped[0], nullptr);
  ASSERT_NE(mapped[1], nullptr);
  struct stat info;
  ASSERT_EQ(stat(HostPath(shared).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666u);
  ASSERT_EQ(stat(HostPath(own).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(a.Close());
  EXPECT_TRUE(b.Close());
  for (XBYTE* data : mapped) EXPECT_TRUE(UnmapViewOfFile(data - 4));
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
