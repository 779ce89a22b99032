// Tests of XFILEINI: the line format, sections and keys, and rewriting files through open and close.
#include "xfileini.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport.h"
#include "testtext.h"
#include "w32testplatform.h"

namespace {

using testsupport::Text;
using testsupport::Slurp;
using testsupport::Spit;

XSTRING Path(const std::string& path) {
  XSTRING s;
  s.Set(path.c_str());
  return s;
}

// Turns a missing key into the text "<missing>", so a missing key and an empty value can be told
// apart: "key=" reads as "" but an absent key reads as "<missing>".
std::u16string Read(XFILEINI& ini, const XCHAR* section, const XCHAR* key) {
  XSTRING value;
  if (!ini.ReadValue(section, key, value)) return u"<missing>";
  return Text(value);
}

// Each test gets a fresh temporary folder. TearDown clears any fault armed with w32::FailNext that
// a test left unused, so it cannot hit a later test's file calls.
class XFileIni : public testing::Test {
 protected:
  void TearDown() override {
#if defined(NORVANE_W32_STANDIN)
    w32::ClearFaults();
#endif
  }
  testsupport::TempDir dir;
};

}  // namespace

TEST_F(XFileIni, LineKinds) {
  struct CASE {
    const XCHAR* line;
    const XCHAR* section;  // null: no section line
    const XCHAR* key;      // null: no key line
    // A null key means GetKeyAndValue must fail and leave both key and value empty.
    const XCHAR* value;
  } cases[] = {
      {u"[Alpha]", u"ALPHA", nullptr, nullptr},
      {u"  [ my sec ]  ", u"MY SEC", nullptr, nullptr},
      {u"[ ]", u"", nullptr, nullptr},
      {u"[abc", u"ABC", nullptr, nullptr},
      {u"[]", nullptr, nullptr, nullptr},
      {u"path=[x]", nullptr, u"path", u"[x]"},  // a value in brackets stays a value
      {u"filter = [192.168.001.020]", nullptr, u"filter", u"[192.168.001.020]"},
      {u"a=[", nullptr, u"a", u"["},
      {u"=v", nullptr, nullptr, nullptr},
      {u" =v", nullptr, u"", u"v"},
      {u"a=b=c", nullptr, u"a", u"b=c"},
      {u" k1 = v 1 ", nullptr, u"k1", u"v 1"},
      {u"key=", nullptr, u"key", u""},
      {u"; a comment", nullptr, nullptr, nullptr},
      {u"; c=1", nullptr, u"; c", u"1"},
      {u"", nullptr, nullptr, nullptr},
  };
  // Each line is first tried as a section, and a section line ends its case. Otherwise
  // GetSectionName must have cleared its output, and the line is tried as a key. For example, "[
  // ]" is a section with an empty name once trimmed, while "[]" is neither a section nor a key.
  // Likewise "=v" gives no key, but " =v" gives an empty key.
  for (const CASE& c : cases) {
    XSTRING line(c.line);
    // The outputs start as "stale" to prove that each parser overwrites or clears them, even when
    // it fails.
    XSTRING name(u"stale"), key(u"stale"), value(u"stale");
    bool section = XFILEINI::GetSectionName(line, name);
    EXPECT_EQ(section, c.section != nullptr) << Text(line).size();
    if (c.section) {
      EXPECT_EQ(Text(name), c.section);
      continue;
    }
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(XFILEINI::GetKeyAndValue(line, key, value), c.key != nullptr);
    EXPECT_EQ(Text(key), c.key ? c.key : u"");
    EXPECT_EQ(Text(value), c.value ? c.value : u"");
  }
}

