// TRichEdit: length counting, limits, batched drawing, caret, clipboard and RTF saving.
#include "vclrichedit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "testsupport.h"
#include "vclapplication.h"
#include "vclform.h"
#include "vclpanel.h"

namespace {

class RichEditTest : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 300);
    edit = new TRichEdit(form);
    edit->SetParent(form);
    edit->SetAlign(alClient);
    edit->SetReadOnly(true);
    edit->SetWordWrap(false);
    edit->SetScrollBars(ssBoth);
    edit->GetFont()->SetName(u"Courier New");
    edit->GetFont()->SetHeight(-11);
    edit->Show();
    form->Show();
  }
  void TearDown() override { delete form; }

  QPlainTextEdit* View() { return static_cast<QPlainTextEdit*>(edit->GetWidget()); }
  QTextDocument* Document() { return View()->document(); }
  /// The colour of the first character of a block of the widget.
  QColor ViewColor(int block) {
    QTextBlock b = Document()->findBlockByNumber(block);
    for (auto it = b.begin(); !it.atEnd(); ++it) return it.fragment().charFormat().foreground().color();
    return QColor();
  }
  void AddLine(std::u16string_view text, TColor color) {
    edit->GetSelAttributes()->SetColor(color);
    edit->GetLines()->Add(text);
  }

  TForm* form = nullptr;
  TRichEdit* edit = nullptr;
};

TEST_F(RichEditTest, LengthCountsEveryLineBreakAsTwo) {
  EXPECT_EQ(edit->GetTextLen(), 0);
  edit->GetLines()->Add(u"abc");
  EXPECT_EQ(edit->GetTextLen(), 5);
  edit->GetLines()->Add(u"");
  EXPECT_EQ(edit->GetTextLen(), 7);
  // Breaks inside a line start new lines and count like any other.
  edit->GetLines()->Add(u"one\r\ntwo\nthree\rfour");
  EXPECT_EQ(edit->GetLines()->GetCount(), 6);
  EXPECT_EQ(edit->GetTextLen(), 7 + 5 + 5 + 7 + 6);
  EXPECT_EQ(edit->GetLines()->GetString(3), u"two");
  EXPECT_EQ(edit->GetLines()->GetString(5), u"four");
  // The length is known before the widget has drawn anything.
  EXPECT_EQ(Document()->toPlainText(), QString());
  edit->Clear();
  EXPECT_EQ(edit->GetTextLen(), 0);
  EXPECT_EQ(edit->GetLines()->GetCount(), 0);
}

TEST_F(RichEditTest, MaximumLengthCutsWhatDoesNotFit) {
  edit->SetMaxLength(12);
  EXPECT_EQ(edit->GetLines()->Add(u"12345678"), 0);  // 10 of 12
  EXPECT_EQ(edit->GetLines()->Add(u"abcdef"), 1);    // only its break fits
  EXPECT_EQ(edit->GetLines()->GetString(1), u"");
  EXPECT_EQ(edit->GetTextLen(), 12);
  EXPECT_EQ(edit->GetLines()->Add(u"x"), -1);
  edit->Clear();
  EXPECT_EQ(edit->GetLines()->Add(u"1234567"), 0);  // 9
  EXPECT_EQ(edit->GetLines()->Add(u"abcdef"), 1);   // cut to "a" + break
  EXPECT_EQ(edit->GetLines()->GetString(1), u"a");
  EXPECT_EQ(edit->GetTextLen(), 12);
  EXPECT_EQ(edit->GetLines()->Add(u"x"), -1);
  EXPECT_EQ(edit->GetTextLen(), 12);
}

