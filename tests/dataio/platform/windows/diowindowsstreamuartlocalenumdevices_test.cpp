// Tests of DIOWINDOWSSTREAMUARTLOCALENUMDEVICES: the serial ports of a COM map of the test's own, as the registry's serial-port map lists them.
#include "diowindowsstreamuartlocalenumdevices.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "diowindowsfactory.h"
#include "ptypeer.h"
#include "testsupport.h"
#include "testtext.h"
#include "w32commmap.h"
#include "w32testseams.h"
#include "w32registry.h"

namespace {

using testsupport::Text;

// A pseudo-terminal's slave side (PTY::slave) is a device node that exists while the pair does.
using testsupport::PTY;

/// The COM map pointed at a fresh folder that links COM1 and COM7 to two pseudo-terminals,
/// and the enumerator made by the Windows factory.
class UARTENUM : public testing::Test {
 protected:
  void SetUp() override {
    w32::ClearFaults();
    ASSERT_FALSE(first.slave.empty());
    ASSERT_FALSE(second.slave.empty());
    ASSERT_EQ(symlink(first.slave.c_str(), dir.File("COM1").c_str()), 0);
    ASSERT_EQ(symlink(second.slave.c_str(), dir.File("COM7").c_str()), 0);
    setenv("NORVANE_COMPORTS", dir.Path().c_str(), 1);
    enumerator = factory.CreateStreamEnumDevices(DIOSTREAMENUMTYPE_UART_LOCAL);
    ASSERT_NE(enumerator, nullptr);
  }
  void TearDown() override {
    EXPECT_TRUE(factory.DeleteStreamEnumDevices(enumerator));
    unsetenv("NORVANE_COMPORTS");
    w32::ClearFaults();
  }
  const XVECTOR<DIOSTREAMDEVICE*>& Devices() { return *enumerator->GetDevices(); }

  /// The port names the map holds now, in its order (the machine's own ports besides ours).
  static std::vector<std::u16string> Ports() {
    std::vector<std::u16string> names;
    for (const w32::COMMPORTNAME& p : w32::ListCommPorts()) names.push_back(p.name);
    return names;
  }

  testsupport::TempDir dir;
  PTY first, second;
  DIOWINDOWSFACTORY factory;
  DIOSTREAMENUMDEVICES* enumerator = nullptr;
};

}  // namespace

TEST_F(UARTENUM, ListsEveryPortOfTheMapWithItsIndexAndPortName) {
  EXPECT_EQ(enumerator->GetType(), DIOSTREAMENUMTYPE_UART_LOCAL);
  EXPECT_NE(dynamic_cast<DIOWINDOWSSTREAMUARTLOCALENUMDEVICES*>(enumerator), nullptr);
  std::vector<std::u16string> ports = Ports();

  ASSERT_TRUE(enumerator->Search());
  EXPECT_FALSE(enumerator->IsSearching());
  ASSERT_EQ(Devices().GetSize(), ports.size());
  std::vector<std::u16string> ours;
  for (XDWORD i = 0; i < Devices().GetSize(); i++) {
    DIOSTREAMDEVICE* device = Devices().Get(i);
    EXPECT_EQ(device->GetIndex(), i);
    EXPECT_EQ(device->GetType(), DIOSTREAMENUMTYPE_UART_LOCAL);
    EXPECT_EQ(Text(device->GetResource()), ports[i]);
    EXPECT_TRUE(device->GetName()->IsEmpty());
    EXPECT_TRUE(device->GetDescription()->IsEmpty());
    if (ports[i] == u"COM1" || ports[i] == u"COM7") ours.push_back(ports[i]);
  }
  EXPECT_EQ(ours, (std::vector<std::u16string>{u"COM1", u"COM7"}));  // both, in this order

  // A second search replaces the list; it does not add to it.
  ASSERT_TRUE(enumerator->Search());
  EXPECT_EQ(Devices().GetSize(), ports.size());
}

TEST_F(UARTENUM, MissingKeyGivesAnEmptyListAndAFailingReadEndsIt) {
  ASSERT_TRUE(enumerator->Search());
  ASSERT_GE(Devices().GetSize(), 2u);

  // A machine without serial ports has no key at all.
  w32::FailNext("RegOpenKeyExW", ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(enumerator->Search());
  EXPECT_TRUE(Devices().IsEmpty());

  w32::FailNext("RegEnumValueW", ERROR_NOACCESS, 1);
  EXPECT_TRUE(enumerator->Search());
  ASSERT_EQ(Devices().GetSize(), 1u);
  EXPECT_EQ(Text(Devices().Get(0)->GetResource()), Ports()[0]);
}

TEST(DIOWINDOWSSTREAMUARTLOCALENUMDEVICES, CopiedRecordOutlivesTheNextSearch) {
  testsupport::TempDir dir;
  PTY pty;
  ASSERT_FALSE(pty.slave.empty());
  ASSERT_EQ(symlink(pty.slave.c_str(), dir.File("COM0").c_str()), 0);
  setenv("NORVANE_COMPORTS", dir.Path().c_str(), 1);
  DIOWINDOWSSTREAMUARTLOCALENUMDEVICES enumerator;
  ASSERT_TRUE(enumerator.Search());
  DIOSTREAMDEVICE kept;
  bool found = false;
  for (XDWORD i = 0; i < enumerator.GetDevices()->GetSize(); i++) {
    DIOSTREAMDEVICE* device = enumerator.GetDevices()->Get(i);
    if (Text(device->GetResource()) == u"COM0") found = device->CopyTo(&kept);
  }
  ASSERT_TRUE(found);
  unlink(dir.File("COM0").c_str());
  ASSERT_TRUE(enumerator.Search());
  EXPECT_EQ(Text(kept.GetResource()), u"COM0");
  for (XDWORD i = 0; i < enumerator.GetDevices()->GetSize(); i++)
    EXPECT_NE(Text(enumerator.GetDevices()->Get(i)->GetResource()), u"COM0");
  unsetenv("NORVANE_COMPORTS");
}
