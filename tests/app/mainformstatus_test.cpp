// TMainForm's status pane and pages: the pane's limit, formatting, lines from other threads, page settings.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "mainform.h"
#include "testsupport.h"

namespace {

// Builds only the bare window, with no configuration, mutexes or sources, so the tests reach the
// status pane, page creation and the static page-size functions directly.
class MainFormStatusTest : public testing::Test {
 protected:
  // Each test initialises Application and gets a window of its own.
  void SetUp() override {
    Application->Initialize();
    form = new TMainForm(nullptr);
  }
  void TearDown() override { delete form; }

  TRichEdit* Pane() { return form->StatusRichEdit; }
  /// Fills the pane to exactly `length` characters with lines of its own.
  void FillPane(int length) {
    // Each line costs its characters plus two for the break, as the lone "next" measuring 6 below
    // shows. Each 98-character line therefore adds 100, and the loop stops with 2 to 101
    // characters left, which a last line of rest − 2 characters makes up. Example: 5121 gives 51
    // full lines (5100), then a line of 19 that adds 21. Only a length of 1 cannot be reached.
    Pane()->Clear();
    while (length - Pane()->GetTextLen() >= 102) Pane()->GetLines()->Add(std::u16string(98, u'x'));
    int rest = length - Pane()->GetTextLen();
    if (rest >= 2) Pane()->GetLines()->Add(std::u16string(static_cast<size_t>(rest - 2), u'y'));
    ASSERT_EQ(Pane()->GetTextLen(), length);
  }
  std::vector<std::u16string> PaneLines() {
    std::vector<std::u16string> lines;
    for (int i = 0; i < Pane()->GetLines()->GetCount(); i++) lines.push_back(Pane()->GetLines()->GetString(i));
    return lines;
  }

