// Tests of XSTRING storage, assignment, appending, trimming, comparison, search and extraction.
#include "xstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "testtext.h"
#include "xbuffer.h"

namespace {

using testsupport::Text;

// Every character from the size up to and including the capacity must be 0.
void ExpectInvariants(const XSTRING& s) {
  // A string with no storage still reports a size of 0 and a readable zero through Get.
  if (s.GetCapacity() == 0) {
    EXPECT_EQ(s.GetSize(), 0u);
    EXPECT_EQ(s.Get()[0], 0);
    return;
  }
  // Capacity is above the size so the terminating zero always fits, and it grows only in whole
  // blocks of 64.
  EXPECT_GT(s.GetCapacity(), s.GetSize());
  EXPECT_EQ(s.GetCapacity() % 64, 0u);
  // The loop runs up to and including the capacity, so the storage holds capacity + 1 characters.
  for (XDWORD i = s.GetSize(); i <= s.GetCapacity(); i++) ASSERT_EQ(s.Get()[i], 0) << "index " << i;
}

TEST(XStringStorage, CapacityGrowsInBlocksOf64AndZeroesTheTail) {
  struct {
    XDWORD size;
    XDWORD capacity;
  } cases[] = {{1, 64}, {63, 64}, {64, 128}, {127, 128}, {128, 192}, {1000, 1024}};
  for (auto c : cases) {
    XSTRING s;
    EXPECT_TRUE(s.ReAllocBuffer(c.size));
    EXPECT_EQ(s.GetSize(), c.size);
    EXPECT_EQ(s.GetCapacity(), c.capacity) << c.size;
    ExpectInvariants(s);
  }
  XSTRING s(u"hello world");
  EXPECT_TRUE(s.ReAllocBuffer(5));  // shrinking keeps the storage, zeroes the rest
  EXPECT_EQ(s.GetCapacity(), 64u);
  EXPECT_EQ(Text(s), u"hello");
  ExpectInvariants(s);
  EXPECT_TRUE(s.ReAllocBuffer(200));  // growing keeps the text
  // Growing to 200 rounds up to the next block of 64 above it, which is 256.
  EXPECT_EQ(s.GetCapacity(), 256u);
  EXPECT_EQ(std::u16string(s.Get()), u"hello");
  ExpectInvariants(s);
  // A size of 0 releases the storage, so the FreeBuffer that follows finds nothing and returns
  // false.
  EXPECT_TRUE(s.ReAllocBuffer(0));
  EXPECT_EQ(s.GetCapacity(), 0u);
  EXPECT_FALSE(s.FreeBuffer());
}

TEST(XStringStorage, SizedStringCountsAsEmptyUntilCutAtItsFirstZero) {
  // XSTRING(256) holds 256 zero characters: IsEmpty looks at the first character and reports true,
  // while Empty returns false and leaves the size at 256.
  XSTRING s(256);
  EXPECT_EQ(s.GetSize(), 256u);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(s.Empty());
  EXPECT_EQ(s.GetSize(), 256u);
  // AdjustSize with no arguments cuts at the first zero, here index 0, which releases the storage.
  EXPECT_TRUE(s.AdjustSize());
  EXPECT_EQ(s.GetCapacity(), 0u);

  // A platform call writes a zero-terminated text into the room; AdjustSize cuts it.
  XSTRING room;
  // On an empty string, AdjustSize(100) makes 100 zero characters of room.
  EXPECT_TRUE(room.AdjustSize(100));
  EXPECT_EQ(room.GetSize(), 100u);
  std::memcpy(room.Get(), u"abc", 4 * sizeof(XCHAR));
  // The cut falls at the zero written after "abc", so the size becomes 3.
  EXPECT_TRUE(room.AdjustSize());
  EXPECT_EQ(Text(room), u"abc");
  ExpectInvariants(room);
}

TEST(XStringStorage, GetNeverReturnsNull) {
  XSTRING s;
  ASSERT_NE(s.Get(), nullptr);
  EXPECT_EQ(s.Get()[0], 0);
  // The static GetSize counts up to the first zero and gives 0 for a null pointer.
  EXPECT_EQ(XSTRING::GetSize(u"four"), 4u);
  EXPECT_EQ(XSTRING::GetSize(nullptr), 0u);
}

// CreateOEM keeps only the low byte of each character, so 0x00E9 gives 0xE9 and 0x0141 gives 0x41.
// The caller frees the buffer with delete[], and an empty string still gets a buffer holding its
// terminator.
TEST(XStringStorage, CreateOEMGivesLowBytes) {
  XSTRING s(u"a\u00E9\u0141");
  char* oem = nullptr;
  ASSERT_TRUE(s.CreateOEM(oem));
  EXPECT_EQ(static_cast<unsigned char>(oem[0]), 'a');
  EXPECT_EQ(static_cast<unsigned char>(oem[1]), 0xE9);
  EXPECT_EQ(static_cast<unsigned char>(oem[2]), 0x41);
  EXPECT_EQ(oem[3], 0);
  delete[] oem;
  XSTRING empty;
  ASSERT_TRUE(empty.CreateOEM(oem));
  EXPECT_EQ(oem[0], 0);
  delete[] oem;
}

// A char source is sign-extended, so 0xE9 becomes 0xFFE9. A counted XBYTE source is zero-extended
// to 0x00E9 and keeps its embedded zero.
TEST(XStringSet, WideningRulesOfEightBitSources) {
  XSTRING s;
  const char signedtext[] = {'a', static_cast<char>(0xE9), 0};
  EXPECT_TRUE(s.Set(signedtext));
  EXPECT_EQ(Text(s), (std::u16string{u'a', 0xFFE9}));
  const XBYTE bytes[] = {0xE9, 0x00, 0x41};
  EXPECT_TRUE(s.Set(bytes, 3));
  EXPECT_EQ(Text(s), (std::u16string{0x00E9, 0, u'A'}));
  EXPECT_TRUE(s.IsEmpty() == false);
  EXPECT_TRUE(s.Add(signedtext));  // appends at the first zero
  // The two added characters land at index 1 over the zero and the 'A', and the size grows by 2
  // from 3 to 5.
  EXPECT_EQ(s.GetSize(), 5u);
  EXPECT_EQ(std::u16string(s.Get()), (std::u16string{0x00E9, u'a', 0xFFE9}));
}

TEST(XStringSet, ResultsForNullEmptyAndCountedSources) {
  XSTRING s(u"old");
  // A null source fails, and it still empties the string.
  EXPECT_FALSE(s.Set(static_cast<const XCHAR*>(nullptr)));
  EXPECT_EQ(s.GetSize(), 0u);
  s = u"old";
  EXPECT_FALSE(s.Set(static_cast<const char*>(nullptr)));
  EXPECT_EQ(s.GetSize(), 0u);
  s = u"old";
  // An empty text succeeds and releases the storage, as do a count of 0 and a single zero
  // character below.
  EXPECT_TRUE(s.Set(u""));
  EXPECT_EQ(s.GetCapacity(), 0u);
  // A counted Set copies exactly that many characters, so the embedded zero stays part of the
  // text.
  EXPECT_TRUE(s.Set(u"a\0b", 3));
  EXPECT_EQ(Text(s), std::u16string(u"a\0b", 3));
  EXPECT_TRUE(s.Set(u"abc", 0));
  EXPECT_EQ(s.GetCapacity(), 0u);
  EXPECT_FALSE(s.Set(static_cast<const XBYTE*>(nullptr), 2));
  EXPECT_TRUE(s.Set(u'x'));
  EXPECT_EQ(Text(s), u"x");
  EXPECT_TRUE(s.Set(XCHAR(0)));
  EXPECT_EQ(s.GetCapacity(), 0u);

  XSTRING inner;
  inner.Set(u"a\0b", 3);
  // The copy constructor keeps the whole size, including what lies behind the zero.
  XSTRING copy(inner);
  EXPECT_EQ(Text(copy), std::u16string(u"a\0b", 3));
  copy = XSTRING();
  EXPECT_EQ(copy.GetCapacity(), 0u);
}

// Each byte is widened, and all 3 are kept, the trailing zero too, which is why the size after the
// assignment below is 3.
TEST(XStringSet, FromBuffer) {
  XBUFFER buffer;
  const XBYTE bytes[] = {'h', 0xE9, 0};
  EXPECT_TRUE(buffer.Add(bytes, 3));
  XSTRING s;
  EXPECT_TRUE(s.Set(buffer));
  EXPECT_EQ(Text(s), (std::u16string{u'h', 0xE9, 0}));
  s = u"x";
  s = buffer;
  EXPECT_EQ(s.GetSize(), 3u);
}

TEST(XStringSet, SourceInsideTheStringItself) {
  XSTRING s(u"hello world");
  EXPECT_TRUE(s.Set(s));
  EXPECT_EQ(Text(s), u"hello world");
  // The source points into the storage that is being rewritten, six characters in, and the result
  // is still "world".
  EXPECT_TRUE(s.Set(s.Get() + 6));
  EXPECT_EQ(Text(s), u"world");
  ExpectInvariants(s);
  EXPECT_TRUE(s.Set(s.Get() + 1, 3));
  EXPECT_EQ(Text(s), u"orl");
  ExpectInvariants(s);
  s = s.Get();
  EXPECT_EQ(Text(s), u"orl");

  // Appending the string to itself across a block boundary reallocates the storage.
  XSTRING grow;
  // ReAllocBuffer(40) gives 40 zeros inside a 64-character block, which are then filled directly
  // through Get.
  grow.ReAllocBuffer(40);
  for (XDWORD i = 0; i < 40; i++) grow.Get()[i] = static_cast<XCHAR>(u'a' + i % 26);
  std::u16string expected = Text(grow) + Text(grow);
  // Eighty characters no longer fit in capacity 64, so the storage grows while its old contents
  // are the source.
  EXPECT_TRUE(grow.Add(grow));
  EXPECT_EQ(Text(grow), expected);
  expected += expected.substr(10);
  // The source starts 10 characters into the current 80, so 70 characters are appended and the
  // size becomes 150.
  EXPECT_TRUE(grow.Add(grow.Get() + 10));
  EXPECT_EQ(Text(grow), expected);
  grow += grow;
  EXPECT_EQ(grow.GetSize(), expected.size() * 2);
  ExpectInvariants(grow);
}

TEST(XStringAdd, ResultsAndAppendPoint) {
  XSTRING s;
  // Each of these empty sources returns false and allocates nothing, as the capacity of 0 below
  // confirms; XSTRING(10) counts as empty because its first character is zero.
  EXPECT_FALSE(s.Add(u""));
  EXPECT_FALSE(s.Add(""));
  EXPECT_FALSE(s.Add(static_cast<const XCHAR*>(nullptr)));
  EXPECT_FALSE(s.Add(XCHAR(0)));
  EXPECT_FALSE(s.Add(XSTRING(10)));  // counts as empty
  EXPECT_EQ(s.GetCapacity(), 0u);
  EXPECT_TRUE(s.Add(u"ab"));
  EXPECT_TRUE(s.Add("cd"));
  EXPECT_TRUE(s.Add(u'e'));
  s += u"f";
  s += XSTRING(u"g");
  s += u'h';
  EXPECT_EQ(Text(s), u"abcdefgh");
  ExpectInvariants(s);

  // Room made for a platform call: the added text lands at the first zero; the size counts all.
  XSTRING room(4);
  EXPECT_TRUE(room.Add(u"xy"));
  EXPECT_EQ(room.GetSize(), 6u);
  EXPECT_EQ(std::u16string(room.Get()), u"xy");
}

TEST(XStringAdd, AppendPointAfterEveryKindOfChange) {
  // Each change below can leave a zero inside the size; the next Add lands at that zero and the
  // characters behind it stay.
  using namespace std::string_literals;
  // For example, ReAllocBuffer(10) turns "abcdef" into "abcdef" plus four zeros, and "XY" then
  // lands at index 6 with a final size of 12.
  struct CASE {
    const char* what;
    void (*change)(XSTRING&);
    std::u16string after;  // the whole text, its size characters, after adding "XY"
  };
  const CASE cases[] = {
      {"written through Get", [](XSTRING& s) { s.Get()[2] = 0; }, u"abXYef\0\0"s},
      {"grown with zeros", [](XSTRING& s) { s.ReAllocBuffer(10); }, u"abcdefXY\0\0\0\0"s},
      {"set with a zero inside", [](XSTRING& s) { s.Set(u"a\0cdef", 6); }, u"aXYdef\0\0"s},
      {"added a zero-holding string",
       [](XSTRING& s) {
         XSTRING zeros;
         zeros.Set(u"\0\0z", 3);
         zeros.Add(u"q");  // lands at the first zero: "q", zero, "z", zero
         // The empty-looking start of zeros is still appended at the end of "abcdef"; the later
         // "XY" then lands at its first zero, over the zero and "z" after "q".
         s.Add(zeros);
       },
       u"abcdefqXY\0\0\0"s},
      {"no change", [](XSTRING&) {}, u"abcdefXY"s},
  };
  for (const CASE& c : cases) {
    XSTRING s;
    ASSERT_TRUE(s.Add(u"abc"));
    ASSERT_TRUE(s.Add(u"def"));
    c.change(s);
    ASSERT_TRUE(s.Add(u"XY")) << c.what;
    EXPECT_EQ(Text(s), c.after) << c.what;
    ExpectInvariants(s);
  }
}

TEST(XStringAdd, ManySmallAddsBuildTheWholeText) {
  // Enough lines that scanning the text and regrowing it at every Add would take seconds.
  const int lines = 40000;
  const std::u16string line = u"line of twenty-seven chars\n";
  XSTRING s;
  std::u16string expected;
  for (int c = 0; c < lines; c++) {
    ASSERT_TRUE(s.Add(line.c_str()));
    ASSERT_TRUE(s.Add(static_cast<XCHAR>(u'0' + c % 10)));
    expected += line;
    expected += static_cast<char16_t>(u'0' + c % 10);
  }
  EXPECT_EQ(s.GetSize(), expected.size());
  EXPECT_TRUE(Text(s) == expected);
  ExpectInvariants(s);
  XSTRING copy;
  for (int c = 0; c < 3; c++) ASSERT_TRUE(copy.Add(s));  // whole strings, also of itself below
  EXPECT_EQ(copy.GetSize(), 3 * expected.size());
  // Adding the string to itself doubles a text of over a million characters in one step.
  ASSERT_TRUE(s.Add(s));
  EXPECT_TRUE(Text(s) == expected + expected);
}

TEST(XStringCharacters, AccessAndCounts) {
  XSTRING abc(u"abc");
  XSTRING empty;
  // GetCharacter clamps its index: a negative index gives the first character, an index past the
  // end gives the last, and an empty string gives 0.
  EXPECT_EQ(abc.GetCharacter(-5), u'a');
  EXPECT_EQ(abc.GetCharacter(1), u'b');
  EXPECT_EQ(abc.GetCharacter(10), u'c');
  EXPECT_EQ(empty.GetCharacter(-5), 0);
  EXPECT_EQ(empty.GetCharacter(10), 0);
  EXPECT_EQ(XSTRING(u"/").GetLastCharacter(), u'/');
  EXPECT_EQ(XSTRING(u"ab").GetLastCharacter(), u'b');
  EXPECT_EQ(empty.GetLastCharacter(), 0);
  XSTRING inner;
  inner.Set(u"ab\0cd", 5);
  // GetLastCharacter stops at the first zero, so "ab\0cd" gives 'b'.
  EXPECT_EQ(inner.GetLastCharacter(), u'b');
  EXPECT_EQ(XSTRING(u"a.b.c").GetNCharacters(u'.'), 2u);

  // Spaces, tabs, CR and LF alone do not count as characters.
  EXPECT_FALSE(XSTRING(u" \t\r\n").HaveCharacters());
  EXPECT_TRUE(XSTRING(u" x ").HaveCharacters());
  EXPECT_TRUE(XSTRING(u"0123").HaveOnlyNumbers());
  EXPECT_FALSE(XSTRING(u"12a").HaveOnlyNumbers());
  // An empty string has no numbers, yet every one of its characters is valid for any set; a null
  // set fails.
  EXPECT_FALSE(empty.HaveOnlyNumbers());
  EXPECT_TRUE(XSTRING(u"-12").AreValidCharacters(u"0123456789-+"));
  EXPECT_FALSE(XSTRING(u"1.2").AreValidCharacters(u"0123456789-+"));
  EXPECT_TRUE(empty.AreValidCharacters(u"x"));
  EXPECT_FALSE(abc.AreValidCharacters(nullptr));
}

// Only ASCII letters change case: é and š stay as they are, and '{', which follows 'z', is not a
// letter. Character_IsBlank accepts 0, 9, 10, 13 and 32, but not 11.
TEST(XStringCharacters, ClassesKnowOnlyAscii) {
  XSTRING s;
  s.Set(u"aZ1\u00E9\u0161z");
  EXPECT_TRUE(s.ToUpperCase());
  EXPECT_EQ(Text(s), u"AZ1\u00E9\u0161Z");
  EXPECT_FALSE(XSTRING().ToUpperCase());
  EXPECT_FALSE(XSTRING::Character_IsAlpha(0xE9));
  EXPECT_FALSE(XSTRING::Character_IsNumber(0x0661));
  for (XCHAR blank : {0, 9, 10, 13, 32}) EXPECT_TRUE(XSTRING::Character_IsBlank(blank)) << int(blank);
  EXPECT_FALSE(XSTRING::Character_IsBlank(11));
  EXPECT_EQ(XSTRING::Character_ToUpper(u'{'), u'{');
}

// The count is clipped at the end. An index equal to the size fails, as does any deletion from an
// empty string, and deleting every character releases the storage.
TEST(XStringDelete, DeleteCharactersByIndex) {
  XSTRING s(u"hello");
  EXPECT_TRUE(s.DeleteCharacters(1, 100));
  EXPECT_EQ(Text(s), u"h");
  s = u"hello";
  EXPECT_TRUE(s.DeleteCharacters(1, 2));
  EXPECT_EQ(Text(s), u"hlo");
  ExpectInvariants(s);
  EXPECT_TRUE(s.DeleteCharacters(0, 0));
  EXPECT_FALSE(s.DeleteCharacters(3, 1));
  EXPECT_FALSE(XSTRING().DeleteCharacters(0, 1));
  EXPECT_TRUE(s.DeleteCharacters(0, 3));
  EXPECT_EQ(s.GetCapacity(), 0u);
}

TEST(XStringDelete, DeleteCharacterAndTrimming) {
  struct {
    const XCHAR* text;
    XCHAR character;
    int where;
    const XCHAR* expected;
  } cases[] = {
      {u"  a ", u' ', XSTRINGCONTEXT_ATFIRST, u"a "},
      {u"  a ", u' ', XSTRINGCONTEXT_ATEND, u"  a"},
      {u" a b ", u' ', XSTRINGCONTEXT_ALLSTRING, u"ab"},
      {u"xxx", u'x', XSTRINGCONTEXT_ATEND, u""},
      {u"xxx", u'x', XSTRINGCONTEXT_ATFIRST, u""},
      {u"abc", u'x', 7, u"abc"},
  };
  // A where value of 7 is not one of the contexts; the text stays unchanged and the call still
  // returns true.
  for (auto& c : cases) {
    XSTRING s(c.text);
    EXPECT_TRUE(s.DeleteCharacter(c.character, c.where));
    EXPECT_EQ(Text(s), c.expected) << std::string(c.text, c.text + XSTRING::GetSize(c.text));
    ExpectInvariants(s);
  }
  XSTRING empty;
  EXPECT_FALSE(empty.DeleteCharacter(u' ', XSTRINGCONTEXT_ATFIRST));

  // One pass per kind in the order tab, LF, CR, space: a space before a tab leaves the tab.
  XSTRING s(u" \tx");
  EXPECT_TRUE(s.DeleteNoCharacters(XSTRINGCONTEXT_ATFIRST));
  EXPECT_EQ(Text(s), u"\tx");
  s = u"x\r\n \t";
  EXPECT_TRUE(s.DeleteNoCharacters(XSTRINGCONTEXT_ATEND));
  EXPECT_EQ(Text(s), u"x\r\n");
  s = u"\t\t";
  EXPECT_FALSE(s.DeleteNoCharacters(XSTRINGCONTEXT_ATEND));  // empty after the tab pass
}

TEST(XStringDelete, DeleteCharactersOfASet) {
  XSTRING s(u"-+a-b+-");
  // For the start and the end, the result is the number of characters trimmed: two at each side
  // here.
  EXPECT_EQ(s.DeleteCharacters(u"-+", 0, XSTRINGCONTEXT_ATFIRST), 2);
  EXPECT_EQ(Text(s), u"a-b+-");
  EXPECT_EQ(s.DeleteCharacters(u"-+", 0, XSTRINGCONTEXT_ATEND), 2);
  EXPECT_EQ(Text(s), u"a-b");
  EXPECT_EQ(s.DeleteCharacters(u"-+", 0, XSTRINGCONTEXT_ALLSTRING), 1);
  EXPECT_EQ(Text(s), u"ab");
  ExpectInvariants(s);
  s = u"++";
  // A trim at the end that removes every character returns -1 and leaves size 0, and an ATFIRST
  // trim of that empty string returns 0.
  EXPECT_EQ(s.DeleteCharacters(u"+", 0, XSTRINGCONTEXT_ATEND), -1);
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.DeleteCharacters(u"+", 0, XSTRINGCONTEXT_ATFIRST), 0);
  s = u"++";
  EXPECT_EQ(s.DeleteCharacters(u"+", 0, XSTRINGCONTEXT_ALLSTRING), 1);
  EXPECT_EQ(s.GetCapacity(), 0u);
  s = u"abc";
  // A start of 5 past the size 3 also gives -1 and empties the string, while an unknown context of
  // 9 returns 0 and changes nothing.
  EXPECT_EQ(s.DeleteCharacters(u"x", 5, XSTRINGCONTEXT_ATEND), -1);  // a start past the size
  EXPECT_EQ(s.GetSize(), 0u);
  s = u"abc";
  EXPECT_EQ(s.DeleteCharacters(u"x", 0, 9), 0);
  EXPECT_EQ(Text(s), u"abc");
}

