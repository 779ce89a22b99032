// TRichEdit: the lines and their colours, length, limit, caret and selection, clipboard and RTF saving.
#include "vclrichedit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>

#include "vclqt.h"
#include "vclricheditview.h"
#include "vclrtfwriter.h"
#include "norvane_win32.h"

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
  TRtfWriter writer;
  writer.SetFont(richedit->GetFont()->GetName(), richedit->GetFont()->GetSize());
  for (size_t i = 0; i < richedit->lines.size(); i++) writer.AddLine(richedit->LineText(i), richedit->lines[i].color);
  std::string document = writer.GetDocument();
  // Through the program's own wide-path open, as every file: a folder name whose host bytes
  // are no UTF-8 reaches the host unchanged (Qt would spell them U+FFFD, another folder).
  const std::u16string zeroended(path);
  FILE* file = _wfopen(zeroended.c_str(), u"wb");
  if (!file) return false;
  const bool written = _fwrite_nolock(document.data(), 1, document.size(), file) == document.size();
  const bool flushed = _fflush_nolock(file) == 0;
  const bool closed = _fclose_nolock(file) == 0;
  return written && flushed && closed;
}

// ---------------------------------------------------------------------------------------------
// TRichEdit: lines

// The widget is made when the control is first shown (or placed, drawn, asked for): a window
// may hold thousands of pages that nobody looks at, and each widget costs a great deal more
// than the lines the control keeps itself.
TRichEdit::TRichEdit(TComponent* owner) : TWinControl(owner, WIDGETLATER{}), strings(this), selattributes(this) {
  Clean();
  SetScrollBars(scrollbars);
  SetBorderStyle(borderstyle);
  TControl::GetFont()->SetColor(clBlack);
  SetColor(clWhite);
}

TRichEdit::~TRichEdit() {
  if (TRichEditView* view = View()) view->Attach(nullptr);
  Clean();
}

TRichEditView* TRichEdit::View() const { return static_cast<TRichEditView*>(vclqt::Widget(ExistingNative())); }

TNativeControl* TRichEdit::MakeNative() {
  vclqt::EnsureApplication();
  return vclqt::Native(new TRichEditView(this));
}

void TRichEdit::WidgetMade() {
  TRichEditView* view = View();
  if (!view) return;
  SetScrollBars(scrollbars);
  SetBorderStyle(borderstyle);
  view->SetSelection(lateranchor, latercaret);
  if (latercaretrequest) view->NoteCaretRequest();
  latercaretrequest = false;
  view->LookChanged();
  // The new view has not seen the lines yet: it catches up when it is shown.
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
  // The storage goes with the text: a cleared page holds no memory for lines it no longer has.
  std::u16string().swap(text);
  std::vector<LINE>().swap(lines);
  textlength = 0;
  longestline = 0;
  hasinsertcolor = false;
  SetSelection(0, 0);
  ViewChanged();
}

void TRichEdit::SetSelection(size_t anchor, size_t caret) {
  if (TRichEditView* view = View()) {
    view->SetSelection(anchor, caret);
  } else {
    lateranchor = anchor;
    latercaret = caret;
  }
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
// TRichEdit: the view

void TRichEdit::ViewChanged() {
  TRichEditView* view = View();
  if (!view) return;
  if (GetVisible())
    view->LinesChanged();
  else
    viewbehind = true;
}

void TRichEdit::Update() {
  if (auto* view = static_cast<TRichEditView*>(vclqt::Widget(GetNative()))) view->Refresh();
  viewbehind = false;
}

void TRichEdit::SetVisible(bool newvisible) {
  TWinControl::SetVisible(newvisible);
  // A hidden control leaves its view alone; shown again, the view catches up at once.
  if (newvisible && viewbehind) Update();
}

int TRichEdit::GetFirstVisibleLine() const { return View() ? View()->GetFirstVisibleLine() : 0; }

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
  TRichEditView* view = View();
  size_t anchor = std::min(view ? view->GetAnchor() : lateranchor, textlength);
  size_t caret = std::min(view ? view->GetCaret() : latercaret, textlength);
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
  if (GetSelLength() == 0) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  auto* data = new QMimeData();
  UnicodeString selected = GetSelText();
  QString plain = vclqt::ToQString(selected);
  // The platform's own line end on this clipboard.
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  data->setText(plain);
  std::string rtf = SelectionAsRtf();
  data->setData(QStringLiteral("text/rtf"), QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())));
  clipboard->setMimeData(data);
}

void TRichEdit::ScrollCaret() {
  TRichEditView* view = View();
  if (!view) {
    // Without its widget yet: the view scrolls when it is made and shown.
    latercaretrequest = true;
    viewbehind = true;
    return;
  }
  if (GetVisible()) {
    view->RequestCaretVisible();
  } else {
    // A hidden control's view starts no frame: it scrolls when it is shown again. (A window may
    // hold very many hidden pages, and every running frame timer costs the whole GUI thread.)
    view->NoteCaretRequest();
    viewbehind = true;
  }
}

// ---------------------------------------------------------------------------------------------
// TRichEdit: look

void TRichEdit::SetScrollBars(TScrollStyle value) {
  scrollbars = value;
  if (TRichEditView* view = View()) {
    view->setHorizontalScrollBarPolicy(value == ssHorizontal || value == ssBoth ? Qt::ScrollBarAsNeeded
                                                                                 : Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(value == ssVertical || value == ssBoth ? Qt::ScrollBarAsNeeded
                                                                             : Qt::ScrollBarAlwaysOff);
  }
}

void TRichEdit::SetHideSelection(bool value) {
  hideselection = value;
  if (TRichEditView* view = View()) view->LookChanged();
}

void TRichEdit::SetBorderStyle(TBorderStyle value) {
  borderstyle = value;
  if (TRichEditView* view = View()) {
    if (value == bsNone)
      view->setFrameStyle(QFrame::NoFrame);
    else
      view->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  }
}

void TRichEdit::SetColor(TColor newcolor) {
  TWinControl::SetColor(newcolor);
  if (TRichEditView* view = View()) view->LookChanged();
}

void TRichEdit::FontChanged() {
  TWinControl::FontChanged();
  if (TRichEditView* view = View()) view->LookChanged();
}

void TRichEdit::Clean() {
  text.clear();
  lines.clear();
  textlength = 0;
  longestline = 0;
  viewbehind = false;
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
