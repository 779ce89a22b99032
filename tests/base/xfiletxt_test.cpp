// Tests of XFILETXT on real files: marks, line ends, block boundaries, round trips and faults.
#include "xfiletxt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport.h"
#include "testtext.h"
#include "w32testplatform.h"
#include "xbuffer.h"

namespace {

using testsupport::Text;
using testsupport::Slurp;
using testsupport::Spit;

// Builds the path argument for Open and Create from a narrow string through XSTRING::Set(const
// char*).
XSTRING Path(const std::string& path) {
  XSTRING s;
  s.Set(path.c_str());
  return s;
}

// Copies every line, in order, into standard strings so a whole file's content can be checked with
// one EXPECT_EQ.
std::vector<std::u16string> Lines(const XFILETXT& txt) {
  std::vector<std::u16string> out;
  for (int c = 0; c < txt.GetNLines(); c++) out.push_back(Text(*txt.GetLine(c)));
  return out;
}

// Reads a whole file as the text file sees it.
std::vector<std::u16string> ReadLines(const std::string& path, XFILETXTFORMATCHAR* format = nullptr) {
  // Lines are collected after Close, so they are held by the object rather than read from the
  // file. The format is copied out only when the caller gives a place for it. A failed expectation
  // is reported, but whatever lines were read are still returned.
  XFILETXT txt;
  EXPECT_TRUE(txt.Open(Path(path)));
  EXPECT_TRUE(txt.ReadAllFile());
  if (format) *format = txt.GetFormatChar();
  EXPECT_TRUE(txt.Close());
  return Lines(txt);
}

// Each test gets its own temporary folder. In builds with the w32 fault hooks, TearDown clears any
// fault still armed, so one that a test never used cannot hit the next test's file calls.
class XFileTxt : public testing::Test {
 protected:
  void TearDown() override {
#if defined(NORVANE_W32_STANDIN)
    w32::ClearFaults();
#endif
  }
  testsupport::TempDir dir;
};

}  // namespace

// Open takes the format from the leading bytes and always starts with CR LF as the line-end kind.
// For example, FE FF before the data gives UTF16_BE and a mark of 2 bytes.
TEST_F(XFileTxt, FormatComesFromTheMark) {
  struct CASE {
    std::string bytes;
    XFILETXTFORMATCHAR format;
    XDWORD marksize;
  } cases[] = {
      {"\xEF\xBB\xBFx", XFILETXTFORMATCHAR_UTF8, 3},
      {std::string("\xFE\xFF\x00x", 4), XFILETXTFORMATCHAR_UTF16_BE, 2},
      {std::string("\xFF\xFEx\x00", 4), XFILETXTFORMATCHAR_UTF16_LE, 2},
      {"\xFF\xFE", XFILETXTFORMATCHAR_ASCII, 0},  // fewer than 3 bytes never give a mark
      {"abc", XFILETXTFORMATCHAR_ASCII, 0},
      {"", XFILETXTFORMATCHAR_ASCII, 0},
  };
  for (const CASE& c : cases) {
    Spit(dir.File("m"), c.bytes);
    XFILETXT txt;
    ASSERT_TRUE(txt.Open(Path(dir.File("m"))));
    EXPECT_EQ(txt.GetFormatChar(), c.format) << c.bytes;
    EXPECT_EQ(txt.GetTypeLF(), XFILETXTTYPELF_0D0A);
    // Starting at 99 shows that GetFormatCharFromFile writes the size even when there is no mark
    // and it is 0.
    XDWORD marksize = 99;
    EXPECT_EQ(txt.GetFormatCharFromFile(&marksize), c.format);
    EXPECT_EQ(marksize, c.marksize);
    EXPECT_TRUE(txt.Close());
  }
}

