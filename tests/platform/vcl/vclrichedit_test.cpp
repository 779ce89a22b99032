// TRichEdit: length counting, limits, batched drawing, caret, clipboard and RTF saving.
#include "vclrichedit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "testsupport.h"
#include "vclapplication.h"
#include "vclform.h"
#include "vclpanel.h"
#include "vclqt.h"

namespace {

using testsupport::Slurp;

// Each test gets a 400 by 300 form filled by a read-only, unwrapped rich edit with both scroll
// bars in Courier New; the edit has the form as owner, and only the form is deleted in TearDown.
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

  // The tests compare the vertical bar's maximum and page step with line counts, so both are read
  // as numbers of lines.
  QAbstractScrollArea* View() { return static_cast<QAbstractScrollArea*>(vclqt::Widget(edit->GetNative())); }
  QScrollBar* Vertical() { return View()->verticalScrollBar(); }
  /// Whether the widget's picture shows, in the band of line `row`, a pixel of `color`.
  bool RowShows(const QImage& picture, int row, QColor color) {
    // Row r is taken as the pixels from r times the line spacing up to (r + 1) times it, clipped
    // to the picture; this lines up with the view only when it is scrolled to the top and draws no
    // border.
    int height = QFontMetrics(View()->font()).lineSpacing();
    for (int y = row * height; y < (row + 1) * height && y < picture.height(); y++)
      for (int x = 0; x < picture.width(); x++) {
        QColor pixel = picture.pixelColor(x, y);
        // A pixel matches when the summed difference of its three channels is under 30, so
        // antialiased glyph pixels close to the colour count too.
        if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                std::abs(pixel.blue() - color.blue()) < 30)
          return true;
      }
    return false;
  }
  /// Runs the message loop until `condition` holds (the view's next frames); false after 5 s.
  template <class F>
  bool RunUntil(F condition) {
    // Each poll turns the loop once before checking, so the view's deferred updates get the chance
    // to land.
    return testsupport::WaitFor([&]() {
      Application->ProcessMessages();
      return condition();
    });
  }
  void AddLine(std::u16string_view text, TColor color) {
    // The colour is set on the selection attributes before Add, so the line that Add appends takes
    // it.
    edit->GetSelAttributes()->SetColor(color);
    edit->GetLines()->Add(text);
  }

  TForm* form = nullptr;
  TRichEdit* edit = nullptr;
};

// Each line counts its characters plus two for its break: "abc" gives 3 + 2 = 5, and the empty
// line adds 2 to give 7.
TEST_F(RichEditTest, LengthCountsEveryLineBreakAsTwo) {
  EXPECT_EQ(edit->GetTextLen(), 0);
  edit->GetLines()->Add(u"abc");
  EXPECT_EQ(edit->GetTextLen(), 5);
  edit->GetLines()->Add(u"");
  EXPECT_EQ(edit->GetTextLen(), 7);
  // Breaks inside a line start new lines and count like any other.
  edit->GetLines()->Add(u"one\r\ntwo\nthree\rfour");
  EXPECT_EQ(edit->GetLines()->GetCount(), 6);
  // The added text splits into "one", "two", "three" and "four", each with a two-unit break: 5 + 5
  // + 7 + 6 on top of the earlier 7.
  EXPECT_EQ(edit->GetTextLen(), 7 + 5 + 5 + 7 + 6);
  EXPECT_EQ(edit->GetLines()->GetString(3), u"two");
  EXPECT_EQ(edit->GetLines()->GetString(5), u"four");
  edit->Clear();
  EXPECT_EQ(edit->GetTextLen(), 0);
  EXPECT_EQ(edit->GetLines()->GetCount(), 0);
}