TEST_F(XFileIni, ReadsSectionsAndWritesThemBack) {
  // The input has a key before any section, two spellings of one section, and a blank line and a
  // comment, both of which are dropped on rewrite.
  Spit(dir.File("a.ini"), "key0=a\r\n[Alpha]\r\n k1 = v 1 \r\n\r\n; dropped\r\n[ALPHA]\r\nK1=w\r\n");
  {
    XFILEINI ini;
    ASSERT_TRUE(ini.Open(Path(dir.File("a.ini")), false));
    // One section is unnamed and holds key0. The other is ALPHA, which merged both spellings, so
    // the later K1=w replaced k1.
    ASSERT_EQ(ini.GetNSections(), 2u);
    EXPECT_EQ(Text(*ini.GetSection(0)->GetName()), u"");
    EXPECT_EQ(Text(*ini.GetSection(1)->GetName()), u"ALPHA");
    EXPECT_EQ(ini.GetSection(1)->GetNKeys(), 1u);
    EXPECT_EQ(Read(ini, u"", u"key0"), u"a");
    EXPECT_EQ(Read(ini, u"alpha", u"k1"), u"w");
    XSTRING key, value;
    ASSERT_TRUE(ini.SelectSection(u"Alpha"));
    EXPECT_TRUE(ini.GetSection(1)->GetNextKey(key, value));
    EXPECT_EQ(Text(key), u"K1");  // the later spelling won
    EXPECT_FALSE(ini.GetSection(1)->GetNextKey(key, value));
    EXPECT_TRUE(ini.Close());
  }
  // The unnamed section is written back as "[]". Each section gets a " \r\n" line before it, and
  // lines end in CRLF.
  EXPECT_EQ(Slurp(dir.File("a.ini")), " \r\n[]\r\nkey0=a\r\n \r\n[ALPHA]\r\nK1=w\r\n");
}

TEST_F(XFileIni, BracketsInValuesKeepTheFollowingKeysInTheirSection) {
  // The input uses LF only. The second round reads the file as the first round rewrote it, which
  // shows the rewrite is stable.
  Spit(dir.File("f.ini"), "[filters]\ntext=[192.168.001.020]\nlevel=3\n[general]\nx=1\n");
  for (int round = 0; round < 2; round++) {
    XFILEINI ini;
    ASSERT_TRUE(ini.Open(Path(dir.File("f.ini")), false));
    EXPECT_EQ(ini.GetNSections(), 2u);
    EXPECT_EQ(Read(ini, u"filters", u"text"), u"[192.168.001.020]");
    EXPECT_EQ(Read(ini, u"filters", u"level"), u"3");
    EXPECT_EQ(Read(ini, u"general", u"x"), u"1");
    EXPECT_TRUE(ini.Close());
  }
  EXPECT_EQ(Slurp(dir.File("f.ini")), " \r\n[FILTERS]\r\ntext=[192.168.001.020]\r\nlevel=3\r\n \r\n[GENERAL]\r\nx=1\r\n");
}

// Bytes that are no UTF-8 cost neither a key nor the rest of a value, and a character
// beyond U+FFFF is written back as it came.
TEST_F(XFileIni, InvalidBytesAndFourByteCharactersSurviveARewrite) {
  // The lone 0xFF inside a value and the 0xF8 that starts a key each become U+FFFD. The four-byte
  // sequence becomes one character above U+FFFF.
  Spit(dir.File("g.ini"), "[s]\nname=a\xFFz\nicon=\xF0\x9F\x98\x80\n\xF8key=1\nlast=2\n");
  for (int round = 0; round < 2; round++) {
    XFILEINI ini;
    ASSERT_TRUE(ini.Open(Path(dir.File("g.ini")), false));
    EXPECT_EQ(Read(ini, u"s", u"name"), u"a\uFFFDz");
    EXPECT_EQ(Read(ini, u"s", u"icon"), u"\U0001F600");
    EXPECT_EQ(Read(ini, u"s", u"\uFFFDkey"), u"1");
    EXPECT_EQ(Read(ini, u"s", u"last"), u"2");
    EXPECT_TRUE(ini.Close());
    // From round 0 on, the replacement characters are stored in their UTF-8 form, and round 1 must
    // reproduce the same bytes.
    EXPECT_EQ(Slurp(dir.File("g.ini")),
              " \r\n[S]\r\nname=a\xEF\xBF\xBDz\r\nicon=\xF0\x9F\x98\x80\r\n\xEF\xBF\xBDkey=1\r\nlast=2\r\n")
        << round;
  }
}

