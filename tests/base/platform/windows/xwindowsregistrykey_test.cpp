// XWINDOWSREGISTRYKEY on the stand-in's registry: every registry type read into variants, writes that keep or choose the type.
#include "xwindowsregistrykey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport.h"
#include "testtext.h"
#include "xbuffer.h"
#include "xdatetime.h"
#include "xstring.h"
#include "xvariant.h"
#include "xwindowsplatform.h"
#include "xwindowsregistrymanager.h"

namespace {

using testsupport::Text;

/// A key of its own in a store of its own.
class XWindowsRegistryKey : public ::testing::Test {
 protected:
  // Points NORVANE_REGISTRY at a fresh store in this test's temp directory, then creates the test
  // key in that store, because OpenKey only opens keys that already exist.
  void SetUp() override {
    setenv("NORVANE_REGISTRY", (temp.Path() + "/registry").c_str(), 1);
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Norvane\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &handle, nullptr),
              0);
    // The raw handle was needed only to create the key; the fixture's key object gets its own
    // handle from OpenKey.
    RegCloseKey(handle);
    ASSERT_TRUE(manager.OpenKey(HKEY_CURRENT_USER, u"Software\\Norvane\\Test", key));
  }
  void TearDown() override {
    manager.CloseKey(key);
    // The key is closed before the store is switched back, so the close happens in this test's
    // store.
    setenv("NORVANE_REGISTRY", runstore.c_str(), 1);  // the sandbox's store of the run
  }

  // Writes the type and bytes through the platform call directly, without going through
  // XWINDOWSREGISTRYKEY, so that reads are checked against exact stored bytes.
  void Put(const char16_t* name, DWORD type, const std::vector<BYTE>& bytes) {
    ASSERT_EQ(RegSetValueExW(key.GetHandle(), name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())), 0);
  }
  // The platform call lowers size to the stored byte count, so the returned vector is trimmed to
  // the value. The 1024 bytes of room are enough for every value these tests write.
  std::vector<BYTE> Stored(const char16_t* name, DWORD* type) {
    BYTE data[1024];
    DWORD size = sizeof(data);
    EXPECT_EQ(RegQueryValueExW(key.GetHandle(), name, nullptr, type, data, &size), 0);
    return std::vector<BYTE>(data, data + size);
  }
  // Keeps the terminator: u"hello" gives (5 + 1) * 2 = 12 bytes.
  static std::vector<BYTE> Utf16(const std::u16string& text) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * 2);
  }
  testsupport::TempDir temp;
  // Read when the fixture is built, before SetUp changes the variable; it is empty if the variable
  // was unset.
  const std::string runstore = getenv("NORVANE_REGISTRY") ? getenv("NORVANE_REGISTRY") : "";
  XWINDOWSREGISTRYMANAGER manager;
  XWINDOWSREGISTRYKEY key;
};

}  // namespace

TEST_F(XWindowsRegistryKey, ReadsEachRegistryTypeIntoItsVariant) {
  // The worked values: {1,0,0,0} as a little-endian dword is 1. {0,0,1,2} read big-endian is
  // 0x0102 = 258. The qword has 1 in each half, which is 2^32 + 1 = 4294967297.
  Put(u"dword", REG_DWORD, {1, 0, 0, 0});
  Put(u"big", REG_DWORD_BIG_ENDIAN, {0, 0, 1, 2});
  Put(u"qword", REG_QWORD, {1, 0, 0, 0, 1, 0, 0, 0});
  Put(u"text", REG_SZ, Utf16(u"hello"));
  Put(u"unended", REG_SZ, {'a', 0, 'b', 0});
  Put(u"binary", REG_BINARY, {9, 8, 7});
  Put(u"multi", REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0});

  // The registry's byte orders hold whatever the buffers' switch says.
  for (bool little : {true, false}) {
    // The expected text is the same under both settings, so how these reads decode the bytes does
    // not depend on the switch.
    XBUFFER::SetHardwareUseLittleEndian(little);
    XVARIANT variant;
    ASSERT_TRUE(key.ReadValue(u"dword", variant));
    EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_INTEGER);
    EXPECT_EQ(Text(variant), u"1");
    EXPECT_EQ(key.GetType(), REG_DWORD);
    ASSERT_TRUE(key.ReadValue(u"big", variant));
    EXPECT_EQ(Text(variant), u"258");
    ASSERT_TRUE(key.ReadValue(u"qword", variant));
    EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_INTEGER64);
    EXPECT_EQ(Text(variant), u"4294967297");
  }
  // The switch is set through a static call, so it is put back to true rather than left false for
  // later tests.
  XBUFFER::SetHardwareUseLittleEndian(true);

  XVARIANT variant;
  ASSERT_TRUE(key.ReadValue(u"text", variant));
  EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_STRING);
  EXPECT_EQ(Text(variant), u"hello");
  ASSERT_TRUE(key.ReadValue(u"unended", variant));  // no terminator: the value's size ends it
  EXPECT_EQ(Text(variant), u"ab");
  ASSERT_TRUE(key.ReadValue(u"binary", variant));
  EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_OBJECT);
  ASSERT_EQ(variant.GetSize(), 3);
  EXPECT_EQ(std::memcmp(variant.GetData(), "\x09\x08\x07", 3), 0);
  // A multi-string comes back whole as 6 raw bytes, not split into its strings.
  ASSERT_TRUE(key.ReadValue(u"multi", variant));
  EXPECT_EQ(variant.GetType(), XVARIANT_TYPE_OBJECT);
  EXPECT_EQ(variant.GetSize(), 6);
  EXPECT_EQ(key.GetType(), REG_MULTI_SZ);
}