// GetSizeOfLine finds the first line end in a block of bytes. It gives the line's length in
// characters, not bytes: "a" in UTF-16 LE followed by CR LF gives 1. It also gives the kind, named
// by the order of its codes, and the line end's size in characters.
TEST_F(XFileTxt, LineEndsAreFound) {
  struct CASE {
    XFILETXTFORMATCHAR format;
    std::string bytes;
    bool found;
    XDWORD linesize;
    XFILETXTTYPELF kind;
    XDWORD lfsize;
  } cases[] = {
      {XFILETXTFORMATCHAR_ASCII, "ab\x0A\x0Dz", true, 2, XFILETXTTYPELF_0A0D, 2},
      {XFILETXTFORMATCHAR_ASCII, "ab\x0D\x0Az", true, 2, XFILETXTTYPELF_0D0A, 2},
      {XFILETXTFORMATCHAR_ASCII, "ab\x0Dz", true, 2, XFILETXTTYPELF_0D, 1},
      {XFILETXTFORMATCHAR_UTF8, "\x0A\x0A", true, 0, XFILETXTTYPELF_0A, 1},
      {XFILETXTFORMATCHAR_ASCII, "ab\x0D", true, 2, XFILETXTTYPELF_0D, 1},  // last byte at hand
      {XFILETXTFORMATCHAR_ASCII, "abc", false, 0, XFILETXTTYPELF_NONE, 0},
      {XFILETXTFORMATCHAR_UTF16_LE, std::string("a\0\x0D\0\x0A\0", 6), true, 1, XFILETXTTYPELF_0D0A, 2},
      {XFILETXTFORMATCHAR_UTF16_BE, std::string("\0a\0\x0A", 4), true, 1, XFILETXTTYPELF_0A, 1},
      {XFILETXTFORMATCHAR_UTF16_LE, std::string("a\0\x0D", 3), false, 0, XFILETXTTYPELF_NONE, 0},  // odd byte
      {XFILETXTFORMATCHAR_UTF16_LE, std::string("\x0D\x0A", 2), false, 0, XFILETXTTYPELF_NONE, 0},  // unit 0x0A0D
  };
  for (const CASE& c : cases) {
    // The sentinels show that a call finding no line end still resets all three outputs, to 0,
    // NONE and 0.
    XDWORD linesize = 99, lfsize = 99;
    XFILETXTTYPELF kind = XFILETXTTYPELF_0A;
    EXPECT_EQ(XFILETXT::GetSizeOfLine(c.format, reinterpret_cast<const XBYTE*>(c.bytes.data()),
                                      static_cast<XDWORD>(c.bytes.size()), linesize, kind, lfsize),
              c.found)
        << c.bytes;
    EXPECT_EQ(linesize, c.linesize) << c.bytes;
    EXPECT_EQ(kind, c.kind) << c.bytes;
    EXPECT_EQ(lfsize, c.lfsize) << c.bytes;
  }
}

// Covers 4 formats times 4 line-end kinds, 16 files in all. The sample holds characters above 0x7F
// and an empty line, which must both survive.
TEST_F(XFileTxt, EveryFormatAndLineEndRoundTrips) {
  const std::u16string sample[] = {u"caf\u00e9 \u20ac", u"", u"plain [x]=y"};
  struct FORMAT {
    XFILETXTFORMATCHAR format;
    std::string mark;
  } formats[] = {
      {XFILETXTFORMATCHAR_ASCII, ""},
      {XFILETXTFORMATCHAR_UTF8, "\xEF\xBB\xBF"},
      {XFILETXTFORMATCHAR_UTF16_BE, "\xFE\xFF"},
      {XFILETXTFORMATCHAR_UTF16_LE, "\xFF\xFE"},
  };
  const XFILETXTTYPELF kinds[] = {XFILETXTTYPELF_0A, XFILETXTTYPELF_0D, XFILETXTTYPELF_0A0D, XFILETXTTYPELF_0D0A};
  for (const FORMAT& f : formats) {
    for (XFILETXTTYPELF kind : kinds) {
      SCOPED_TRACE(testing::Message() << "format " << int(f.format) << " kind " << int(kind));
      {
        XFILETXT txt;
        ASSERT_TRUE(txt.Create(Path(dir.File("t")), f.format, kind));
        for (const std::u16string& line : sample) EXPECT_TRUE(txt.AddLine(line.c_str()));
        EXPECT_TRUE(txt.WriteAllFile());
        EXPECT_TRUE(txt.Close());
      }
      std::string bytes = Slurp(dir.File("t"));
      EXPECT_EQ(bytes.substr(0, f.mark.size()), f.mark);

      XFILETXT txt;
      ASSERT_TRUE(txt.Open(Path(dir.File("t"))));
      txt.SetTypeLF(XFILETXTTYPELF_NONE);  // let the reader take the kind it finds
      ASSERT_TRUE(txt.ReadAllFile());
      EXPECT_EQ(txt.GetFormatChar(), f.format);
      // The kind read back must equal the written one. So the two-code kinds 0A0D and 0D0A are
      // each taken as one line end, not as two.
      EXPECT_EQ(txt.GetTypeLF(), kind);
      EXPECT_EQ(Lines(txt), std::vector<std::u16string>(std::begin(sample), std::end(sample)));
    }
  }
}

