// TTreeView::CompareTexts and a sorted tree's order: the one order of both implementations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vclapplication.h"
#include "vcltreeview.h"

namespace {

TEST(TreeCompare, AsciiCaseFoldedFirstThenLowerCaseFirst) {
  struct CASE {
    std::u16string a, b;
    int sign;
  };
  // The platform's own TVM_SORTCHILDREN orders several of these differently (locale rules
  // put "_x" and digits elsewhere): the trees sort with this comparison on both builds.
  const CASE cases[] = {
      {u"_x", u"192.168.0.1", 1},  {u"192.168.0.1", u"A", -1}, {u"a", u"A", -1},  {u"A", u"a", 1},
      {u"A", u"_x", 1},            {u"ab", u"AB", -1},         {u"aB", u"Ab", -1}, {u"abc", u"ABD", -1},
      {u"a", u"ab", -1},           {u"IP [10.0.0.2]", u"IP [10.0.0.10]", 1},      {u"same", u"same", 0},
      {u"\u00e9", u"z", 1},        {u"", u"a", -1},
  };
  for (const CASE& c : cases) {
    int got = TTreeView::CompareTexts(c.a, c.b);
    int sign = got < 0 ? -1 : got > 0 ? 1 : 0;
    EXPECT_EQ(sign, c.sign) << std::string(c.a.begin(), c.a.end()) << " vs " << std::string(c.b.begin(), c.b.end());
  }
}

TEST(TreeCompare, SortedTreeKeepsTheOrderOfTheComparison) {
  Application->Initialize();
  TTreeView tree(nullptr);
  tree.SetSortType(stText);
  const std::u16string names[] = {u"a", u"_x", u"A", u"192.168.0.1", u"b", u"B"};
  for (const std::u16string& name : names) tree.GetItems()->Add(nullptr, name);
  std::vector<std::u16string> got;
  for (TTreeNode* node = tree.GetItems()->GetFirstNode(); node; node = node->GetNextSibling()) got.push_back(node->GetText());
  const std::vector<std::u16string> expected = {u"192.168.0.1", u"_x", u"a", u"A", u"b", u"B"};
  EXPECT_EQ(got, expected);
  tree.AlphaSort();
  got.clear();
  for (TTreeNode* node = tree.GetItems()->GetFirstNode(); node; node = node->GetNextSibling()) got.push_back(node->GetText());
  EXPECT_EQ(got, expected);
}

}  // namespace