TEST(XStringCompare, FromTheLastCharacter) {
  struct {
    const XCHAR* a;
    const XCHAR* b;
    bool ignorecase;
    int expected;
  } cases[] = {
      {u"ab", u"abc", false, -1}, {u"abc", u"ab", false, 1}, {u"ab", u"ba", false, 1},
      {u"ba", u"ab", false, -1},  {u"ABC", u"abc", true, 0},  {u"ABC", u"abc", false, -1},
      {u"", u"", false, 0},       {u"a1", u"A1", true, 0},    {u"\u00C9", u"\u00E9", true, -1},
      {u"b\u8000", u"a\u0001", false, 1},  // characters are unsigned
  };
  // Comparison starts at the last character: "ab" against "ba" compares 'b' with 'a' first and
  // gives 1. Ignoring case only folds ASCII, so É against é still gives -1. Characters compare as
  // unsigned, so 0x8000 is above 0x0001.
  for (auto& c : cases) {
    XSTRING a(c.a);
    EXPECT_EQ(a.Compare(c.b, c.ignorecase), c.expected);
    EXPECT_EQ(a.Compare(XSTRING(c.b), c.ignorecase), c.expected);
  }
  // A null text compares equal to an empty string and below any non-empty one.
  EXPECT_EQ(XSTRING().Compare(static_cast<const XCHAR*>(nullptr)), 0);
  EXPECT_EQ(XSTRING(u"a").Compare(static_cast<const XCHAR*>(nullptr)), 1);
}