// Each line, the last one included, is followed by a line end, and an empty line shows as two line
// ends in a row. For example, the UTF-16 LE file is the 2-byte mark plus 5 units of 2 bytes, 12
// bytes in all.
TEST_F(XFileTxt, ExactBytesOfSomeFormats) {
  struct CASE {
    XFILETXTFORMATCHAR format;
    XFILETXTTYPELF kind;
    std::string bytes;
  } cases[] = {
      {XFILETXTFORMATCHAR_ASCII, XFILETXTTYPELF_0D0A, "a\r\n\r\nb\r\n"},
      {XFILETXTFORMATCHAR_UTF8, XFILETXTTYPELF_0A0D, "\xEF\xBB\xBF" "a\n\r\n\rb\n\r"},
      {XFILETXTFORMATCHAR_UTF16_LE, XFILETXTTYPELF_0A, std::string("\xFF\xFE" "a\0\n\0\n\0b\0\n\0", 12)},
      {XFILETXTFORMATCHAR_UTF16_BE, XFILETXTTYPELF_0D, std::string("\xFE\xFF\0a\0\r\0\r\0b\0\r", 12)},
  };
  for (const CASE& c : cases) {
    XFILETXT txt;
    ASSERT_TRUE(txt.Create(Path(dir.File("x")), c.format, c.kind));
    txt.AddLine(u"a");
    txt.AddLine(u"");
    txt.AddLine(u"b");
    EXPECT_TRUE(txt.WriteAllFile());
    EXPECT_TRUE(txt.Close());
    EXPECT_EQ(Slurp(dir.File("x")), c.bytes) << int(c.format);
    // No empty line after the last line end.
    EXPECT_EQ(ReadLines(dir.File("x")), (std::vector<std::u16string>{u"a", u"", u"b"}));
  }
  // Format 1 keeps characters above 0x7F as UTF-8 without a mark.
  XFILETXT txt;
  // With the ASCII format, é is written as the two UTF-8 bytes C3 A9 and the file has no mark.
  ASSERT_TRUE(txt.Create(Path(dir.File("e")), XFILETXTFORMATCHAR_ASCII, XFILETXTTYPELF_0A));
  txt.AddLine(u"\u00e9");
  EXPECT_TRUE(txt.WriteAllFile());
  EXPECT_TRUE(txt.Close());
  EXPECT_EQ(Slurp(dir.File("e")), "\xC3\xA9\n");
}

