// TRichEdit on Win32's rich edit (Msftedit.dll): the control keeps the lines and colours, the window shows them.
#include "vclrichedit.h"

#include <algorithm>
#include <set>

#include "vclrtfwriter.h"
#include "vclthread.h"
#include "vclwin32.h"

using vclwin::H;

namespace {
/// Hands a document to EM_STREAMIN piece by piece.
struct STREAMSOURCE {
  const std::string* document;
  size_t done;
};

DWORD CALLBACK ReadSource(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* read) {
  auto* source = reinterpret_cast<STREAMSOURCE*>(cookie);
  size_t left = source->document->size() - source->done;
  size_t n = std::min(left, static_cast<size_t>(size));
  std::copy_n(source->document->data() + source->done, n, buffer);
  source->done += n;
  *read = static_cast<LONG>(n);
  return 0;
}
/// The pages whose window waits for a turn of the message loop to catch up.
std::set<TRichEdit*>& PendingViews() {
  static std::set<TRichEdit*> pending;
  return pending;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TRichEdit: saving

bool TRichEdit::WriteDocument(std::u16string_view path, const std::string& document) {
  // Shared: a caller that replaces a file whole holds the new one open while this writes it.
  HANDLE file = CreateFileW(vclwin::W(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < document.size()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(document.size() - done, 1u << 20));
    ok = WriteFile(file, document.data() + done, chunk, &written, nullptr) && written == chunk;
    done += written;
  }
  ok = ok && FlushFileBuffers(file);
  return CloseHandle(file) && ok;
}

// ---------------------------------------------------------------------------------------------
// TRichEdit: the control and its window

// The window is made when the control is first shown (or placed, asked for): a window may hold
// thousands of pages that nobody looks at.
TRichEdit::TRichEdit(TComponent* owner) : TWinControl(owner, WIDGETLATER{}), strings(this), selattributes(this) {
  Clean();
  TControl::GetFont()->SetColor(clBlack);
  SetColor(clWhite);
}

TRichEdit::~TRichEdit() {
  PendingViews().erase(this);
  Clean();
}

TNativeControl* TRichEdit::MakeNative() {
  DWORD style = WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_NOHIDESEL | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
  if (scrollbars == ssVertical || scrollbars == ssBoth) style |= WS_VSCROLL;
  if (scrollbars == ssHorizontal || scrollbars == ssBoth) style |= WS_HSCROLL;
  if (!hideselection) style |= ES_NOHIDESEL;
  HWND window = vclwin::CreateChild(MSFTEDIT_CLASS, style, borderstyle == bsNone ? 0 : WS_EX_CLIENTEDGE);
  if (!window) return nullptr;
  // The control's own limit is far below a page's; the pages keep theirs themselves.
  SendMessageW(window, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
  // No wrapping: one line of the window per line of the control.
  SendMessageW(window, EM_SETTARGETDEVICE, 0, 1);
  return vclwin::Native(window);
}

void TRichEdit::WidgetMade() {
  HWND window = H(ExistingNative());
  SendMessageW(window, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetColor()));
  viewlines = 0;
  viewbehind = true;
}

// ---------------------------------------------------------------------------------------------
// TRichEdit: the window

namespace {
/// The window's position (a line break counted once) of the control's line and column.
LONG WindowPosition(HWND window, size_t line, size_t column) {
  LRESULT start = SendMessageW(window, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
  if (start < 0) return static_cast<LONG>(GetWindowTextLengthW(window));
  return static_cast<LONG>(start + static_cast<LRESULT>(column));
}
}  // namespace

void TRichEdit::ViewCleared() {
  if (!ExistingNative()) return;
  SetWindowTextW(H(ExistingNative()), L"");
  viewlines = 0;
}

void TRichEdit::ViewChanged() {
  if (!ExistingNative()) return;
  viewbehind = true;
  if (!GetVisible()) return;
  // The window follows at the loop's next turn, with every line that came until then in one
  // document: a line at a time costs the rich edit far more (most of all under Wine).
  if (PendingViews().insert(this).second) {
    TRichEdit* page = this;
    TThread::Queue(this, [page]() {
      PendingViews().erase(page);
      if (page->viewbehind) page->Update();
    });
  }
}

void TRichEdit::Update() {
  if (!GetNative()) return;
  HWND window = H(GetNative());
  if (viewlines < lines.size()) {
    // The lines it lacks in one document streamed in at the end: a message per line would cost
    // far more.
    TRtfWriter writer;
    writer.SetFont(GetFont()->GetName(), GetFont()->GetSize());
    for (size_t i = viewlines; i < lines.size(); i++) writer.AddLine(LineText(i), lines[i].color);
    std::string document = writer.GetDocument();
    // The window's last paragraph is the empty one behind the last break: the new lines go before it.
    CHARRANGE end{-1, -1};
    SendMessageW(window, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
    STREAMSOURCE source{&document, 0};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = ReadSource;
    SendMessageW(window, EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));
    viewlines = lines.size();
  }
  viewbehind = false;
  SetSelection(lateranchor, latercaret);
  if (latercaretrequest) {
    latercaretrequest = false;
    SendMessageW(window, EM_SCROLLCARET, 0, 0);
  }
}

int TRichEdit::GetFirstVisibleLine() const {
  return ExistingNative() ? static_cast<int>(SendMessageW(H(ExistingNative()), EM_GETFIRSTVISIBLELINE, 0, 0)) : 0;
}

void TRichEdit::SetSelection(size_t anchor, size_t caret) {
  lateranchor = anchor;
  latercaret = caret;
  if (!ExistingNative() || viewbehind) return;
  HWND window = H(ExistingNative());
  size_t line, column;
  LineOf(anchor, line, column);
  LONG from = WindowPosition(window, line, column);
  LineOf(caret, line, column);
  LONG to = WindowPosition(window, line, column);
  SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(from), static_cast<LPARAM>(to));
}

// ---------------------------------------------------------------------------------------------
// TRichEdit: selection, clipboard and caret

void TRichEdit::ViewSelection(size_t& anchor, size_t& caret) const {
  if (!ExistingNative() || viewbehind) return;
  // The user may have selected in the window: its positions taken back to the control's.
  HWND window = H(ExistingNative());
  CHARRANGE range{};
  SendMessageW(window, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  auto back = [&](LONG position) {
    LRESULT line = SendMessageW(window, EM_EXLINEFROMCHAR, 0, position);
    LRESULT start = SendMessageW(window, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    return PositionOf(static_cast<size_t>(line), static_cast<size_t>(position - start));
  };
  anchor = back(range.cpMin);
  caret = back(range.cpMax);
}

void TRichEdit::CopyToClipboard() {
  if (GetSelLength() == 0 || !ExistingNative()) return;
  // The window puts its selection on the clipboard as text and as RTF with its colours.
  SendMessageW(H(ExistingNative()), WM_COPY, 0, 0);
}

void TRichEdit::ScrollCaret() {
  latercaretrequest = true;
  ViewChanged();
}

// ---------------------------------------------------------------------------------------------
// TRichEdit: look

void TRichEdit::SetScrollBars(TScrollStyle value) {
  scrollbars = value;
  if (!ExistingNative()) return;
  HWND window = H(ExistingNative());
  ShowScrollBar(window, SB_VERT, value == ssVertical || value == ssBoth);
  ShowScrollBar(window, SB_HORZ, value == ssHorizontal || value == ssBoth);
}

void TRichEdit::SetHideSelection(bool value) {
  hideselection = value;
  if (ExistingNative()) SendMessageW(H(ExistingNative()), EM_HIDESELECTION, value ? TRUE : FALSE, 0);
}

void TRichEdit::SetBorderStyle(TBorderStyle value) { borderstyle = value; }

void TRichEdit::SetColor(TColor newcolor) {
  TWinControl::SetColor(newcolor);
  if (ExistingNative()) SendMessageW(H(ExistingNative()), EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(newcolor));
}

void TRichEdit::FontChanged() { TWinControl::FontChanged(); }