TEST(XStringFind, TextAndCharacter) {
  XSTRING hello(u"hello");
  EXPECT_EQ(hello.Find(u"lo"), 3);
  EXPECT_EQ(hello.Find(u"l", false, 3), 3);
  // With start 4, "lo" would need characters up to index 5 of the five-character "hello", so the
  // search fails.
  EXPECT_EQ(hello.Find(u"lo", false, 4), -1);  // start above size - m
  EXPECT_EQ(hello.Find(u"hello!"), -1);
  EXPECT_EQ(hello.Find(u"LL", true), 2);
  EXPECT_EQ(hello.Find(u"LL"), -1);
  // An empty needle, a negative start and an empty haystack all give -1.
  EXPECT_EQ(hello.Find(u""), -1);
  EXPECT_EQ(hello.Find(u"h", false, -1), -1);
  EXPECT_EQ(XSTRING().Find(u"a"), -1);
  EXPECT_EQ(hello.Find(XSTRING(u"ell")), 1);
  EXPECT_EQ(hello.FindCharacter(u'l'), 2);
  // With the reverse flag and a start of 0, the later 'l' at index 3 is found. A start of 5 fails
  // in both directions.
  EXPECT_EQ(hello.FindCharacter(u'l', 0, true), 3);
  EXPECT_EQ(hello.FindCharacter(u'l', 2, true), 2);
  EXPECT_EQ(hello.FindCharacter(u'h', 1), -1);
  EXPECT_EQ(hello.FindCharacter(u'h', 5), -1);
  EXPECT_EQ(hello.FindCharacter(u'o', 5, true), -1);
}