// B is the block size the reader fills at a time. Each case puts a line, or a line end, across or
// right at the end of a block.
TEST_F(XFileTxt, LinesAcrossTheBlockBoundary) {
  const size_t B = XFILETXT_MAXBUFFER;
  struct CASE {
    const char* what;
    std::string bytes;
    std::vector<size_t> lengths;  // of the lines read, all made of 'x'
  } cases[] = {
      {"a line across the boundary", std::string(B + 500, 'x') + "\r\n" + std::string(3, 'x') + "\r\n", {B + 500, 3}},
      {"a last line without a line end", std::string(10, 'x') + "\n" + std::string(B + 10, 'x'), {10, B + 10}},
      {"a line ending at the boundary", std::string(B - 2, 'x') + "\r\n" + "xx", {B - 2, 2}},
      {"a CR LF split by the boundary", std::string(B - 1, 'x') + "\r\n" + "xxx\r\n", {B - 1, 3}},
      {"a LF CR split by the boundary", std::string(B - 1, 'x') + "\n\r" + "xxx", {B - 1, 3}},
      {"a lone CR at the boundary", std::string(B - 1, 'x') + "\r" + "\r\nxx", {B - 1, 0, 2}},
      {"the file ends on the boundary", std::string(B - 1, 'x') + "\r", {B - 1}},
      {"more than two blocks", std::string(2 * B + 7, 'x'), {2 * B + 7}},
  };
  for (const CASE& c : cases) {
    Spit(dir.File("b"), c.bytes);
    XFILETXT txt;
    ASSERT_TRUE(txt.Open(Path(dir.File("b"))));
    ASSERT_TRUE(txt.ReadAllFile()) << c.what;
    ASSERT_EQ(txt.GetNLines(), static_cast<int>(c.lengths.size())) << c.what;
    for (size_t l = 0; l < c.lengths.size(); l++) {
      XSTRING* line = txt.GetLine(static_cast<int>(l));
      EXPECT_EQ(line->GetSize(), c.lengths[l]) << c.what << " line " << l;
      // Counting the 'x' characters, as well as the size, shows that no byte of a line end has
      // leaked into a line.
      EXPECT_EQ(line->GetNCharacters(u'x'), c.lengths[l]) << c.what << " line " << l;
    }
  }
}

TEST_F(XFileTxt, SplitPairSetsThePairKindAndUtf16BlocksAfterTheMark) {
  // With a mark of 2 bytes the first block ends 2 bytes into the file's data.
  const size_t B = XFILETXT_MAXBUFFER;
  // The x units fill B-2 bytes after the 2-byte mark, so the CR starts at file offset B. Reading 2
  // lines rather than 3 shows the CR LF is taken as one line end, not as a lone CR followed by an
  // empty line.
  std::string bytes("\xFF\xFE", 2);
  for (size_t c = 0; c < B / 2 - 1; c++) bytes += std::string("x\0", 2);
  bytes += std::string("\r\0\n\0y\0", 6);
  Spit(dir.File("u"), bytes);
  XFILETXT txt;
  ASSERT_TRUE(txt.Open(Path(dir.File("u"))));
  txt.SetTypeLF(XFILETXTTYPELF_NONE);
  ASSERT_TRUE(txt.ReadAllFile());
  ASSERT_EQ(txt.GetNLines(), 2);
  EXPECT_EQ(txt.GetLine(0)->GetSize(), B / 2 - 1);
  EXPECT_EQ(Text(*txt.GetLine(1)), u"y");
  EXPECT_EQ(txt.GetTypeLF(), XFILETXTTYPELF_0D0A);
}

// The file has LF line ends, but Open set the kind to CR LF. Rewriting therefore changes every
// line end to CR LF while keeping the UTF-8 mark.
TEST_F(XFileTxt, Utf8FileKeepsItsMarkAndTakesCrLf) {
  Spit(dir.File("u8"), "\xEF\xBB\xBF" "caf\xC3\xA9\nb\n");
  {
    XFILETXT txt;
    ASSERT_TRUE(txt.Open(Path(dir.File("u8")), false));
    ASSERT_TRUE(txt.ReadAllFile());
    EXPECT_EQ(Lines(txt), (std::vector<std::u16string>{u"caf\u00e9", u"b"}));
    EXPECT_TRUE(txt.WriteAllFile());
    EXPECT_TRUE(txt.Close());
  }
  EXPECT_EQ(Slurp(dir.File("u8")), "\xEF\xBB\xBF" "caf\xC3\xA9\r\nb\r\n");
}

