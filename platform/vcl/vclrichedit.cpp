// TRichEdit without a toolkit: the lines and their colours, length and limit, positions, selection text, RTF saving.
#include "vclrichedit.h"

#include <algorithm>

#include "vclrtfwriter.h"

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
  // From the lines the control keeps, whatever its widget holds: every implementation writes
  // the same file for the same page.
  TRtfWriter writer;
  writer.SetFont(richedit->GetFont()->GetName(), richedit->GetFont()->GetSize());
  for (size_t i = 0; i < richedit->lines.size(); i++) writer.AddLine(richedit->LineText(i), richedit->lines[i].color);
  return TRichEdit::WriteDocument(path, writer.GetDocument());
}

// ---------------------------------------------------------------------------------------------
// TRichEdit: lines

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
  ViewCleared();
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

void TRichEdit::SetVisible(bool newvisible) {
  TWinControl::SetVisible(newvisible);
  // A hidden control leaves its view alone; shown again, the view catches up at once.
  if (newvisible && viewbehind) Update();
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
  ViewSelection(anchor, caret);
  anchor = std::min(anchor, textlength);
  caret = std::min(caret, textlength);
  from = std::min(anchor, caret);
  to = std::max(anchor, caret);
}

void TRichEdit::SelectionLines(size_t& firstline, size_t& firstcolumn, size_t& lastline, size_t& lastcolumn) const {
  size_t from, to;
  SelectionRange(from, to);
  LineOf(from, firstline, firstcolumn);
  LineOf(to, lastline, lastcolumn);
}

UnicodeString TRichEdit::GetSelText() const {
  size_t firstline, firstcolumn, lastline, lastcolumn;
  SelectionLines(firstline, firstcolumn, lastline, lastcolumn);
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
  size_t firstline, firstcolumn, lastline, lastcolumn;
  SelectionLines(firstline, firstcolumn, lastline, lastcolumn);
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
