// Appending coloured lines to pages as the message drain does: batches of 100 lines per turn of
// the message loop, each line checked against the page limit first.
#if defined(_WIN32)
#include "minibench.h"
#else
#include <benchmark/benchmark.h>
#endif

#include <cstdlib>
#include <string>

#include "mainform.h"

namespace {

// Benchmarks run without a display, like the tests (Qt's offscreen platform; Windows needs one).
#if defined(_WIN32)
const int offscreen = 0;
#else
const int offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif

const TColor levelcolors[] = {clBlack, ColorFromRGB(0, 0, 255), ColorFromRGB(0, 128, 0),
                              ColorFromRGB(128, 0, 128), ColorFromRGB(255, 0, 0), ColorFromRGB(128, 128, 128)};

/// What became of the lines given to the pages: every line is held by its page or was cleared
/// with it at the limit (which the monitor reports with a status line).
struct LINECOUNTS {
  long long added = 0;
  long long cleared = 0;
  long long clears = 0;
};

/// One line on a page as the drain shows it: limit check (clearing hidden), colour, append, caret.
void ShowLine(TRichEdit* page, const std::u16string& line, TColor color, LINECOUNTS& counts) {
  if (page->GetTextLen() >= (MAINFORM_DEFAULT_MAXTEXTSIZE - 10) * 1024) {
    counts.cleared += page->GetLines()->GetCount();
    counts.clears++;
    bool visible = page->GetVisible();
    page->Hide();
    page->Clear();
    page->SetVisible(visible);
  }
  page->GetSelAttributes()->SetColor(color);
  page->GetLines()->Add(line);
  counts.added++;
  page->SetSelStart(page->GetTextLen());
  page->ScrollCaret();
}

/// Arg 0: lines go to the one visible page; arg 1: to three pages of which one is visible.
void BM_AppendBatchesOf100(benchmark::State& state) {
  (void)offscreen;
  Application->Initialize();
  auto* form = new TMainForm(nullptr);
  form->Show();
  TRichEdit* pages[3];
  int npages = state.range(0) == 0 ? 1 : 3;
  for (int i = 0; i < npages; i++) pages[i] = form->CreateRichEdit();
  pages[0]->Show();
  std::u16string line = u"[203.000.113.007][192.168.001.020][01/02/2024 10:11:12.345] ";
  line.resize(60, u'x');
  size_t n = 0;
  LINECOUNTS counts;
  for (auto _ : state) {
    for (int i = 0; i < 100; i++, n++)
      for (int p = 0; p < npages; p++) ShowLine(pages[p], line, levelcolors[n % 6], counts);
    Application->ProcessMessages();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100);
  state.counters["pages"] = npages;
  // Every line counted: held by a page at the end, or cleared with its page at the limit;
  // "unaccounted" (added less the two) is 0 unless a page lost lines on its own.
  long long held = 0;
  for (int p = 0; p < npages; p++) held += pages[p]->GetLines()->GetCount();
  state.counters["lines_added"] = static_cast<double>(counts.added);
  state.counters["lines_held"] = static_cast<double>(held);
  state.counters["lines_cleared"] = static_cast<double>(counts.cleared);
  state.counters["limit_clears"] = static_cast<double>(counts.clears);
  state.counters["unaccounted"] = static_cast<double>(counts.added - held - counts.cleared);
  delete form;
}
BENCHMARK(BM_AppendBatchesOf100)->Arg(0)->Arg(1)->MinTime(2.0);

}  // namespace

#if defined(_WIN32)
NORVANE_MINIBENCH_MAIN()
#endif