// Characters beyond U+FFFF are written as standard four-byte UTF-8, also when the file held
// them as two three-byte halves; a byte that is no UTF-8 becomes U+FFFD, and the rest of its
// line survives the rewrite.
TEST_F(XFileTxt, Utf8RewriteKeepsCharactersBeyondTheBasicPlaneAndTheRestOfALine) {
  Spit(dir.File("u8"), "\xEF\xBB\xBF" "\xF0\x9F\x98\x80 ok\n\xED\xA0\xBD\xED\xB8\x80\na\xFFz\n\xF8key=1\n");
  const std::vector<std::u16string> lines = {u"\U0001F600 ok", u"\U0001F600", u"a\uFFFDz", u"\uFFFDkey=1"};
  const std::string rewritten =
      "\xEF\xBB\xBF" "\xF0\x9F\x98\x80 ok\r\n\xF0\x9F\x98\x80\r\na\xEF\xBF\xBDz\r\n\xEF\xBF\xBDkey=1\r\n";
  // The second round reads the file the first round wrote, with CR LF and U+FFFD now stored as EF
  // BF BD. It must give the same lines and write the same bytes.
  for (int round = 0; round < 2; round++) {
    XFILETXT txt;
    ASSERT_TRUE(txt.Open(Path(dir.File("u8")), false));
    ASSERT_TRUE(txt.ReadAllFile());
    EXPECT_EQ(Lines(txt), lines) << round;
    EXPECT_TRUE(txt.WriteAllFile());
    EXPECT_TRUE(txt.Close());
    EXPECT_EQ(Slurp(dir.File("u8")), rewritten) << round;  // and the second rewrite is the same
  }
}

// With no lines, WriteAllFile fails and leaves the 100 bytes alone. With one line of 38
// characters, the file becomes 38 plus 2 bytes, so the older, longer content is cut off.
TEST_F(XFileTxt, WriteCutsOlderContentAndNeedsLines) {
  Spit(dir.File("w"), std::string(100, 'o'));
  XFILETXT txt;
  ASSERT_TRUE(txt.Open(Path(dir.File("w")), false));
  EXPECT_FALSE(txt.WriteAllFile());  // no lines: the file stays
  EXPECT_EQ(Slurp(dir.File("w")), std::string(100, 'o'));
  txt.AddLine(std::u16string(38, u'n').c_str());
  EXPECT_TRUE(txt.WriteAllFile());
  EXPECT_TRUE(txt.Close());
  EXPECT_EQ(Slurp(dir.File("w")), std::string(38, 'n') + "\r\n");
}

// Adding a null line fails, and so does deleting lines when there are none.
TEST_F(XFileTxt, LinesInMemory) {
  XFILETXT txt;
  EXPECT_FALSE(txt.AddLine(static_cast<const XCHAR*>(nullptr)));
  EXPECT_FALSE(txt.DeleteAllLines());
  txt.AddLine(u"ab");
  txt.AddLine(XSTRING(u"cd"));
  txt.AddLine(u"ef");
  XSTRING out;
  // GetAllInOneLine joins lines from the first index to the last with no separator. A last index
  // past the end, such as 99, stops at the final line. A first index above the last fails and
  // leaves the output empty.
  EXPECT_TRUE(txt.GetAllInOneLine(out, 0, XFILETXT_TOLASTLINE));
  EXPECT_EQ(Text(out), u"abcdef");
  EXPECT_TRUE(txt.GetAllInOneLine(out, 1, 99));
  EXPECT_EQ(Text(out), u"cdef");
  EXPECT_FALSE(txt.GetAllInOneLine(out, 2, 1));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(txt.GetLine(3), nullptr);
  EXPECT_EQ(txt.GetLine(-1), nullptr);
  EXPECT_TRUE(txt.DeleteAllLines());
  EXPECT_EQ(txt.GetNLines(), 0);
}