TEST(XStringCopy, BetweenMarksAndIndexes) {
  XSTRING s(u"a<bc>d");
  XSTRING result(u"stale");
  // The return value is the index just past the end mark, here 5, after '>' at index 4. Without an
  // end mark the copy runs to the end and returns the size 6; without a start mark it returns -1
  // and empties the result.
  EXPECT_EQ(s.Copy(u"<", u">", false, 0, result), 5);
  EXPECT_EQ(Text(result), u"bc");
  EXPECT_EQ(s.Copy(u"<", u"#", false, 0, result), 6);  // end mark missing: to the end
  EXPECT_EQ(Text(result), u"bc>d");
  EXPECT_EQ(s.Copy(u"[", u">", false, 0, result), -1);
  EXPECT_TRUE(result.IsEmpty());
  // A null start mark copies from the beginning up to '<'.
  EXPECT_EQ(s.Copy(nullptr, u"<", false, 0, result), 2);
  EXPECT_EQ(Text(result), u"a");
  XSTRING upper(u"xSTARTyENDz");
  EXPECT_EQ(upper.Copy(u"start", u"end", true, 0, result), 10);
  EXPECT_EQ(Text(result), u"y");

  // From index 2 up to '>' returns 5. From index 5 the mark lies behind, so the copy runs to the
  // end and returns 6, and an index equal to the size fails.
  EXPECT_EQ(s.Copy(2, u">", false, result), 5);
  EXPECT_EQ(Text(result), u"bc");
  EXPECT_EQ(s.Copy(5, u">", false, result), 6);  // the mark lies before the start
  EXPECT_EQ(Text(result), u"d");
  EXPECT_EQ(s.Copy(6, u">", false, result), -1);
  // Copy(1, 3) takes indexes 1 and 2, "<b", and returns the size 6. An empty range from 3 to 3
  // fails.
  EXPECT_EQ(s.Copy(1, 3, result), 6);
  EXPECT_EQ(Text(result), u"<b");
  EXPECT_EQ(s.Copy(3, 3, result), -1);
  EXPECT_EQ(s.Copy(4, result), 6);
  EXPECT_EQ(Text(result), u">d");

  // The result may be the string itself.
  EXPECT_EQ(s.Copy(u"<", u">", false, 0, s), 5);
  EXPECT_EQ(Text(s), u"bc");
}