  TMainForm* form = nullptr;
};

// The pane is cleared when its length before the new line is 5120 or more. So 5119 keeps its lines
// and grows to 5125, while 5120 leaves only "next".
TEST_F(MainFormStatusTest, PaneIsClearedOnlyFromItsLimitOn) {
  struct {
    int length;
    bool cleared;
  } cases[] = {{0, false}, {5000, false}, {5119, false}, {5120, true}, {5121, true}, {5300, true}};
  for (auto& c : cases) {
    FillPane(c.length);
    int lines = Pane()->GetLines()->GetCount();
    EXPECT_TRUE(form->AddStatusLine(u"next"));
    if (c.cleared) {
      EXPECT_EQ(PaneLines(), std::vector<std::u16string>{u"next"}) << c.length;
      EXPECT_EQ(Pane()->GetTextLen(), 6);
    } else {
      EXPECT_EQ(Pane()->GetLines()->GetCount(), lines + 1) << c.length;
      EXPECT_EQ(Pane()->GetTextLen(), c.length + 6);
    }
  }
}

TEST_F(MainFormStatusTest, LinesAreFormattedAndTheCaretFollowsThem) {
  // The format follows printf: %d, %s with UTF-16 arguments, and %% for a literal percent sign.
  form->AddStatusLine(u"Message lost by packet error [code %d].", 2);
  form->AddStatusLine(u"Save node \"%s\" in [%s] file : %s", u"All", u".rtf", u"Ok.");
  form->AddStatusLine(u"100%%");
  EXPECT_EQ(PaneLines(), (std::vector<std::u16string>{u"Message lost by packet error [code 2].",
                                                      u"Save node \"All\" in [.rtf] file : Ok.", u"100%"}));
  // The caret is at the end at once and still there after queued messages run, so nothing later
  // moves it back.
  EXPECT_EQ(Pane()->GetSelStart(), Pane()->GetTextLen());
  Application->ProcessMessages();
  EXPECT_EQ(Pane()->GetSelStart(), Pane()->GetTextLen());
}

// Four threads of 40 lines make the 160 checked below. Lines from other threads wait until the GUI
// thread processes messages, and each thread's lines keep their order however the threads
// interleave.
TEST_F(MainFormStatusTest, LinesFromOtherThreadsArriveOnTheGuiThreadInOrder) {
  std::atomic<int> posted{0};
  auto produce = [&](int thread) {
    for (int i = 0; i < 40; i++) {
      form->AddStatusLine(u"thread %d line %d", thread, i);
      posted++;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) threads.emplace_back(produce, t);
  for (auto& t : threads) t.join();
  // Nothing of theirs touched the pane: it waits for the GUI thread.
  EXPECT_EQ(Pane()->GetLines()->GetCount(), 0);
  Application->ProcessMessages();
  std::vector<std::u16string> lines = PaneLines();
  ASSERT_EQ(lines.size(), 160u);
  int next[4] = {0, 0, 0, 0};
  for (const std::u16string& line : lines) {
    // Index 7 is the character right after "thread ", a single digit because thread numbers run 0
    // to 3.
    int thread = line[7] - u'0';
    ASSERT_GE(thread, 0);
    ASSERT_LT(thread, 4);
    // next[] holds the line number each thread must show next, so any line out of its own thread's
    // order fails.
    std::u16string expect = u"thread " + std::u16string(1, line[7]) + u" line ";
    for (char c : std::to_string(next[thread])) expect += static_cast<char16_t>(c);
    EXPECT_EQ(line, expect);
    next[thread]++;
  }
}

// The GUI thread's own line does not overtake the waiting one; it comes second. Processing
// messages afterwards adds nothing, so the reader's line is shown once.
TEST_F(MainFormStatusTest, LineOfAnotherThreadStaysBeforeALaterLineOfTheGuiThread) {
  std::thread reader([&]() { form->AddStatusLine(u"from the reader"); });
  reader.join();
  // The reader's line has not been shown yet when the GUI thread writes its own.
  form->AddStatusLine(u"from the window");
  EXPECT_EQ(PaneLines(), (std::vector<std::u16string>{u"from the reader", u"from the window"}));
  Application->ProcessMessages();
  EXPECT_EQ(Pane()->GetLines()->GetCount(), 2);
}

// A line queued for a window that is deleted before messages run is discarded, and the window
// built afterwards does not receive it.
TEST_F(MainFormStatusTest, WaitingLineOfAClosedWindowIsDroppedSafely) {
  std::thread reader([&]() { form->AddStatusLine(u"late"); });
  reader.join();
  delete form;
  form = nullptr;
  Application->ProcessMessages();
  form = new TMainForm(nullptr);
  EXPECT_EQ(form->StatusRichEdit->GetLines()->GetCount(), 0);
}

TEST_F(MainFormStatusTest, StatusPaneLook) {
  EXPECT_EQ(Pane()->GetColor(), clBlack);
  EXPECT_EQ(Pane()->GetFont()->GetColor(), clLime);
  EXPECT_EQ(Pane()->GetFont()->GetName(), u"Courier New");
  EXPECT_EQ(Pane()->GetFont()->GetHeight(), -11);
  EXPECT_TRUE(Pane()->GetReadOnly());
  EXPECT_EQ(Pane()->GetScrollBars(), ssBoth);
  EXPECT_FALSE(Pane()->GetWordWrap());
  EXPECT_EQ(Pane()->GetParent(), form->StatusPanel);
  EXPECT_EQ(form->StatusPanel->GetWidth(), 528);
  form->AddStatusLine(u"lime");
  EXPECT_EQ(Pane()->GetLines()->GetColor(0), clLime);
}

// TextPanel is both owner and parent of the page; alClient makes the page take the panel's size
// once shown.
TEST_F(MainFormStatusTest, PageIsCreatedHiddenAndFillingTheTextPanel) {
  TRichEdit* page = form->CreateRichEdit();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetOwner(), form->TextPanel);
  EXPECT_EQ(page->GetParent(), form->TextPanel);
  EXPECT_FALSE(page->GetVisible());
  EXPECT_EQ(page->GetAlign(), alClient);
  EXPECT_TRUE(page->GetReadOnly());
  EXPECT_EQ(page->GetScrollBars(), ssBoth);
  EXPECT_FALSE(page->GetWordWrap());
  EXPECT_EQ(page->GetBorderStyle(), bsNone);
  EXPECT_TRUE(page->GetHideSelection());
  EXPECT_EQ(page->GetFont()->GetName(), u"Courier New");
  EXPECT_EQ(page->GetFont()->GetHeight(), -11);
  // 621264 is the maximum for a page size of 512, as in the table of
  // MaximumLengthFollowsThePageSize.
  EXPECT_EQ(page->GetMaxLength(), 621264);
  page->Show();
  EXPECT_EQ(page->GetWidth(), form->TextPanel->GetWidth());
  EXPECT_EQ(page->GetHeight(), form->TextPanel->GetHeight());
}

TEST_F(MainFormStatusTest, PageAcceptsAtMostItsMaximumLength) {
  TRichEdit* page = form->CreateRichEdit();
  std::u16string line(100, u'a');
  // Add returns a negative value once the page takes no more, which ends the loop; the text then
  // stands at exactly the maximum.
  while (page->GetLines()->Add(line) >= 0) {
  }
  EXPECT_EQ(page->GetTextLen(), 621264);
}

// The expected lengths follow 1204 × page size + 4816 (512 gives 616448 + 4816 = 621264), held at
// INT_MAX where that would pass an int.
TEST(MainFormPageLengthTest, MaximumLengthFollowsThePageSize) {
  struct {
    int maxtextsize;
    int length;
  } cases[] = {{512, 621264}, {0, 4816}, {10, 16856}, {1024, 1237712}, {INT_MAX, INT_MAX}};
  for (auto& c : cases) EXPECT_EQ(TMainForm::GetPageMaxLength(c.maxtextsize), c.length) << c.maxtextsize;
}

TEST(MainFormPageLengthTest, APageIsClearedBeforeItReachesItsMaximum) {
  struct {
    int maxtextsize;
    long long limit;
  } cases[] = {{512, 514048}, {11, 1024}, {10, 0}, {0, -10240}, {1024, 1038336}, {1783000, 1825781760}};
  for (auto& c : cases) {
    EXPECT_EQ(TMainForm::GetPageClearLimit(c.maxtextsize), c.limit) << c.maxtextsize;
    // Up to the page size whose maximum still fits an int, the clear limit lies below the maximum.
    EXPECT_LT(TMainForm::GetPageClearLimit(c.maxtextsize), TMainForm::GetPageMaxLength(c.maxtextsize)) << c.maxtextsize;
  }
  // Past it the maximum stays at the largest int and the limit goes on growing: there the cut,
  // not the clear, keeps a line within the page.
  EXPECT_GT(TMainForm::GetPageClearLimit(INT_MAX), TMainForm::GetPageMaxLength(INT_MAX));
}

}  // namespace
