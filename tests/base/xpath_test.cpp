// Tests of XPATH: slicing paths into drive, folder, name and extension, pieces and separators.
#include "testtext.h"
#include "xpath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::Text;

}  // namespace

// Drive is the text up to and including a colon, folder runs to the last separator inclusive, and
// extension starts at the last full stop. The slices can overlap: ".profile" is both name and
// extension, and in "a.b:c" the drive "a.b:" and the extension ".b:c" share text.
TEST(XPath, GetPathInSlices) {
  struct CASE {
    const XCHAR* path;
    const XCHAR* drive;
    const XCHAR* folder;
    const XCHAR* name;
    const XCHAR* extension;
  } cases[] = {
      {u"C:\\dir\\file.txt", u"C:", u"\\dir\\", u"file", u".txt"},
      {u"file.txt", u"", u"", u"file", u".txt"},
      {u"dir/", u"", u"dir/", u"", u""},
      {u"a.b/c", u"", u"a.b/", u"c", u""},
      {u".profile", u"", u"", u".profile", u".profile"},
      {u"C:file", u"C:", u"", u"file", u""},
      {u"name", u"", u"", u"name", u""},
      {u"/", u"", u"/", u"", u""},
      {u"C:/x/report.final.rtf", u"C:", u"/x/", u"report.final", u".rtf"},
      {u"a.b:c", u"a.b:", u"", u"a", u".b:c"},  // a colon after the full stop: no folder
  };
  for (const CASE& c : cases) {
    XPATH path(c.path);
    XSTRING drive, folder, name, extension;
    // The path's length is streamed into the failure message to tell the cases apart.
    EXPECT_TRUE(path.GetPathInSlices(&drive, &folder, &name, &extension)) << Text(path).size();
    EXPECT_EQ(Text(drive), c.drive);
    EXPECT_EQ(Text(folder), c.folder);
    EXPECT_EQ(Text(name), c.name);
    EXPECT_EQ(Text(extension), c.extension);
  }
}

// A slice the path lacks leaves its out string untouched, and a nullptr out skips that slice. An
// empty path returns false and writes nothing.
TEST(XPath, SlicesThePathLacksAreNotWritten) {
  XPATH path(u"name");
  XSTRING drive(u"keep"), folder(u"keep"), extension(u"keep");
  EXPECT_TRUE(path.GetPathInSlices(&drive, &folder, nullptr, &extension));
  EXPECT_EQ(Text(drive), u"keep");
  EXPECT_EQ(Text(folder), u"keep");
  EXPECT_EQ(Text(extension), u"keep");

  XPATH empty;
  XSTRING name(u"keep");
  EXPECT_FALSE(empty.GetPathInSlices(nullptr, nullptr, &name, nullptr));
  EXPECT_EQ(Text(name), u"keep");
}

TEST(XPath, DriveAndPathAndNameWithExtension) {
  XPATH path(u"C:/x/report.final.rtf");
  XSTRING out;
  EXPECT_TRUE(path.GetNamefileExt(out));
  EXPECT_EQ(Text(out), u"report.final.rtf");
  EXPECT_TRUE(path.GetDriveAndPath(out));
  EXPECT_EQ(Text(out), u"C:/x/");
  EXPECT_TRUE(path.SetOnlyDriveAndPath());
  EXPECT_EQ(Text(path), u"C:/x/");

  XPATH bare(u"file.txt");
  EXPECT_FALSE(bare.GetDriveAndPath(out));
  // out held "C:/x/" from the call above, so a failed GetDriveAndPath still clears it.
  EXPECT_TRUE(out.IsEmpty());
  // "dir/" ends in a separator, so there is no name and extension to return.
  EXPECT_FALSE(XPATH(u"dir/").GetNamefileExt(out));
}

// A piece counts only when a separator follows it, so the trailing "name" is not piece 3, and a
// failed lookup clears out.
TEST(XPath, GetPathSliceCountsOnlyPiecesBeforeASeparator) {
  XPATH path(u"C:/a\\b/name");
  const XCHAR* pieces[] = {u"C:", u"a", u"b"};
  XSTRING out;
  for (int c = 0; c < 3; c++) {
    EXPECT_TRUE(path.GetPathSlice(c, out)) << c;
    EXPECT_EQ(Text(out), pieces[c]);
  }
  EXPECT_FALSE(path.GetPathSlice(3, out));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_FALSE(path.GetPathSlice(-1, out));

  XPATH leading(u"/usr/");
  // A leading separator yields an empty piece at index 0.
  EXPECT_TRUE(leading.GetPathSlice(0, out));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_TRUE(leading.GetPathSlice(1, out));
  EXPECT_EQ(Text(out), u"usr");
}

// When Slash_Add appends, it also turns the backslashes to forward slashes. A path already ending
// in either separator is left as it is, backslashes included, and an empty path becomes "/".
TEST(XPath, Separators) {
  struct CASE {
    const XCHAR* before;
    bool added;
    const XCHAR* after;
  } adds[] = {
      {u"C:\\a\\b", true, u"C:/a/b/"},
      {u"C:\\a\\b\\", false, u"C:\\a\\b\\"},
      {u"", true, u"/"},
      {u"x/", false, u"x/"},
  };
  for (const CASE& c : adds) {
    XPATH path(c.before);
    EXPECT_EQ(path.Slash_Add(), c.added);
    EXPECT_EQ(Text(path), c.after);
  }

  struct DELETE {
    const XCHAR* before;
    bool deleted;
    const XCHAR* after;
  } deletes[] = {
      {u"dir\\/", true, u"dir\\"},
      {u"dir/\\\\", true, u"dir"},
      {u"dir//", true, u"dir"},
      {u"dir", false, u"dir"},
      {u"/", true, u""},
  };
  // The result depends on which separators trail: "dir\\/" keeps its backslash, while "dir/\\\\"
  // loses all three.
  for (const DELETE& c : deletes) {
    XPATH path(c.before);
    EXPECT_EQ(path.Slash_Delete(), c.deleted);
    EXPECT_EQ(Text(path), c.after);
  }

  EXPECT_TRUE(XPATH(u"/").Slash_HaveAtLast());
  EXPECT_TRUE(XPATH(u"a\\").Slash_HaveAtLast());
  EXPECT_FALSE(XPATH().Slash_HaveAtLast());

  XPATH path(u"a/b\\c");
  // true turns every separator into a backslash and false into a forward slash; an empty path
  // returns false.
  EXPECT_TRUE(path.Slash_Normalize(true));
  EXPECT_EQ(Text(path), u"a\\b\\c");
  EXPECT_TRUE(path.Slash_Normalize(false));
  EXPECT_EQ(Text(path), u"a/b/c");
  XPATH empty;
  EXPECT_FALSE(empty.Slash_Normalize(false));
}

// XPATH takes assignment from a char literal and appends a char16_t literal and an XSTRING the way
// a string does.
TEST(XPath, AssignsAndAppendsAsAString) {
  XPATH path;
  path = "root";
  path += u"/sub";
  XSTRING tail(u"/f.ini");
  path += tail;
  EXPECT_EQ(Text(path), u"root/sub/f.ini");
  XPATH copy;
  copy = path;
  EXPECT_EQ(Text(copy), u"root/sub/f.ini");
}
