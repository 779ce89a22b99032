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

/// One line on a page as the drain shows it: limit check (clearing hidden), colour, append, caret.
void ShowLine(TRichEdit* page, const std::u16string& line, TColor color) {
  if (page->GetTextLen() >= (MAINFORM_DEFAULT_MAXTEXTSIZE - 10) * 1024) {
    bool visible = page->GetVisible();
    page->Hide();
    page->Clear();
    page->SetVisible(visible);
  }
  page->GetSelAttributes()->SetColor(color);
  page->GetLines()->Add(line);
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
  for (auto _ : state) {
    for (int i = 0; i < 100; i++, n++)
      for (int p = 0; p < npages; p++) ShowLine(pages[p], line, levelcolors[n % 6]);
    Application->ProcessMessages();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100);
  state.counters["pages"] = npages;
  delete form;
}
BENCHMARK(BM_AppendBatchesOf100)->Arg(0)->Arg(1)->MinTime(2.0);

}  // namespace

#if defined(_WIN32)
NORVANE_MINIBENCH_MAIN()
#endif