TEST_F(RichEditTest, EveryKindOfLineBreakStartsOneLine) {
  struct {
    const char16_t* text;
    std::vector<std::u16string> lines;
  } cases[] = {
      {u"", {u""}},
      {u"plain", {u"plain"}},
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\nb\rc", {u"a", u"b", u"c"}},
      {u"a\n", {u"a", u""}},
      {u"\r\n", {u"", u""}},
      {u"a\r\r\nb", {u"a", u"", u"b"}},
      {u"a\n\rb", {u"a", u"", u"b"}},
      {u"a\n\nb\r", {u"a", u"", u"b", u""}},
  };
  for (auto& c : cases) {
    edit->Clear();
    // Add returns the index of the last line it made, so on an empty edit that is the count minus
    // one; "a\n\nb\r" makes four lines and returns 3. The cases show that "\r\n" is one break
    // while "\r\r\n" and "\n\r" are two.
    EXPECT_EQ(edit->GetLines()->Add(c.text), static_cast<int>(c.lines.size()) - 1);
    std::vector<std::u16string> lines;
    for (int i = 0; i < edit->GetLines()->GetCount(); i++) lines.push_back(edit->GetLines()->GetString(i));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(RichEditTest, MaximumLengthCutsWhatDoesNotFit) {
  // The limit of 12 counts breaks as two: "12345678" takes 10, leaving 2 for just the break of an
  // empty line. In the second round "1234567" takes 9, leaving 3, so "abcdef" is cut to "a" plus
  // its break, and any further Add returns -1.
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

TEST_F(RichEditTest, ViewShowsEachLineInItsColour) {
  // With no border, line bands start at the top of the grabbed picture, as RowShows assumes.
  edit->SetBorderStyle(bsNone);
  AddLine(u"MMMM red", clRed);
  AddLine(u"MMMM blue", clBlue);
  // The empty third line must show neither blue nor the green of the next line, so no colour
  // spills into a blank row.
  AddLine(u"", clGreen);
  AddLine(u"MMMM green", ColorFromRGB(0, 128, 0));
  Application->ProcessMessages();
  QImage picture = vclqt::Widget(edit->GetNative())->grab().toImage();
  EXPECT_TRUE(RowShows(picture, 0, Qt::red));
  EXPECT_FALSE(RowShows(picture, 0, Qt::blue));
  EXPECT_TRUE(RowShows(picture, 1, Qt::blue));
  EXPECT_FALSE(RowShows(picture, 2, Qt::blue));
  EXPECT_FALSE(RowShows(picture, 2, QColor(0, 128, 0)));
  EXPECT_TRUE(RowShows(picture, 3, QColor(0, 128, 0)));
}

TEST_F(RichEditTest, ViewFollowsTheLinesWithItsNextFrame) {
  for (int i = 0; i < 200; i++) edit->GetLines()->Add(u"line");
  // Straight after the Adds the bar still has a maximum of 0; the view catches up only on a later
  // loop turn, which RunUntil waits for.
  EXPECT_EQ(Vertical()->maximum(), 0);
  ASSERT_TRUE(RunUntil([&]() { return Vertical()->maximum() > 0; }));
  int page = Vertical()->pageStep();
  EXPECT_GT(page, 1);
  // With 200 lines and a page of `page` lines, the scroll range ends at 200 - page.
  EXPECT_EQ(Vertical()->maximum(), 200 - page);
  // A clear and new lines between two turns, as a drain at the page limit does.
  edit->Clear();
  for (int i = 0; i < 3; i++) edit->GetLines()->Add(u"after");
  // Three lines of "after" at 5 + 2 each give 21, so Clear had dropped all 200 earlier lines
  // before the view redrew.
  EXPECT_EQ(edit->GetTextLen(), 21);
  EXPECT_TRUE(RunUntil([&]() { return Vertical()->maximum() == 0; }));
}

TEST_F(RichEditTest, HiddenControlCatchesUpWhenShown) {
  // While hidden the control takes lines and caret scrolls without drawing; after Show, one loop
  // turn must bring the view to the bottom.
  edit->Hide();
  for (int i = 0; i < 200; i++) {
    edit->GetLines()->Add(u"quiet");
    edit->SetSelStart(edit->GetTextLen());
    edit->ScrollCaret();
  }
  Application->ProcessMessages();
  edit->Show();
  Application->ProcessMessages();
  EXPECT_GT(Vertical()->maximum(), 0);
  EXPECT_EQ(Vertical()->value(), Vertical()->maximum());
}

TEST_F(RichEditTest, NeverShownControlMakesNoWidgetAndOnceShownLooksAsIfShownThroughout) {
  // `edit` is shown all along; `later` and many more like it stay hidden while they receive the
  // same lines, colours, caret moves and scroll requests.
  auto make = [&]() {
    auto* page = new TRichEdit(form);
    page->SetParent(form);
    page->SetAlign(alClient);
    page->Hide();
    page->SetReadOnly(true);
    page->SetWordWrap(false);
    page->SetScrollBars(ssBoth);
    page->GetFont()->SetName(u"Courier New");
    page->GetFont()->SetHeight(-11);
    return page;
  };
  const TColor colours[] = {clRed, clBlue, ColorFromRGB(0, 128, 0), clBlack};
  auto fill = [&](TRichEdit* page, int lines) {
    for (int i = 0; i < lines; i++) {
      page->GetSelAttributes()->SetColor(colours[i % 4]);
      page->GetLines()->Add(u"MMMM line " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
      page->SetSelStart(page->GetTextLen());
      page->ScrollCaret();
    }
    page->SetSelStart(page->GetTextLen() - 9);
    page->SetSelLength(5);
  };
  // This is the count of all Qt widgets before the extra controls exist; it must stay the same
  // while they are filled and hidden, so hidden controls make no widget.
  size_t widgets = QApplication::allWidgets().size();
  TRichEdit* later = make();
  std::vector<TRichEdit*> others;
  for (int i = 0; i < 20; i++) others.push_back(make());
  fill(edit, 300);
  fill(later, 300);
  for (TRichEdit* other : others) fill(other, 50);
  for (TRichEdit* other : others) other->Hide();
  EXPECT_EQ(QApplication::allWidgets().size(), widgets);

  // Without its widget the control answers as before.
  EXPECT_EQ(later->GetLines()->GetCount(), 300);
  EXPECT_EQ(later->GetTextLen(), edit->GetTextLen());
  EXPECT_EQ(later->GetSelStart(), edit->GetSelStart());
  EXPECT_EQ(later->GetSelLength(), 5);
  EXPECT_EQ(later->GetSelText(), edit->GetSelText());
  // While hidden the first visible line stays 0, even after every ScrollCaret to the end.
  EXPECT_EQ(later->GetFirstVisibleLine(), 0);
  for (int i = 0; i < 300; i++) {
    ASSERT_EQ(later->GetLines()->GetString(i), edit->GetLines()->GetString(i));
    ASSERT_EQ(later->GetLines()->GetColor(i), edit->GetLines()->GetColor(i));
  }
  testsupport::TempDir dir;
  std::string shownpath = dir.File("shown.rtf");
  std::string laterpath = dir.File("later.rtf");
  ASSERT_TRUE(edit->GetLines()->SaveToFile(std::u16string(shownpath.begin(), shownpath.end())));
  ASSERT_TRUE(later->GetLines()->SaveToFile(std::u16string(laterpath.begin(), laterpath.end())));
  // Byte-equal RTF from both controls shows that the hidden one kept the same lines and colours.
  EXPECT_EQ(Slurp(laterpath), Slurp(shownpath));
  EXPECT_EQ(QApplication::allWidgets().size(), widgets);

  // Shown, it scrolls to its caret and draws what the control shown throughout draws.
  Application->ProcessMessages();
  edit->Hide();
  later->Show();
  Application->ProcessMessages();
  // Showing `later` is what makes its widget, so the widget count now grows.
  EXPECT_GT(QApplication::allWidgets().size(), widgets);
  auto* view = static_cast<QAbstractScrollArea*>(vclqt::Widget(later->GetNative()));
  EXPECT_EQ(view->font().family(), QString("Courier New"));
  // On its first showing the view is at the bottom, following the caret moves made while it was
  // hidden.
  EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
  EXPECT_GT(later->GetFirstVisibleLine(), 0);
  EXPECT_EQ(later->GetSelStart(), edit->GetSelStart());
  // Neither holds the focus, which draws the selection.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  Application->ProcessMessages();
  QImage laterpicture = vclqt::Widget(later->GetNative())->grab().toImage();
  later->Hide();
  edit->Show();
  edit->Update();
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  Application->ProcessMessages();
  EXPECT_EQ(later->GetFirstVisibleLine(), edit->GetFirstVisibleLine());
  QImage shownpicture = vclqt::Widget(edit->GetNative())->grab().toImage();
  // The two grabs must match pixel for pixel, after the first visible lines were checked to agree.
  EXPECT_EQ(laterpicture, shownpicture);
  EXPECT_TRUE(RowShows(shownpicture, 0, Qt::red) || RowShows(shownpicture, 0, Qt::blue) ||
              RowShows(shownpicture, 0, QColor(0, 128, 0)));
}

TEST_F(RichEditTest, CaretToTheEndScrollsTheLastLineIntoView) {
  for (int i = 0; i < 500; i++) {
    edit->GetLines()->Add(u"line that is long enough for the view to scroll sideways as well, longer still");
    edit->SetSelStart(edit->GetTextLen());
    edit->ScrollCaret();
  }
  // A selection start equal to the text length puts the caret after the final break.
  EXPECT_EQ(edit->GetSelStart(), edit->GetTextLen());
  EXPECT_TRUE(RunUntil([&]() { return Vertical()->maximum() > 0 && Vertical()->value() == Vertical()->maximum(); }));
  EXPECT_EQ(edit->GetSelStart(), edit->GetTextLen());
  EXPECT_GT(Vertical()->maximum(), 0);
  EXPECT_EQ(Vertical()->value(), Vertical()->maximum());
  // Scrolled to the bottom, the first visible line is 500 minus the lines of one page.
  EXPECT_EQ(edit->GetFirstVisibleLine(), 500 - Vertical()->pageStep());
  // The end of the text is the start of the line after the last break: no sideways scroll.
  EXPECT_GT(View()->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(View()->horizontalScrollBar()->value(), 0);
  // Back to the top.
  edit->SetSelStart(0);
  edit->ScrollCaret();
  // Update alone, without a loop turn, is enough for the first visible line to read 0 here.
  edit->Update();
  EXPECT_EQ(edit->GetFirstVisibleLine(), 0);
}

TEST_F(RichEditTest, WithoutColourLinesTakeTheFontColour) {
  // Lines added with no selection colour take the font's colour; after Clear, the red set for an
  // earlier line no longer applies, so "again" is lime.
  edit->GetFont()->SetColor(clLime);
  edit->GetLines()->Add(u"status");
  EXPECT_EQ(edit->GetLines()->GetColor(0), clLime);
  AddLine(u"red", clRed);
  edit->Clear();
  edit->GetLines()->Add(u"again");
  EXPECT_EQ(edit->GetLines()->GetColor(0), clLime);
}

TEST_F(RichEditTest, SelectionPositionsCountBreaksAsTwo) {
  edit->GetLines()->Add(u"abc");
  edit->GetLines()->Add(u"defg");
  edit->SetSelStart(6);  // the 'e' of the second line
  edit->SetSelLength(2);
  EXPECT_EQ(edit->GetSelStart(), 6);
  EXPECT_EQ(edit->GetSelLength(), 2);
  EXPECT_EQ(edit->GetSelText(), u"ef");
  edit->SetSelStart(1);
  edit->SetSelLength(6);
  // Start 1 and length 6 span "bc", the two-unit break and "de", so the selected text holds
  // "\r\n".
  EXPECT_EQ(edit->GetSelText(), u"bc\r\nde");
}

TEST_F(RichEditTest, CopyPutsPlainTextAndColouredRtfOnTheClipboard) {
  AddLine(u"first", clRed);
  AddLine(u"second", clBlue);
  edit->SelectAll();
  edit->CopyToClipboard();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // The plain text joins lines with "\n", not "\r\n", and has no trailing break; the RTF colour
  // table lists red then blue, so the lines use \cf1 and \cf2.
  EXPECT_EQ(data->text(), QString("first\nsecond"));
  QByteArray rtf = data->data("text/rtf");
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0;\\red0\\green0\\blue255;"));
  EXPECT_TRUE(rtf.contains("\\cf1 first\\par"));
  EXPECT_TRUE(rtf.contains("\\cf2 second\\par"));
}

TEST_F(RichEditTest, CopyWithoutSelectionLeavesTheClipboard) {
  // With nothing selected, CopyToClipboard must leave the earlier clipboard text in place.
  QGuiApplication::clipboard()->setText("kept");
  edit->GetLines()->Add(u"line");
  edit->CopyToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("kept"));
}

// ---------------------------------------------------------------------------------------------
// Saving as RTF

/// The folder of this test's data files, next to this source file.
std::string DataFolder() { return std::string(NORVANE_TEST_SOURCE_DIR) + "/data"; }

/// The text of each line that a real RTF reader finds in a file, with the colour it shows
/// the line in ("#rrggbb").
std::vector<std::pair<std::string, std::string>> ReadBackWithUnrtf(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> result;
  // The path is put inside single quotes in a shell command, and unrtf's error output is
  // discarded.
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
  // The scan walks the HTML after <body>: a font tag sets the current colour, each <br> ends a
  // line with the colour then in force, other tags and newlines are skipped, and entities are kept
  // as written, such as "&eacute;".
  for (size_t i = body + 6; i < html.size();) {
    if (html.compare(i, 14, "<font color=\"#") == 0) {
      // Offset 13 is the '#' at the end of the matched 14-character prefix, so the 7 characters
      // taken are "#rrggbb".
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
  // A missing unrtf makes the test fail rather than skip.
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
  // One line is expected per AddLine; braces and backslashes must come back as written, and
  // non-ASCII text comes back as HTML entities.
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
  // The file is compared byte for byte with the golden file; the page holds a tab, an empty line
  // and a character outside the Basic Multilingual Plane.
  std::string golden = Slurp(DataFolder() + "/page.rtf");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(Slurp(path), golden);
}

TEST_F(RichEditTest, SavingWhereNoFileCanBeMadeFails) {
  testsupport::TempDir dir;
  edit->GetLines()->Add(u"x");
  // The folders on this path do not exist, and SaveToFile must return false without making them.
  std::string path = dir.File("missing/folder/page.rtf");
  EXPECT_FALSE(edit->GetLines()->SaveToFile(std::u16string(path.begin(), path.end())));
}

}  // namespace

TEST_F(RichEditTest, APageIsSavedIntoAFolderWhoseNameIsNoUtf8) {
  testsupport::TempDir dir;
  AddLine(u"hello", clRed);
  const std::string latin1 = dir.File("caf\xE9");     // "café" in Latin-1: no UTF-8
  const std::string twin = dir.File("caf\xEF\xBF\xBD");  // the same name with U+FFFD for the byte
  // The program spells the byte 0xE9 of a host name as U+DCE9 (see w32::FromHostPath).
  std::u16string path(dir.Path().begin(), dir.Path().end());
  path += u"/caf\xDCE9/All.rtf";
  // The test runs twice, once alone and once beside a folder whose name has U+FFFD for the byte;
  // both times the file must land in the Latin-1 folder, so a conversion that turned the byte into
  // U+FFFD would write to the wrong folder.
  for (bool withtwin : {false, true}) {
    SCOPED_TRACE(withtwin ? "beside its U+FFFD twin" : "alone");
    std::filesystem::remove_all(latin1);
    std::filesystem::remove_all(twin);
    ASSERT_TRUE(std::filesystem::create_directory(latin1));
    if (withtwin) {
      ASSERT_TRUE(std::filesystem::create_directory(twin));
    }
    ASSERT_TRUE(edit->GetLines()->SaveToFile(path));
    const std::string saved = Slurp(latin1 + "/All.rtf");
    EXPECT_NE(saved.find("hello"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(twin + "/All.rtf"));
  }
  // Without the folder itself the save fails, and its twin gets nothing.
  std::filesystem::remove_all(latin1);
  EXPECT_FALSE(edit->GetLines()->SaveToFile(path));
  EXPECT_FALSE(std::filesystem::exists(twin + "/All.rtf"));
}