TEST_F(XWindowsRegistryKey, TypesWithoutAVariantLeaveItAndOthersFail) {
  Put(u"expand", REG_EXPAND_SZ, Utf16(u"%PATH%"));
  Put(u"none", REG_NONE, {1});
  Put(u"odd", 12, {1});
  Put(u"long", REG_BINARY, std::vector<BYTE>(257, 1));
  Put(u"full", REG_BINARY, std::vector<BYTE>(256, 2));

  XVARIANT variant;
  // The preset 42 shows which reads leave the variant untouched.
  variant = 42;
  // The read succeeds and records REG_EXPAND_SZ, yet the variant keeps 42.
  EXPECT_TRUE(key.ReadValue(u"expand", variant));
  EXPECT_EQ(Text(variant), u"42");
  EXPECT_EQ(key.GetType(), REG_EXPAND_SZ);
  EXPECT_FALSE(key.ReadValue(u"none", variant));
  EXPECT_FALSE(key.ReadValue(u"odd", variant));
  EXPECT_FALSE(key.ReadValue(u"missing", variant));
  // The type is still the one from the "odd" read, so the failed lookup did not change it.
  EXPECT_EQ(key.GetType(), 12u);  // a missing value reports no type
  EXPECT_FALSE(key.ReadValue(u"long", variant));  // more than the 256 bytes of room
  EXPECT_EQ(key.GetType(), REG_BINARY);
  EXPECT_EQ(Text(variant), u"42");
  EXPECT_TRUE(key.ReadValue(u"full", variant));
  EXPECT_EQ(variant.GetSize(), 256);
}

TEST_F(XWindowsRegistryKey, WritingKeepsAReadTypeAndChoosesOneForNewValues) {
  Put(u"Path", REG_EXPAND_SZ, Utf16(u"%HOME%"));
  XVARIANT variant;
  // This read records REG_EXPAND_SZ in the key, and WriteValue then reuses it for a plain string
  // variant.
  ASSERT_TRUE(key.ReadValue(u"Path", variant));
  variant = u"%HOME%\\bin";
  ASSERT_TRUE(key.WriteValue(u"Path", variant));
  DWORD type = 0;
  EXPECT_EQ(Stored(u"Path", &type), Utf16(u"%HOME%\\bin"));
  EXPECT_EQ(type, REG_EXPAND_SZ);

  // A fresh key object has no type: the variant's kind chooses it.
  ASSERT_TRUE(manager.CloseKey(key));
  // A freshly opened key has type 0, so the next writes choose their type from the variant.
  ASSERT_TRUE(manager.OpenKey(HKEY_CURRENT_USER, u"Software\\Norvane\\Test", key));
  const double half = 0.5;
  XVARIANT real;
  ASSERT_TRUE(real.Set(XVARIANT_TYPE_DOUBLE, &half, 8));
  XVARIANT wide;
  ASSERT_TRUE(wide.SetInteger64(5, 6));
  XVARIANT bytes;
  ASSERT_TRUE(bytes.Set(XVARIANT_TYPE_OBJECT, "\x01\x02", 2));
  XVARIANT text;
  text = u"new";
  XVARIANT number;
  number = 7;
  const struct {
    const char16_t* name;
    XVARIANT* value;
    DWORD type;
    size_t size;
  } cases[] = {
      {u"text", &text, REG_SZ, 8},  // three characters and the terminator, two bytes each
      {u"number", &number, REG_DWORD, 4},
      {u"real", &real, REG_QWORD, 8},
      {u"wide", &wide, REG_QWORD, 8},
      {u"bytes", &bytes, REG_NONE, 2},
  };
  // Each write picks the type from the variant's kind, for example a double goes to an 8-byte
  // REG_QWORD, and leaves the key's type at 0.
  for (const auto& c : cases) {
    ASSERT_TRUE(key.WriteValue(c.name, *c.value));
    EXPECT_EQ(key.GetType(), 0u) << "a chosen type is not kept for the next value";
    EXPECT_EQ(Stored(c.name, &type).size(), c.size);
    EXPECT_EQ(type, c.type);
  }
  XVARIANT back;
  // Round trip: the REG_QWORD value reads back as the same 64-bit integer text as the variant that
  // was written.
  ASSERT_TRUE(key.ReadValue(u"wide", back));
  EXPECT_EQ(Text(back), Text(wide));
  ASSERT_TRUE(key.ReadValue(u"number", back));
  EXPECT_EQ(Text(back), u"7");

  // A type set by hand overrides the variant's kind, so the string is stored as REG_BINARY.
  key.SetType(REG_BINARY);
  ASSERT_TRUE(key.WriteValue(u"set", text));
  Stored(u"set", &type);
  EXPECT_EQ(type, REG_BINARY);

  XDATETIME when;
  XVARIANT date;
  // A date variant has no registry type to map to, so the write is refused.
  ASSERT_TRUE(date.SetDateTime(XVARIANT_TYPE_DATE, when));
  EXPECT_FALSE(key.WriteValue(u"date", date));
}

TEST_F(XWindowsRegistryKey, DeleteValueAndEveryCallWithoutAKeyFail) {
  Put(u"gone", REG_SZ, Utf16(u"x"));
  EXPECT_TRUE(key.DeleteValue(u"gone"));
  // The second delete fails because the value is already gone.
  EXPECT_FALSE(key.DeleteValue(u"gone"));

  // A key that was never opened has a null handle, and every call on it fails.
  XWINDOWSREGISTRYKEY closed;
  XVARIANT variant;
  variant = 1;
  EXPECT_EQ(closed.GetHandle(), nullptr);
  EXPECT_FALSE(closed.ReadValue(u"x", variant));
  EXPECT_FALSE(closed.WriteValue(u"x", variant));
  EXPECT_FALSE(closed.DeleteValue(u"x"));
}