// No file is open here, so every call works only on the sections in memory.
TEST_F(XFileIni, SectionsAndValuesInMemory) {
  XFILEINI ini;
  EXPECT_FALSE(ini.SelectSection(u"general"));
  EXPECT_TRUE(ini.CreateSection(XSTRING(u"general")));
  EXPECT_FALSE(ini.CreateSection(XSTRING(u"GENERAL")));  // exists: selected instead
  EXPECT_TRUE(ini.WriteValue(u"GENERAL", u"xpos", XSTRING(u"10")));
  EXPECT_TRUE(ini.WriteValue(u"server 01", u"name", XSTRING(u"\u00e9t\u00e9")));
  // Writing the key "XPOS" in "general" overwrites "xpos" there instead of adding a key, so the
  // later read gives 12.
  EXPECT_TRUE(ini.WriteValue(u"general", u"XPOS", XSTRING(u"12")));
  EXPECT_EQ(ini.GetNSections(), 2u);
  EXPECT_EQ(Read(ini, u"General", u"xpos"), u"12");
  EXPECT_EQ(Read(ini, u"general", u"ypos"), u"<missing>");
  EXPECT_EQ(Read(ini, u"nosuch", u"xpos"), u"<missing>");
  XSTRING value(u"stale");
  EXPECT_FALSE(ini.ReadValue(u"nosuch", u"xpos", value));
  // A failed ReadValue empties its output, so the caller never sees a stale value.
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_TRUE(ini.DeleteAllSections());
  EXPECT_FALSE(ini.DeleteAllSections());
}

// A file with no section and no key gives Close nothing to write. Close returns false and leaves
// the bytes as they were.
TEST_F(XFileIni, NothingToWriteLeavesTheFile) {
  Spit(dir.File("n.ini"), "just a comment\n");
  XFILEINI ini;
  ASSERT_TRUE(ini.Open(Path(dir.File("n.ini")), false));
  EXPECT_EQ(ini.GetNSections(), 0u);
  EXPECT_FALSE(ini.Close());
  EXPECT_EQ(Slurp(dir.File("n.ini")), "just a comment\n");
  EXPECT_FALSE(ini.Open(Path(dir.File("missing.ini"))));
}

