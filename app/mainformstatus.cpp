// TMainForm: the status pane (status lines from any thread) and the pages: their creation, maximum, clear limit, budget and cut.
#include <algorithm>
#include <climits>
#include <cstdarg>

#include "mainform.h"
#include "norvane_cfg.h"
#include "xstring.h"

bool TMainForm::AddStatusLine(const XCHAR* mask, ...) {
  XSTRING line;
  va_list arg;
  va_start(arg, mask);
  line.FormatArg(mask, &arg, false);
  va_end(arg);

  // Every line goes through the list, so lines of the GUI thread and of other threads keep
  // the order in which they were produced.
  bool wake = statuslines.Post(line.Get(), line.GetSize());
  if (TThread::IsMainThread()) {
    ShowPendingStatusLines();
  } else if (wake) {
    // Queued on the pane: a call still waiting when the window goes is dropped with it.
    TThread::Queue(StatusRichEdit, [this]() { ShowPendingStatusLines(); });
  }
  return true;
}

void TMainForm::ShowPendingStatusLines() {
  std::vector<std::u16string> lines;
  if (!statuslines.TakeAll(lines)) return;
  for (const std::u16string& line : lines) ShowStatusLine(line);
}

void TMainForm::ShowStatusLine(const std::u16string& line) {
  if (!StatusRichEdit) return;
  if (StatusRichEdit->GetTextLen() >= MAINFORM_STATUSPANE_LIMIT) StatusRichEdit->Clear();
  StatusRichEdit->GetLines()->Add(line);
  StatusRichEdit->SetSelStart(StatusRichEdit->GetTextLen());
  StatusRichEdit->ScrollCaret();
}

int TMainForm::GetPageMaxLength(int maxtextsize) {
  long long length = (static_cast<long long>(maxtextsize) + 4) * 1204;
  // A page size read from the file may be any integer; the product must not overflow.
  return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

long long TMainForm::GetPageClearLimit(int maxtextsize) { return (static_cast<long long>(maxtextsize) - 10) * 1024; }

int TMainForm::GetMaxTextSize() const { return cfg ? cfg->GetMaxTextSize() : MAINFORM_DEFAULT_MAXTEXTSIZE; }

TRichEdit* TMainForm::CreateRichEdit() {
  TRichEdit* page = new TRichEdit(TextPanel);
  page->SetParent(TextPanel);
  page->SetAlign(alClient);
  page->Hide();
  page->SetBorderStyle(bsNone);
  page->SetBevelKind(bkNone);
  page->SetBevelInner(bvNone);
  page->SetBevelOuter(bvNone);
  page->SetCtl3D(false);
  page->SetScrollBars(ssBoth);
  page->SetReadOnly(true);
  page->SetWordWrap(false);
  page->GetFont()->SetName(u"Courier New");
  page->GetFont()->SetHeight(-11);
  page->SetHideSelection(true);
  page->SetMaxLength(GetPageMaxLength(GetMaxTextSize()));
  return page;
}

long long TMainForm::GetPagesBudget(int maxtextsize) {
  long long pages = 4 * GetPageClearLimit(maxtextsize);
  return std::max(MAINFORM_PAGESBUDGET, pages);
}

void TMainForm::ClearPageForLimit(ORIGIN* origin) {
  TRichEdit* page = origin->page;
  if (page) {
    bool visible = page->GetVisible();
    page->Hide();
    page->Clear();
    page->SetVisible(visible);
  }
  pagesbudget.SetLength(origin, 0, false);
  XSTRING name;
  GetOriginName(origin, name);
  AddStatusLine(u"Clear screen from %s (overlapped limit)", name.Get());
}

long long TMainForm::GetPagesBudgetInForce() const {
  return pagesbudgetset > 0 ? pagesbudgetset : GetPagesBudget(GetMaxTextSize());
}

void TMainForm::MakeRoomInPages(long long length) {
  const long long budget = GetPagesBudgetInForce();
  if (pagesbudget.GetTotal() + length <= budget) return;
  // The page the user looks at and the root's (every line's) stay; when only they are left
  // the line is appended all the same: two pages lie well within the budget.
  ORIGIN* selected = GetSelectedOrigin();
  while (pagesbudget.GetTotal() + length > budget) {
    ORIGIN* oldest = pagesbudget.FindOldest([this, selected](ORIGIN* origin) {
      return origin == rootorigin || origin == selected || (origin->page && origin->page->GetVisible());
    });
    if (!oldest) break;
    ClearPageForLimit(oldest);
  }
}

void TMainForm::CutToPage(ORIGIN* origin) {
  size_t length = 0;
  if (!displayline.CutTo(origin->page->GetMaxLength(), length)) return;
  XSTRING name;
  GetOriginName(origin, name);
  AddStatusLine(u"Line of %d characters cut to %d on %s (page maximum)", static_cast<int>(length),
                static_cast<int>(displayline.Get().size()), name.Get());
}