TEST_F(RichEditTest, LinesReachTheWidgetInOneBatchWithTheirColours) {
  AddLine(u"red one", clRed);
  AddLine(u"red two", clRed);
  AddLine(u"blue", clBlue);
  AddLine(u"", clGreen);
  AddLine(u"green", clGreen);
  EXPECT_TRUE(Document()->isEmpty());
  Application->ProcessMessages();
  EXPECT_EQ(Document()->toPlainText(), QString("red one\nred two\nblue\n\ngreen"));
  EXPECT_EQ(ViewColor(0), QColor(255, 0, 0));
  EXPECT_EQ(ViewColor(1), QColor(255, 0, 0));
  EXPECT_EQ(ViewColor(2), QColor(0, 0, 255));
  EXPECT_EQ(ViewColor(4), QColor(0, 128, 0));
  // Later lines join the drawn ones.
  AddLine(u"more", clBlack);
  Application->ProcessMessages();
  EXPECT_EQ(Document()->blockCount(), 6);
  EXPECT_EQ(Document()->findBlockByNumber(5).text(), QString("more"));
}

TEST_F(RichEditTest, ClearBetweenBatchesKeepsOnlyLaterLines) {
  // The order of a drain: lines, a clear at the limit, more lines, all before the next turn.
  for (int i = 0; i < 3; i++) edit->GetLines()->Add(u"before");
  Application->ProcessMessages();
  edit->GetLines()->Add(u"lost");
  edit->Clear();
  edit->GetLines()->Add(u"after");
  EXPECT_EQ(edit->GetTextLen(), 7);
  Application->ProcessMessages();
  EXPECT_EQ(Document()->toPlainText(), QString("after"));
}

TEST_F(RichEditTest, WithoutColourLinesTakeTheFontColour) {
  edit->GetFont()->SetColor(clLime);
  edit->GetLines()->Add(u"status");
  EXPECT_EQ(edit->GetLines()->GetColor(0), clLime);
  AddLine(u"red", clRed);
  edit->Clear();
  edit->GetLines()->Add(u"again");
  EXPECT_EQ(edit->GetLines()->GetColor(0), clLime);
}

TEST_F(RichEditTest, HiddenControlDrawsWhenShown) {
  edit->Hide();
  edit->GetLines()->Add(u"quiet");
  Application->ProcessMessages();
  EXPECT_TRUE(Document()->isEmpty());
  edit->Show();
  Application->ProcessMessages();
  EXPECT_EQ(Document()->toPlainText(), QString("quiet"));
}

TEST_F(RichEditTest, CaretToTheEndScrollsTheLastLineIntoView) {
  for (int i = 0; i < 500; i++) {
    edit->GetLines()->Add(u"line that is long enough for the view");
    edit->SetSelStart(edit->GetTextLen());
    edit->ScrollCaret();
  }
  EXPECT_EQ(edit->GetSelStart(), edit->GetTextLen());
  Application->ProcessMessages();
  EXPECT_EQ(View()->textCursor().position(), Document()->characterCount() - 1);
  EXPECT_EQ(edit->GetSelStart(), edit->GetTextLen());
  QScrollBar* bar = View()->verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(RichEditTest, SelectionPositionsCountBreaksAsTwo) {
  edit->GetLines()->Add(u"abc");
  edit->GetLines()->Add(u"defg");
  edit->Update();
  edit->SetSelStart(6);  // the 'e' of the second line
  edit->SetSelLength(2);
  EXPECT_EQ(edit->GetSelStart(), 6);
  EXPECT_EQ(edit->GetSelLength(), 2);
  EXPECT_EQ(edit->GetSelText(), u"ef");
  edit->SetSelStart(1);
  edit->SetSelLength(6);
  EXPECT_EQ(edit->GetSelText(), u"bc\r\nde");
}

TEST_F(RichEditTest, CopyPutsPlainTextAndColouredRtfOnTheClipboard) {
  AddLine(u"first", clRed);
  AddLine(u"second", clBlue);
  edit->SelectAll();
  edit->CopyToClipboard();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QString("first\nsecond"));
  QByteArray rtf = data->data("text/rtf");
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0;\\red0\\green0\\blue255;"));
  EXPECT_TRUE(rtf.contains("\\cf1 first\\par"));
  EXPECT_TRUE(rtf.contains("\\cf2 second\\par"));
}