// An ini object destroyed while open writes back on its way out, with the new key b placed after
// a.
TEST_F(XFileIni, DestroyedWhileOpenWritesBack) {
  Spit(dir.File("d.ini"), "[s]\na=1\n");
  {
    XFILEINI ini;
    ASSERT_TRUE(ini.Open(Path(dir.File("d.ini")), false));
    ini.WriteValue(u"s", u"b", XSTRING(u"2"));
  }
  EXPECT_EQ(Slurp(dir.File("d.ini")), " \r\n[S]\r\na=1\r\nb=2\r\n");
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
// The file is larger than one read block by 100 bytes, so its last section lies in the second
// block. That second read is the one made to fail.
TEST_F(XFileIni, AFileReadOnlyInPartIsNeverWrittenBack) {
  // Two blocks of lines; the second cannot be read.
  std::string content = "[general]\r\nxpos=1\r\n";
  while (content.size() < XFILETXT_MAXBUFFER + 100) content += "; filler line that is a comment\r\n";
  content += "[dyndns]\r\nlogin=someone\r\n";
  Spit(dir.File("p.ini"), content);

  XFILEINI ini;
  // The reads: the mark at the open, the mark again, the first block; the second fails.
  w32::FailNext("_fread_nolock", ERROR_READ_FAULT, 3);
  ASSERT_TRUE(ini.Open(Path(dir.File("p.ini")), false));
  EXPECT_TRUE(ini.HaveReadFault());
  EXPECT_EQ(Read(ini, u"general", u"xpos"), u"1");
  EXPECT_EQ(Read(ini, u"dyndns", u"login"), u"<missing>");
  // Because of the read fault, Close refuses to write and returns false, so the unread part of the
  // file is not lost.
  EXPECT_FALSE(ini.Close());
  EXPECT_EQ(Slurp(dir.File("p.ini")), content);

  // A later open that reads it all may write again.
  ASSERT_TRUE(ini.Open(Path(dir.File("p.ini")), false));
  // A fault-free Open clears the fault flag, and writing back is allowed again.
  EXPECT_FALSE(ini.HaveReadFault());
  EXPECT_EQ(Read(ini, u"dyndns", u"login"), u"someone");
  EXPECT_TRUE(ini.Close());
  EXPECT_EQ(Slurp(dir.File("p.ini")), " \r\n[GENERAL]\r\nxpos=1\r\n \r\n[DYNDNS]\r\nlogin=someone\r\n");
}
#endif

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
// A failed write makes Close return false, and the object still ends up closed.
TEST_F(XFileIni, FailedWriteIsReported) {
  Spit(dir.File("w.ini"), "[s]\na=1\n");
  XFILEINI ini;
  ASSERT_TRUE(ini.Open(Path(dir.File("w.ini")), false));
  w32::FailNext("_fwrite_nolock", ERROR_DISK_FULL);
  EXPECT_FALSE(ini.Close());
  EXPECT_FALSE(ini.IsOpen());
}
#endif

namespace {

// Folds only ASCII letters, matching the case rule of the model below.
std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

// Section names are stored upper-cased, since that is how sections are written back; keys keep
// their latest spelling.
TEST_F(XFileIni, SectionsAndKeysMetAgainInAnyCaseMergeAsTheFormatSays) {
  // Sections met again and keys repeated in other spellings, checked against a plain model of
  // the format: the first section of a name (ASCII case ignored) takes every later key of it;
  // a key met again keeps its place and takes the later spelling and value.
  struct KEY {
    std::string key, value;
  };
  struct SECTION {
    std::string name;
    std::vector<KEY> keys;
  };
  std::vector<SECTION> model;
  auto section = [&model](const std::string& name) -> SECTION& {
    for (SECTION& s : model)
      if (UpperAscii(s.name) == UpperAscii(name)) return s;
    model.push_back({name, {}});
    return model.back();
  };
  std::string file;
  std::string current;
  unsigned seed = 12345;
  // This is a linear congruential generator with a fixed seed, so every run builds the same
  // 6000-line file. It takes bits 16 and up of the state, modulo the range.
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  const char* spellings[] = {"sec", "SEC", "Sec"};
  const char* keyspellings[] = {"key", "KEY", "kEy"};
  for (int line = 0; line < 6000; line++) {
    if (line > 0 && next(10) == 0) {
      std::string name = std::string(spellings[next(3)]) + std::to_string(next(30));
      file += "[" + name + "]\r\n";
      current = UpperAscii(name);
      section(current);
    } else {
      std::string key = std::string(keyspellings[next(3)]) + std::to_string(next(200));
      std::string value = "v" + std::to_string(line);
      file += key + "=" + value + "\r\n";
      SECTION& s = section(current);
      bool found = false;
      for (KEY& k : s.keys) {
        if (UpperAscii(k.key) != UpperAscii(key)) continue;
        // A key met again keeps its place but takes the new spelling and value.
        k = {key, value};
        found = true;
        break;
      }
      if (!found) s.keys.push_back({key, value});
    }
  }
  std::string expected;
  for (const SECTION& s : model) {
    expected += " \r\n[" + s.name + "]\r\n";
    for (const KEY& k : s.keys) expected += k.key + "=" + k.value + "\r\n";
  }

  Spit(dir.File("many.ini"), file);
  {
    XFILEINI ini;
    ASSERT_TRUE(ini.Open(Path(dir.File("many.ini")), false));
    // Expected count: one section for each distinct upper-cased name, plus the unnamed one.
    EXPECT_EQ(ini.GetNSections(), model.size());
    EXPECT_TRUE(ini.Close());
  }
  EXPECT_EQ(Slurp(dir.File("many.ini")), expected);
}
