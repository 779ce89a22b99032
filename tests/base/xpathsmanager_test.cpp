// Tests of XPATHSMANAGER: the process-wide path sections and paths built from the root.
#include "testtext.h"
#include "xpathsmanager.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::Text;

// Each test uses the one process-wide manager, so the fixture deletes it after every test and the
// next GetInstance starts with no root and no sections.
class XPathsManager : public testing::Test {
 protected:
  // Without this, the root added by one test would still be held in the next, and the lookups that
  // must fail without a root would find it.
  void TearDown() override { XPATHSMANAGER::DelInstance(); }
};

}  // namespace

// DelInstance returns true only while an instance exists, so a second call in a row returns false.
TEST_F(XPathsManager, InstanceLivesFromFirstUseToDelInstance) {
  XPATHSMANAGER* first = XPATHSMANAGER::GetInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(XPATHSMANAGER::GetInstance(), first);
  EXPECT_TRUE(XPATHSMANAGER::DelInstance());
  EXPECT_FALSE(XPATHSMANAGER::DelInstance());
}

TEST_F(XPathsManager, RootIsHeldWithSlashesAndATrailingSlash) {
  XPATHSMANAGER* m = XPATHSMANAGER::GetInstance();
  // The root is kept with each backslash turned into a slash and one slash added at the end, so
  // "C:\Program Files\Norvane" reads back as "C:/Program Files/Norvane/".
  EXPECT_TRUE(m->AddPathSection(XPATHSMANAGERSECTIONTYPE_ROOT, u"C:\\Program Files\\Norvane"));
  XPATH out;
  EXPECT_TRUE(m->GetPathOfSection(XPATHSMANAGERSECTIONTYPE_ROOT, out, true));
  EXPECT_EQ(Text(out), u"C:/Program Files/Norvane/");

  // With true the root is put in front of the section's path; with false only the section comes
  // back, also ending in a slash.
  EXPECT_TRUE(m->AddPathSection(5, u"scrapers"));
  EXPECT_TRUE(m->GetPathOfSection(5, out, true));
  EXPECT_EQ(Text(out), u"C:/Program Files/Norvane/scrapers/");
  EXPECT_TRUE(m->GetPathOfSection(5, out, false));
  EXPECT_EQ(Text(out), u"scrapers/");

  // A type without a section gives the root alone when asked with it.
  EXPECT_TRUE(m->GetPathOfSection(7, out, true));
  EXPECT_EQ(Text(out), u"C:/Program Files/Norvane/");
  // Asked without the root, type 7 has nothing to give, so the call fails and empties the output.
  EXPECT_FALSE(m->GetPathOfSection(7, out, false));
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(XPathsManager, WithoutRootNothingIsFound) {
  XPATHSMANAGER* m = XPATHSMANAGER::GetInstance();
  // The output starts with text so the test can show that a failed lookup clears it.
  XPATH out(u"stale");
  EXPECT_FALSE(m->GetPathOfSection(XPATHSMANAGERSECTIONTYPE_ROOT, out, true));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_FALSE(m->GetPathOfSection(3, out, true));
  EXPECT_EQ(m->GetPathSection(3), nullptr);
}

TEST_F(XPathsManager, EmptyPathsAndReplacement) {
  XPATHSMANAGER* m = XPATHSMANAGER::GetInstance();
  EXPECT_TRUE(m->AddPathSection(2, u""));  // a new section keeps an empty path empty
  ASSERT_NE(m->GetPathSection(2), nullptr);
  EXPECT_TRUE(m->GetPathSection(2)->GetPath()->IsEmpty());

  EXPECT_TRUE(m->AddPathSection(2, u"a\\b\\"));  // replaced; backslashes become slashes
  EXPECT_EQ(Text(*m->GetPathSection(2)->GetPath()), u"a/b/");
  EXPECT_TRUE(m->AddPathSection(2, u""));  // an existing section's empty path becomes "/"
  EXPECT_EQ(Text(*m->GetPathSection(2)->GetPath()), u"/");

  // The first call finds sections to delete and returns true; the second finds none and returns
  // false.
  EXPECT_TRUE(m->DeleteAllPathSections());
  EXPECT_FALSE(m->DeleteAllPathSections());
  EXPECT_EQ(m->GetPathSection(2), nullptr);
}