TEST_F(RichEditTest, CopyWithoutSelectionLeavesTheClipboard) {
  QGuiApplication::clipboard()->setText("kept");
  edit->GetLines()->Add(u"line");
  edit->CopyToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("kept"));
}

// ---------------------------------------------------------------------------------------------
// Saving as RTF

/// The folder of this test's data files, next to this source file.
std::string DataFolder() {
  std::string source = __FILE__;
  return source.substr(0, source.rfind('/')) + "/data";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

/// The text of each line that a real RTF reader finds in a file, with the colour it shows
/// the line in ("#rrggbb").
std::vector<std::pair<std::string, std::string>> ReadBackWithUnrtf(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> result;
  std::string command = "unrtf --html '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::string html;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) html.append(chunk, n);
  pclose(pipe);
  size_t body = html.find("<body>");
  if (body == std::string::npos) return result;
  std::string colour = "#000000";
  std::string line;
  for (size_t i = body + 6; i < html.size();) {
    if (html.compare(i, 14, "<font color=\"#") == 0) {
      colour = html.substr(i + 13, 7);
      i = html.find('>', i) + 1;
    } else if (html.compare(i, 4, "<br>") == 0) {
      result.emplace_back(line, colour);
      line.clear();
      i += 4;
    } else if (html[i] == '<') {
      i = html.find('>', i) + 1;
    } else if (html[i] == '\n') {
      i++;
    } else if (html[i] == '&') {
      size_t end = html.find(';', i);
      line += html.substr(i, end - i + 1);
      i = end + 1;
    } else {
      line += html[i++];
    }
  }
  return result;
}

TEST_F(RichEditTest, SavedPageReadsBackWithItsLinesAndColours) {
  if (system("command -v unrtf >/dev/null 2>&1") != 0) FAIL() << "unrtf is needed (Debian package unrtf)";
  testsupport::TempDir dir;
  AddLine(u"[203.000.113.007]hello", ColorFromRGB(255, 0, 0));
  AddLine(u"plain black", clBlack);
  AddLine(u"braces {a} and \\ backslash", ColorFromRGB(0, 128, 0));
  AddLine(u"caf\u00e9 \u20ac", ColorFromRGB(128, 0, 128));
  AddLine(u"gray", ColorFromRGB(128, 128, 128));
  std::string path = dir.File("All.rtf");
  ASSERT_TRUE(edit->GetLines()->SaveToFile(std::u16string(path.begin(), path.end())));
  auto lines = ReadBackWithUnrtf(path);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::make_pair(std::string("[203.000.113.007]hello"), std::string("#ff0000")));
  EXPECT_EQ(lines[1], std::make_pair(std::string("plain black"), std::string("#000000")));
  EXPECT_EQ(lines[2], std::make_pair(std::string("braces {a} and \\ backslash"), std::string("#008000")));
  EXPECT_EQ(lines[3], std::make_pair(std::string("caf&eacute; &euro;"), std::string("#800080")));
  EXPECT_EQ(lines[4], std::make_pair(std::string("gray"), std::string("#808080")));
}

TEST_F(RichEditTest, SavedPageMatchesTheGoldenFile) {
  testsupport::TempDir dir;
  AddLine(u"Version 6.5.0", clLime);
  AddLine(u"[192.168.001.020]red {x}", clRed);
  AddLine(u"tab\there", clRed);
  AddLine(u"", clBlue);
  AddLine(u"\u00e9\u20ac\U0001F600", clBlue);
  std::string path = dir.File("page.rtf");
  ASSERT_TRUE(edit->GetLines()->SaveToFile(std::u16string(path.begin(), path.end())));
  std::string golden = ReadFile(DataFolder() + "/page.rtf");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(ReadFile(path), golden);
}

TEST_F(RichEditTest, SavingWhereNoFileCanBeMadeFails) {
  testsupport::TempDir dir;
  edit->GetLines()->Add(u"x");
  std::string path = dir.File("missing/folder/page.rtf");
  EXPECT_FALSE(edit->GetLines()->SaveToFile(std::u16string(path.begin(), path.end())));
}

}  // namespace
