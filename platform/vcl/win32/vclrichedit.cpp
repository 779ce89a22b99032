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
// TTextAttributes and TRichEditStrings

TColor TTextAttributes::GetColor() const { return richedit->InsertColor(); }

void TTextAttributes::SetColor(TColor color) {
  richedit->hasinsertcolor = true;
  richedit->insertcolor = color;
}

int TRichEditStrings::Add(std::u16string_view line) {
  int last = -1;
  const char16_t* characters = line.data();
  const size_t size = line.size();
  size_t begin = 0;
  // Every CR LF, CR or LF ends one line and starts the next.
  while (true) {
    size_t end = begin;
    while (end < size && characters[end] != u'\r' && characters[end] != u'\n') end++;
    if (!richedit->AddLine(line.substr(begin, end - begin))) break;
    last = GetCount() - 1;
    if (end == size) break;
    if (characters[end] == u'\r' && end + 1 < size && characters[end + 1] == u'\n') end++;
    begin = end + 1;
  }
  return last;
}

int TRichEditStrings::GetCount() const { return static_cast<int>(richedit->lines.size()); }

UnicodeString TRichEditStrings::GetString(int index) const {
  if (index < 0 || index >= GetCount()) return UnicodeString();
  return UnicodeString(richedit->LineText(static_cast<size_t>(index)));
}

TColor TRichEditStrings::GetColor(int index) const {
  if (index < 0 || index >= GetCount()) return clBlack;
  return richedit->lines[static_cast<size_t>(index)].color;
}

void TRichEditStrings::Clear() { richedit->Clear(); }

bool TRichEditStrings::SaveToFile(std::u16string_view path) const {
  // From the lines the control keeps, as the other implementation writes them: both give the
  // same file for the same page.
  TRtfWriter writer;
  writer.SetFont(richedit->GetFont()->GetName(), richedit->GetFont()->GetSize());
  for (size_t i = 0; i < richedit->lines.size(); i++) writer.AddLine(richedit->LineText(i), richedit->lines[i].color);
  std::string document = writer.GetDocument();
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
// TRichEdit: lines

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

std::u16string_view TRichEdit::LineText(size_t index) const {
  return std::u16string_view(text).substr(lines[index].start, lines[index].length);
}

bool TRichEdit::AddLine(std::u16string_view line) {
  size_t length = line.size();
  if (maxlength > 0) {
    size_t limit = static_cast<size_t>(maxlength);
    // The line break must fit too; what does not fit is cut off, as the platform's control does.
    if (textlength + 2 > limit) return false;
    length = std::min(length, limit - textlength - 2);
  }
  LINE entry;
  entry.start = text.size();
  entry.length = static_cast<std::uint32_t>(length);
  entry.color = InsertColor();
  text.append(line.data(), length);
  lines.push_back(entry);
  textlength += length + 2;
  longestline = std::max(longestline, length);
  ViewChanged();
  return true;
}

void TRichEdit::Clear() {
  text.clear();
  lines.clear();
  textlength = 0;
  longestline = 0;
  hasinsertcolor = false;
  if (ExistingNative()) {
    SetWindowTextW(H(ExistingNative()), L"");
    viewlines = 0;
  }
  SetSelection(0, 0);
  ViewChanged();
}

void TRichEdit::LineOf(size_t position, size_t& line, size_t& column) const {
  if (lines.empty() || position >= textlength) {
    line = lines.size();
    column = 0;
    return;
  }
  // The last line whose start (line breaks counted as two) is at or before the position.
  size_t low = 0;
  size_t high = lines.size();
  while (high - low > 1) {
    size_t middle = (low + high) / 2;
    if (lines[middle].start + 2 * middle <= position)
      low = middle;
    else
      high = middle;
  }
  line = low;
  column = std::min(position - (lines[low].start + 2 * low), static_cast<size_t>(lines[low].length));
}

size_t TRichEdit::PositionOf(size_t line, size_t column) const {
  if (line >= lines.size()) return textlength;
  return lines[line].start + 2 * line + std::min(column, static_cast<size_t>(lines[line].length));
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

void TRichEdit::SetVisible(bool newvisible) {
  TWinControl::SetVisible(newvisible);
  if (newvisible && viewbehind) Update();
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
// TRichEdit: caret and selection

int TRichEdit::GetSelStart() const {
  size_t from, to;
  SelectionRange(from, to);
  return static_cast<int>(from);
}

void TRichEdit::SetSelStart(int position) {
  size_t at = std::min(static_cast<size_t>(std::max(position, 0)), textlength);
  SetSelection(at, at);
}

int TRichEdit::GetSelLength() const {
  size_t from, to;
  SelectionRange(from, to);
  return static_cast<int>(to - from);
}

void TRichEdit::SetSelLength(int length) {
  size_t from, to;
  SelectionRange(from, to);
  size_t end = std::min(from + static_cast<size_t>(std::max(length, 0)), textlength);
  SetSelection(from, end);
}

void TRichEdit::SelectAll() { SetSelection(0, textlength); }

void TRichEdit::SelectionRange(size_t& from, size_t& to) const {
  size_t anchor = lateranchor;
  size_t caret = latercaret;
  if (ExistingNative() && !viewbehind) {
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
  anchor = std::min(anchor, textlength);
  caret = std::min(caret, textlength);
  from = std::min(anchor, caret);
  to = std::max(anchor, caret);
}

UnicodeString TRichEdit::GetSelText() const {
  size_t from, to;
  SelectionRange(from, to);
  size_t firstline, firstcolumn, lastline, lastcolumn;
  LineOf(from, firstline, firstcolumn);
  LineOf(to, lastline, lastcolumn);
  UnicodeString result;
  for (size_t line = firstline; line <= lastline && line < lines.size(); line++) {
    std::u16string_view part = LineText(line);
    size_t begin = line == firstline ? firstcolumn : 0;
    size_t end = line == lastline ? lastcolumn : part.size();
    if (end > begin) result.append(part.substr(begin, end - begin));
    // A line break belongs to the selection when the selection goes on past it; the text's
    // last break ends the text and is not copied.
    if (line < lastline && line + 1 < lines.size()) result += u"\r\n";
  }
  return result;
}

std::string TRichEdit::SelectionAsRtf() const {
  size_t from, to;
  SelectionRange(from, to);
  size_t firstline, firstcolumn, lastline, lastcolumn;
  LineOf(from, firstline, firstcolumn);
  LineOf(to, lastline, lastcolumn);
  TRtfWriter writer;
  writer.SetFont(GetFont()->GetName(), GetFont()->GetSize());
  for (size_t line = firstline; line <= lastline && line < lines.size(); line++) {
    std::u16string_view part = LineText(line);
    size_t begin = line == firstline ? firstcolumn : 0;
    size_t end = line == lastline ? lastcolumn : part.size();
    if (line == lastline && end <= begin && line != firstline) break;  // nothing of the last line
    writer.AddLine(end > begin ? part.substr(begin, end - begin) : std::u16string_view(), lines[line].color);
  }
  return writer.GetDocument();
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

void TRichEdit::Clean() {
  text.clear();
  lines.clear();
  textlength = 0;
  longestline = 0;
  viewbehind = false;
  viewlines = 0;
  lateranchor = 0;
  latercaret = 0;
  latercaretrequest = false;
  hasinsertcolor = false;
  insertcolor = clBlack;
  readonly = false;
  scrollbars = ssNone;
  wordwrap = true;
  maxlength = 0;
  hideselection = true;
  borderstyle = bsSingle;
  bevelkind = bkNone;
  bevelinner = bvRaised;
  bevelouter = bvLowered;
  ctl3d = true;
}
