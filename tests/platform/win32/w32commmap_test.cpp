// The stand-in's map of COM names to host devices: name forms, the default ranges, the per-user folder of links, the port list.
#include "w32commmap.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <set>
#include <string>

#include "ptypeer.h"
#include "testsupport.h"
#include "w32kernel.h"

namespace {

// A pseudo-terminal's slave side (PTY::slave) is a device node that exists while the pair does.
using testsupport::PTY;

/// The map folder pointed at a fresh temporary folder for one test.
class W32CommMap : public testing::Test {
 protected:
  void SetUp() override { setenv("NORVANE_COMPORTS", dir.Path().c_str(), 1); }
  void TearDown() override { unsetenv("NORVANE_COMPORTS"); }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), dir.File(name).c_str()), 0);
  }
  testsupport::TempDir dir;
};

}  // namespace

TEST(W32CommMapNames, PortNumbersOfNameForms) {
  struct CASE {
    const char16_t* name;
    int number;
  };
  const CASE cases[] = {
      {u"COM3", 3},        {u"com3", 3},          {u"Com3", 3},   {u"\\\\.\\COM12", 12}, {u"\\\\.\\com0", 0},
      {u"COM0", 0},        {u"COM03", -1},        {u"COM", -1},   {u"COM3x", -1},        {u"COM-1", -1},
      {u"LPT1", -1},       {u"\\\\.\\", -1},      {u"\\\\?\\COM3", -1}, {u"/dev/ttyS0", -1}, {u"COM99999999", -1},
      {u"", -1},
  };
  for (const CASE& c : cases) {
    std::u16string n(c.name);
    EXPECT_EQ(w32::CommPortNumber(c.name), c.number) << std::string(n.begin(), n.end());
  }
  EXPECT_EQ(w32::CommPortNumber(nullptr), -1);
}

TEST(W32CommMapNames, DefaultDevicesByRange) {
  struct CASE {
    int number;
    const char* device;  ///< null: no default
  };
  const CASE cases[] = {
      {0, nullptr},         {1, "/dev/ttyS0"},     {4, "/dev/ttyS3"},      {32, "/dev/ttyS31"},
      {33, "/dev/ttyUSB0"}, {64, "/dev/ttyUSB31"}, {65, "/dev/ttyACM0"},   {96, "/dev/ttyACM31"},
      {97, nullptr},        {256, nullptr},        {-1, nullptr},
  };
  for (const CASE& c : cases) {
    std::string device;
    EXPECT_EQ(w32::DefaultCommDevice(c.number, &device), c.device != nullptr) << c.number;
    if (c.device) {
      EXPECT_EQ(device, c.device) << c.number;
    }
  }
}

TEST(W32CommMapNames, FolderIsTheUsersOwn) {
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("NORVANE_COMPORTS");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(w32::CommMapFolder(), "/home/someone/.config/norvane/comports");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(w32::CommMapFolder(), "/cfg/norvane/comports");
  setenv("NORVANE_COMPORTS", "/elsewhere", 1);
  EXPECT_EQ(w32::CommMapFolder(), "/elsewhere");
  unsetenv("NORVANE_COMPORTS");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", home.c_str(), 1);
}

TEST_F(W32CommMap, NamesResolveThroughLinksThenDefaults) {
  PTY pty;
  ASSERT_FALSE(pty.slave.empty());
  Link(pty.slave, "COM0");
  Link(pty.slave, "com7");  // the case of the link's name does not matter
  struct CASE {
    const char16_t* name;
    std::string path;  ///< empty: no device
  };
  const CASE cases[] = {
      {u"COM0", dir.File("COM0")},  // the link, which the open follows
      {u"\\\\.\\COM0", dir.File("COM0")},
      {u"COM7", dir.File("com7")},
      {u"COM1", "/dev/ttyS0"},      // no link: the default
      {u"\\\\.\\COM40", "/dev/ttyUSB7"},
      {u"/dev/pts/99", "/dev/pts/99"},  // a path is the device itself
      {u"COM500", ""},
      {u"serial", ""},
  };
  for (const CASE& c : cases) {
    std::u16string n(c.name);
    std::string path;
    SetLastError(0);
    EXPECT_EQ(w32::ResolveCommName(c.name, &path), !c.path.empty()) << std::string(n.begin(), n.end());
    if (c.path.empty()) {
      EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    } else {
      EXPECT_EQ(path, c.path);
    }
  }
}

TEST_F(W32CommMap, ListHoldsPresentDevicesOnceInNumberOrder) {
  PTY first, second;
  ASSERT_FALSE(first.slave.empty());
  ASSERT_FALSE(second.slave.empty());
  Link(second.slave, "COM200");
  Link(first.slave, "COM5");             // takes the place of the default /dev/ttyS4
  Link("/dev/norvane-unplugged", "COM7");  // a link whose device is gone is not listed
  Link(dir.File("nothing"), "COM8");
  std::vector<w32::COMMPORTNAME> ports = w32::ListCommPorts();

  std::set<std::u16string> names;
  int previous = -1;
  bool sawfirst = false, sawsecond = false;
  for (const w32::COMMPORTNAME& p : ports) {
    EXPECT_TRUE(names.insert(p.name).second) << p.number;  // each name once
    EXPECT_GT(p.number, previous);
    previous = p.number;
    std::string expected = "COM" + std::to_string(p.number);
    EXPECT_EQ(p.name, std::u16string(expected.begin(), expected.end()));
    EXPECT_NE(p.number, 7);
    EXPECT_NE(p.number, 8);
    if (p.number == 5) {
      EXPECT_EQ(p.device, first.slave);
      sawfirst = true;
    }
    if (p.number == 200) {
      EXPECT_EQ(p.device, second.slave);
      sawsecond = true;
    }
  }
  EXPECT_TRUE(sawfirst);
  EXPECT_TRUE(sawsecond);
}