// Between marks the range is appended character by character, and a zero adds nothing; a copy
// by indexes takes the range as it is.
TEST(XStringCopy, ZerosBetweenMarksAreLeftOut) {
  const XCHAR raw[] = {u'a', u'<', u'b', 0, u'c', u'>', u'd', 0, 0, u'e'};
  XSTRING s;
  ASSERT_TRUE(s.Set(raw, 10));
  XSTRING result;
  // '<' is at 1 and '>' at 5: the zero at 3 is skipped, the result "bc" has size 2, and 6 is
  // returned.
  EXPECT_EQ(s.Copy(u"<", u">", false, 0, result), 6);
  EXPECT_EQ(Text(result), u"bc");
  EXPECT_EQ(result.GetSize(), 2u);
  EXPECT_EQ(s.Copy(u">", nullptr, false, 0, result), 10);
  EXPECT_EQ(Text(result), u"de");
  EXPECT_EQ(s.Copy(2, u">", false, result), 6);
  EXPECT_EQ(Text(result), u"bc");
  // The range holds only the zeros at 7 and 8, so the result has size 0, and the return value 10
  // lies just past 'e' at 9.
  EXPECT_EQ(s.Copy(7, u"e", false, result), 10);  // nothing but zeros in the range
  EXPECT_EQ(result.GetSize(), 0u);
  // A copy by indexes keeps the zero at 3, giving 'b', zero, 'c'.
  EXPECT_EQ(s.Copy(2, 5, result), 10);
  EXPECT_EQ(Text(result), (std::u16string{u'b', 0, u'c'}));
}

