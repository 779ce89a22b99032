// Tests of DIOSTREAMENUMDEVICES and its two portable kinds: types, the base answers, and owning the devices.
#include "diostreamenumdevices.h"

#include <gtest/gtest.h>

#include "diostreamiplocalenumdevices.h"
#include "diostreamuartlocalenumdevices.h"

namespace {

/// A device that counts its deletions.
class COUNTEDDEVICE : public DIOSTREAMDEVICE {
 public:
  explicit COUNTEDDEVICE(int* deleted) : deleted(deleted) {}
  ~COUNTEDDEVICE() override { (*deleted)++; }

 private:
  int* deleted;
};

/// An enumerator that is handed its devices, as a kind's Search adds them.
class FILLEDENUM : public DIOSTREAMENUMDEVICES {
 public:
  void Put(DIOSTREAMDEVICE* device) { devices.Add(device); }
};

TEST(DIOSTREAMENUMDEVICES, KindsKnowTheirTypeAndFindNothingThemselves) {
  DIOSTREAMENUMDEVICES base;
  DIOSTREAMUARTLOCALENUMDEVICES uart;
  DIOSTREAMIPLOCALENUMDEVICES ip;
  struct CASE {
    DIOSTREAMENUMDEVICES* enumerator;
    XBYTE type;
  };
  for (const CASE& c : {CASE{&base, 0}, CASE{&uart, 1}, CASE{&ip, 3}}) {
    EXPECT_EQ(c.enumerator->GetType(), c.type);
    EXPECT_FALSE(c.enumerator->Search());
    EXPECT_FALSE(c.enumerator->StopSearch());
    EXPECT_FALSE(c.enumerator->IsSearching());
    EXPECT_FALSE(c.enumerator->IsDeviceAvailable(u"COM1"));
    EXPECT_TRUE(c.enumerator->GetDevices()->IsEmpty());
    EXPECT_FALSE(c.enumerator->DelAllDevices());  // nothing to delete
  }
  uart.SetType(7);
  EXPECT_EQ(uart.GetType(), 7);
}

TEST(DIOSTREAMENUMDEVICES, DevicesAreDeletedByDelAllDevicesAndWithTheEnumerator) {
  int deleted = 0;
  {
    FILLEDENUM enumerator;
    enumerator.Put(new COUNTEDDEVICE(&deleted));
    enumerator.Put(new COUNTEDDEVICE(&deleted));
    EXPECT_EQ(enumerator.GetDevices()->GetSize(), 2u);
    EXPECT_TRUE(enumerator.DelAllDevices());
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(enumerator.GetDevices()->IsEmpty());
    EXPECT_EQ(enumerator.GetDevices()->GetCapacity(), 0u);  // the storage is freed too
    EXPECT_FALSE(enumerator.DelAllDevices());

    enumerator.Put(new COUNTEDDEVICE(&deleted));
  }
  EXPECT_EQ(deleted, 3);
}

}  // namespace
