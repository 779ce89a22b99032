// TRtfWriter: escaping of text and the document's tables.
#include "vclrtfwriter.h"

#include <gtest/gtest.h>

namespace {

TEST(RtfWriterTest, EscapesWhatRtfReservesAndEverythingOutsideAscii) {
  struct Case {
    std::u16string text;
    std::string rtf;
  } cases[] = {
      {u"plain text 123", "plain text 123"},
      {u"a\\b{c}d", "a\\\\b\\{c\\}d"},
      {u"\t", "\\tab "},
      {u"\x01\x1f", "\\'01\\'1f"},
      {u"\x7f", "\\u127?"},
      {u"\u00e9", "\\u233?"},
      {u"\u7fff\u8000\uffff", "\\u32767?\\u-32768?\\u-1?"},
      {u"\U0001F600", "\\u-10179?\\u-8704?"},  // each UTF-16 unit on its own
      {u"\u00e95", "\\u233?5"},                // the '?' ends the number before a digit
  };
  for (const Case& c : cases) {
    std::string out;
    TRtfWriter::AddEscaped(out, c.text);
    EXPECT_EQ(out, c.rtf) << c.rtf;
  }
}

TEST(RtfWriterTest, ColourTableHoldsEachColourOnceInTheOrderFirstUsed) {
  TRtfWriter writer;
  writer.AddLine(u"a", clRed);
  writer.AddLine(u"b", clRed);
  writer.AddLine(u"c", clLime);
  writer.AddLine(u"d", clRed);
  std::string document = writer.GetDocument();
  EXPECT_NE(document.find("{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}"), std::string::npos);
  // A colour is named where it changes; a line of the same colour follows without it.
  EXPECT_NE(document.find("\\cf1 a\\par\r\nb\\par\r\n\\cf2 c\\par\r\n\\cf1 d\\par\r\n}"), std::string::npos);
}

TEST(RtfWriterTest, EmptyDocumentIsStillComplete) {
  TRtfWriter writer;
  writer.SetFont(u"Courier New", 8);
  EXPECT_EQ(writer.GetDocument(),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 Courier New;}}\r\n"
            "{\\colortbl ;}\r\n\\viewkind4\\pard\\f0\\fs16\r\n}\r\n");
}

}  // namespace