// Reads between Adds: on strings built by Adds (both this one and the argument), each read
// gives what it gives on the same texts set afresh, and the Adds after it still land at the
// first zero character, also where the text holds one.
TEST(XStringAdd, ReadsBetweenAddsGiveTheResultsOfFreshStrings) {
  using namespace std::string_literals;
  // Each read is turned into text with 2 added to its integer result, so -1 becomes character 1
  // and still fits a char16_t.
  struct READ {
    const char* name;
    std::u16string (*read)(const XSTRING& s, const XSTRING& arg);
  };
  const READ reads[] = {
      {"Compare text", [](const XSTRING& s, const XSTRING& arg) { return std::u16string(1, char16_t(2 + s.Compare(arg.Get()))); }},
      {"Compare string", [](const XSTRING& s, const XSTRING& arg) { return std::u16string(1, char16_t(2 + s.Compare(arg, true))); }},
      {"Find text", [](const XSTRING& s, const XSTRING&) { return std::u16string(1, char16_t(2 + s.Find(u"b<"))); }},
      {"Find string", [](const XSTRING& s, const XSTRING& arg) { return std::u16string(1, char16_t(2 + s.Find(arg, true, 1))); }},
      {"Copy between marks",
       [](const XSTRING& s, const XSTRING&) {
         XSTRING r;
         int next = s.Copy(u"<", u">", false, 0, r);
         return std::u16string(1, char16_t(2 + next)) + Text(r);
       }},
      {"Copy from an index to a mark",
       [](const XSTRING& s, const XSTRING&) {
         XSTRING r;
         int next = s.Copy(1, u">", true, r);
         return std::u16string(1, char16_t(2 + next)) + Text(r);
       }},
  };
  // After each piece is added, the read on the built strings must equal the read on strings set
  // afresh from the model texts.
  const std::u16string pieces[] = {u"a<b", u">", u"B<", u"c>d", u"<", u"e", u">f"};
  for (bool zeroinside : {false, true}) {
    for (const READ& r : reads) {
      SCOPED_TRACE(std::string(r.name) + (zeroinside ? ", text holding a zero" : ""));
      XSTRING s, arg;
      std::u16string model, argmodel;
      if (zeroinside) {
        // The built string starts as "x", zero, "y", so the first Add lands at index 1 over the
        // zero and the "y".
        ASSERT_TRUE(s.Set(u"x\0y", 3));
        model = u"x\0y"s;
      }
      for (const std::u16string& piece : pieces) {
        ASSERT_TRUE(s.Add(piece.c_str()));
        ASSERT_TRUE(arg.Add(piece.c_str()));
        // An Add lands at the first zero, over what follows it; the size grows by the piece.
        size_t at = std::min(model.find(u'\0'), model.size());
        model.resize(model.size() + piece.size(), u'\0');
        model.replace(at, piece.size(), piece);
        argmodel += piece;
        XSTRING fresh, freshargument;
        ASSERT_TRUE(fresh.Set(model.data(), static_cast<XDWORD>(model.size())));
        ASSERT_TRUE(freshargument.Set(argmodel.c_str()));
        // The size of the fresh text is printed only to help with a failure.
        EXPECT_EQ(r.read(s, arg), r.read(fresh, freshargument)) << Text(fresh).size();
      }
      EXPECT_EQ(Text(s), model);
      EXPECT_EQ(Text(arg), argmodel);
      ExpectInvariants(s);
    }
  }
}