// AddBufferLines splits bytes that come from memory in the given format, and takes the format and
// line-end kind from them. Here 8 bytes are A, CR, LF and B, each in UTF-16 LE.
TEST_F(XFileTxt, BufferLinesFromElsewhere) {
  XBUFFER buffer(false);
  const XBYTE bytes[] = {0x41, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0x42, 0x00};
  EXPECT_TRUE(buffer.Add(bytes, sizeof(bytes)));
  XFILETXT txt;
  EXPECT_TRUE(txt.AddBufferLines(XFILETXTFORMATCHAR_UTF16_LE, buffer));
  EXPECT_EQ(Lines(txt), (std::vector<std::u16string>{u"A", u"B"}));
  EXPECT_EQ(txt.GetTypeLF(), XFILETXTTYPELF_0D0A);
  EXPECT_EQ(txt.GetFormatChar(), XFILETXTFORMATCHAR_UTF16_LE);

  XBUFFER empty(false);
  // An empty buffer, or the format NONE, adds nothing and fails.
  EXPECT_FALSE(txt.AddBufferLines(XFILETXTFORMATCHAR_ASCII, empty));
  EXPECT_FALSE(txt.AddBufferLines(XFILETXTFORMATCHAR_NONE, buffer));
}

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
TEST_F(XFileTxt, ReadErrorInTheMiddleIsNotTheEnd) {
  const size_t B = XFILETXT_MAXBUFFER;
  // The B-1 characters and the LF fill the first block exactly, so "second" lies wholly in the
  // next block.
  Spit(dir.File("r"), std::string(B - 1, 'x') + "\n" + "second\n");
  XFILETXT txt;
  ASSERT_TRUE(txt.Open(Path(dir.File("r"))));
  // The reads: the mark, the first block, then the second block fails.
  w32::FailNext("_fread_nolock", ERROR_READ_FAULT, 2);
  EXPECT_FALSE(txt.ReadAllFile());
  // Only the line finished within the first block is kept when the read fails.
  EXPECT_EQ(txt.GetNLines(), 1);  // the complete lines before the fault stay
  // The mark cannot be read either: nothing is known of the file.
  w32::FailNext("_fread_nolock", ERROR_READ_FAULT);
  EXPECT_FALSE(txt.ReadAllFile());
  // The full read then gives 2 lines, not 3. So a read starts again from the beginning rather than
  // adding to what an earlier read left.
  EXPECT_TRUE(txt.ReadAllFile());
  EXPECT_EQ(txt.GetNLines(), 2);
}
#endif

#if defined(NORVANE_W32_STANDIN)  // the stand-in's fault seam
// A write that fails leaves the older 100 bytes as they were, and the file's size with them.
TEST_F(XFileTxt, FailedWriteLeavesTheSize) {
  Spit(dir.File("f"), std::string(100, 'o'));
  XFILETXT txt;
  ASSERT_TRUE(txt.Open(Path(dir.File("f")), false));
  txt.AddLine(u"short");
  w32::FailNext("_fwrite_nolock", ERROR_DISK_FULL);
  EXPECT_FALSE(txt.WriteAllFile());
  EXPECT_FALSE(txt.Close());  // the failed write is told again by the close
  EXPECT_EQ(Slurp(dir.File("f")), std::string(100, 'o'));
}
#endif

// The file is 200000 lines of the form "l<n>" with CR LF. It is read from the file and split from
// a buffer, and the first reader then writes it back.
TEST_F(XFileTxt, ManyShortLinesAreReadSplitAndWrittenWhole) {
  // Enough lines that growing the line list or the written content by small steps would take
  // seconds; every line must come through in order, whichever way it is read.
  const int count = 200000;
  std::string bytes;
  for (int c = 0; c < count; c++) bytes += "l" + std::to_string(c) + "\r\n";
  Spit(dir.File("many"), bytes);
  // ASSERT inside the lambda returns only from the lambda, so each check stops at its first wrong
  // line.
  auto expect = [&](const XFILETXT& txt, const char* what) {
    ASSERT_EQ(txt.GetNLines(), count) << what;
    for (int c = 0; c < count; c += 1) {
      std::u16string line = u"l";
      for (char d : std::to_string(c)) line += static_cast<char16_t>(d);
      ASSERT_EQ(Text(*txt.GetLine(c)), line) << what << " line " << c;
    }
  };

  XFILETXT read;
  ASSERT_TRUE(read.Open(Path(dir.File("many")), false));
  ASSERT_TRUE(read.ReadAllFile());
  expect(read, "ReadAllFile");

  XBUFFER buffer(false);
  EXPECT_TRUE(buffer.Add(reinterpret_cast<const XBYTE*>(bytes.data()), static_cast<XDWORD>(bytes.size())));
  XFILETXT split;
  ASSERT_TRUE(split.AddBufferLines(XFILETXTFORMATCHAR_ASCII, buffer));
  expect(split, "AddBufferLines");

  ASSERT_TRUE(read.WriteAllFile());  // kind CR LF, set by Open
  EXPECT_TRUE(read.Close());
  // The comparison uses == inside EXPECT_TRUE, so a mismatch reports the expression rather than
  // printing both large contents.
  EXPECT_TRUE(Slurp(dir.File("many")) == bytes);
}