TEST(XStringAdjustSize, PadAndCut) {
  struct {
    const XCHAR* text;
    XDWORD size;
    bool atstart;
    const XCHAR* fill;
    bool fillistext;
    const XCHAR* expected;
  } cases[] = {
      {u"42", 5, true, u"0", false, u"00042"},
      {u"x", 3, false, u"ab", true, u"xabab"},
      {u"x", 3, false, u"ab", false, u"xaa"},
      {u"x", 3, true, u"ab", true, u"ababx"},
      {u"", 2, false, u"-", false, u"--"},
      {u"hello", 1, false, nullptr, false, u"h"},
  };
  for (auto& c : cases) {
    XSTRING s(c.text);
    EXPECT_TRUE(s.AdjustSize(c.size, c.atstart, c.fill, c.fillistext));
    EXPECT_EQ(Text(s), c.expected);
    ExpectInvariants(s);
  }
  XSTRING same(u"abc");
  // A size equal to the current one returns false, and AdjustSize(5) with no fill pads with zeros.
  EXPECT_FALSE(same.AdjustSize(3, false, u"x"));
  EXPECT_TRUE(same.AdjustSize(5));
  EXPECT_EQ(Text(same), std::u16string(u"abc\0\0", 5));
}

TEST(XStringAdjustSize, FillTextTooLongForAStringFails) {
  // Growth times the fill's length beyond what a string holds: refused, the text unchanged.
  struct {
    XDWORD size;
    bool atstart;
  } cases[] = {{0x80000001u, false}, {0x80000001u, true}, {0xFFFFFFFFu, false}};
  for (auto& c : cases) {
    XSTRING s(u"x");
    EXPECT_FALSE(s.AdjustSize(c.size, c.atstart, u"ab", true));
    EXPECT_EQ(Text(s), u"x");
    ExpectInvariants(s);
  }
}

}  // namespace
