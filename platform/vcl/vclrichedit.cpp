// TRichEdit on QPlainTextEdit: lines held in the control, drawn in batches; caret, selection,
// clipboard and RTF saving.
#include "vclrichedit.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "vclapplication.h"
#include "vclqt.h"
#include "vclrtfwriter.h"

namespace {

QPlainTextEdit* NewEditWidget() {
  vclqt::EnsureApplication();
  auto* edit = new QPlainTextEdit();
  // The control keeps no undo history: the pages only grow and are cleared.
  edit->document()->setUndoRedoEnabled(false);
  return edit;
}

Qt::ScrollBarPolicy HorizontalPolicy(TScrollStyle style) {
  return style == ssHorizontal || style == ssBoth ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
}

Qt::ScrollBarPolicy VerticalPolicy(TScrollStyle style) {
  return style == ssVertical || style == ssBoth ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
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
  size_t begin = 0;
  // Every CR LF, CR or LF ends one line and starts the next.
  for (size_t i = 0; i <= line.size(); i++) {
    if (i < line.size() && line[i] != u'\r' && line[i] != u'\n') continue;
    if (!richedit->AddLine(line.substr(begin, i - begin))) break;
    last = GetCount() - 1;
    if (i < line.size() && line[i] == u'\r' && i + 1 < line.size() && line[i + 1] == u'\n') i++;
    begin = i + 1;
  }
  return last;
}

int TRichEditStrings::GetCount() const { return static_cast<int>(richedit->lines.size()); }

UnicodeString TRichEditStrings::GetString(int index) const {
  if (index < 0 || index >= GetCount()) return UnicodeString();
  const TRichEdit::LINE& line = richedit->lines[static_cast<size_t>(index)];
  return richedit->text.substr(line.start, line.length);
}

TColor TRichEditStrings::GetColor(int index) const {
  if (index < 0 || index >= GetCount()) return clBlack;
  return richedit->lines[static_cast<size_t>(index)].color;
}

void TRichEditStrings::Clear() { richedit->Clear(); }

bool TRichEditStrings::SaveToFile(std::u16string_view path) const {
  TRtfWriter writer;
  writer.SetFont(richedit->GetFont()->GetName(), richedit->GetFont()->GetSize());
  std::u16string_view all(richedit->text);
  for (const TRichEdit::LINE& line : richedit->lines) writer.AddLine(all.substr(line.start, line.length), line.color);
  std::string document = writer.GetDocument();
  QFile file(vclqt::ToQString(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  qint64 written = file.write(document.data(), static_cast<qint64>(document.size()));
  bool flushed = file.flush();
  file.close();
  return written == static_cast<qint64>(document.size()) && flushed && file.error() == QFileDevice::NoError;
}

// ---------------------------------------------------------------------------------------------
// TRichEdit

TRichEdit::TRichEdit(TComponent* owner)
    : TWinControl(owner, NewEditWidget()), strings(this), selattributes(this) {
  Clean();
  SetScrollBars(scrollbars);
  SetWordWrap(wordwrap);
  SetReadOnly(readonly);
  SetBorderStyle(borderstyle);
  TControl::GetFont()->SetColor(clBlack);
  SetColor(clWhite);
}

TRichEdit::~TRichEdit() { Clean(); }

QPlainTextEdit* TRichEdit::Edit() const { return static_cast<QPlainTextEdit*>(GetWidget()); }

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
  QueueFlush();
  return true;
}

void TRichEdit::Clear() {
  text.clear();
  lines.clear();
  textlength = 0;
  shownlines = 0;
  hasinsertcolor = false;
  caretrequested = false;
  scrollrequested = false;
  if (QPlainTextEdit* edit = Edit()) edit->clear();
}

void TRichEdit::QueueFlush() {
  if (flushqueued || !GetVisible() || !Edit()) return;
  flushqueued = true;
  // Posted to the widget: a control deleted before the loop's next turn takes the call with it.
  QMetaObject::invokeMethod(
      Edit(),
      [this]() {
        flushqueued = false;
        Flush();
      },
      Qt::QueuedConnection);
}

void TRichEdit::Update() { Flush(); }

void TRichEdit::Flush() {
  QPlainTextEdit* edit = Edit();
  if (!edit) return;
  if (shownlines < lines.size()) {
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    QString run;
    size_t i = shownlines;
    // One insertion per run of lines of one colour; "\n" starts a new block.
    while (i < lines.size()) {
      TColor color = lines[i].color;
      run.clear();
      for (; i < lines.size() && lines[i].color == color; i++) {
        if (i > 0) run += QChar(u'\n');
        run.append(reinterpret_cast<const QChar*>(text.data() + lines[i].start), lines[i].length);
      }
      QTextCharFormat format;
      format.setForeground(vclqt::ToQColor(color));
      cursor.insertText(run, format);
    }
    cursor.endEditBlock();
    shownlines = lines.size();
  }
  ApplyCaret();
  if (scrollrequested) {
    scrollrequested = false;
    edit->ensureCursorVisible();
  }
}

int TRichEdit::ToViewPosition(size_t position) const {
  if (shownlines == 0) return 0;
  // The last shown line whose start (line breaks counted as two) is at or before the position.
  size_t low = 0;
  size_t high = shownlines;
  while (high - low > 1) {
    size_t middle = (low + high) / 2;
    if (lines[middle].start + 2 * middle <= position)
      low = middle;
    else
      high = middle;
  }
  const LINE& line = lines[low];
  size_t offset = std::min(position - std::min(position, line.start + 2 * low), static_cast<size_t>(line.length));
  return static_cast<int>(line.start + low + offset);
}

size_t TRichEdit::FromViewPosition(int position) const {
  if (shownlines == 0 || position <= 0) return 0;
  size_t view = static_cast<size_t>(position);
  size_t low = 0;
  size_t high = shownlines;
  while (high - low > 1) {
    size_t middle = (low + high) / 2;
    if (lines[middle].start + middle <= view)
      low = middle;
    else
      high = middle;
  }
  const LINE& line = lines[low];
  size_t offset = std::min(view - std::min(view, line.start + low), static_cast<size_t>(line.length));
  // The end of the last drawn line stands for the end of the text, its line break included.
  if (low + 1 == shownlines && offset == line.length) return line.start + 2 * low + offset + 2;
  return line.start + 2 * low + offset;
}

void TRichEdit::ApplyCaret() {
  if (!caretrequested) return;
  QPlainTextEdit* edit = Edit();
  if (!edit) return;
  caretrequested = false;
  QTextCursor cursor = edit->textCursor();
  if (caretposition >= textlength)
    cursor.movePosition(QTextCursor::End);
  else
    cursor.setPosition(ToViewPosition(caretposition));
  edit->setTextCursor(cursor);
}

int TRichEdit::GetSelStart() const {
  if (caretrequested) return static_cast<int>(caretposition);
  QPlainTextEdit* edit = Edit();
  return edit ? static_cast<int>(FromViewPosition(edit->textCursor().selectionStart())) : 0;
}

void TRichEdit::SetSelStart(int position) {
  caretposition = std::min(static_cast<size_t>(std::max(position, 0)), textlength);
  caretrequested = true;
  // Moving to the end of lines not drawn yet waits for them; that is what every append does.
  if (shownlines == lines.size()) ApplyCaret();
}

int TRichEdit::GetSelLength() const {
  QPlainTextEdit* edit = Edit();
  if (!edit || caretrequested) return 0;
  QTextCursor cursor = edit->textCursor();
  return static_cast<int>(FromViewPosition(cursor.selectionEnd()) - FromViewPosition(cursor.selectionStart()));
}

void TRichEdit::SetSelLength(int length) {
  Flush();
  QPlainTextEdit* edit = Edit();
  if (!edit) return;
  QTextCursor cursor = edit->textCursor();
  size_t start = FromViewPosition(cursor.selectionStart());
  size_t end = std::min(start + static_cast<size_t>(std::max(length, 0)), textlength);
  cursor.setPosition(ToViewPosition(start));
  if (end >= textlength)
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  else
    cursor.setPosition(ToViewPosition(end), QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
}

void TRichEdit::SelectAll() {
  Flush();
  if (QPlainTextEdit* edit = Edit()) edit->selectAll();
}

UnicodeString TRichEdit::GetSelText() const {
  QPlainTextEdit* edit = Edit();
  if (!edit || caretrequested) return UnicodeString();
  QTextCursor cursor = edit->textCursor();
  QTextDocument* document = edit->document();
  int from = cursor.selectionStart();
  int to = cursor.selectionEnd();
  UnicodeString result;
  for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
    size_t index = static_cast<size_t>(block.blockNumber());
    if (index >= shownlines) break;
    int begin = std::max(from - block.position(), 0);
    int end = std::min(to - block.position(), static_cast<int>(lines[index].length));
    if (block.position() != document->findBlock(from).position()) result += u"\r\n";
    if (end > begin) result.append(text, lines[index].start + static_cast<size_t>(begin), static_cast<size_t>(end - begin));
  }
  return result;
}

std::string TRichEdit::SelectionAsRtf(int from, int to) const {
  TRtfWriter writer;
  writer.SetFont(GetFont()->GetName(), GetFont()->GetSize());
  QTextDocument* document = Edit()->document();
  for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
    size_t index = static_cast<size_t>(block.blockNumber());
    if (index >= shownlines) break;
    int begin = std::max(from - block.position(), 0);
    int end = std::min(to - block.position(), static_cast<int>(lines[index].length));
    std::u16string_view part;
    if (end > begin)
      part = std::u16string_view(text).substr(lines[index].start + static_cast<size_t>(begin), static_cast<size_t>(end - begin));
    writer.AddLine(part, lines[index].color);
  }
  return writer.GetDocument();
}

void TRichEdit::CopyToClipboard() {
  Flush();
  QPlainTextEdit* edit = Edit();
  if (!edit) return;
  QTextCursor cursor = edit->textCursor();
  if (!cursor.hasSelection()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  auto* data = new QMimeData();
  QString plain = cursor.selectedText();
  plain.replace(QChar::ParagraphSeparator, QChar(u'\n'));
  data->setText(plain);
  std::string rtf = SelectionAsRtf(cursor.selectionStart(), cursor.selectionEnd());
  data->setData(QStringLiteral("text/rtf"), QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())));
  clipboard->setMimeData(data);
}

void TRichEdit::ScrollCaret() {
  scrollrequested = true;
  if (shownlines == lines.size() && !caretrequested) {
    scrollrequested = false;
    if (QPlainTextEdit* edit = Edit()) edit->ensureCursorVisible();
  }
}

void TRichEdit::SetReadOnly(bool value) {
  readonly = value;
  QPlainTextEdit* edit = Edit();
  if (!edit) return;
  edit->setReadOnly(value);
  // Read-only still lets the user select and copy, with the mouse and the keyboard.
  if (value) edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TRichEdit::SetScrollBars(TScrollStyle value) {
  scrollbars = value;
  if (QPlainTextEdit* edit = Edit()) {
    edit->setHorizontalScrollBarPolicy(HorizontalPolicy(value));
    edit->setVerticalScrollBarPolicy(VerticalPolicy(value));
  }
}

void TRichEdit::SetWordWrap(bool value) {
  wordwrap = value;
  if (QPlainTextEdit* edit = Edit()) edit->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TRichEdit::SetHideSelection(bool value) {
  hideselection = value;
  ApplyPalette();
}

void TRichEdit::SetBorderStyle(TBorderStyle value) {
  borderstyle = value;
  if (QPlainTextEdit* edit = Edit()) {
    if (value == bsNone)
      edit->setFrameStyle(QFrame::NoFrame);
    else
      edit->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  }
}

void TRichEdit::SetVisible(bool newvisible) {
  TWinControl::SetVisible(newvisible);
  if (newvisible && shownlines < lines.size()) QueueFlush();
}

void TRichEdit::SetColor(TColor newcolor) {
  TWinControl::SetColor(newcolor);
  ApplyPalette();
}

void TRichEdit::FontChanged() {
  TWinControl::FontChanged();
  ApplyPalette();
}

void TRichEdit::ApplyPalette() {
  QPlainTextEdit* edit = Edit();
  if (!edit) return;
  QPalette palette = edit->palette();
  QColor base = vclqt::ToQColor(GetColor());
  QColor foreground = vclqt::ToQColor(GetFont()->GetColor());
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::Text, foreground);
  if (hideselection) {
    palette.setColor(QPalette::Inactive, QPalette::Highlight, base);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, foreground);
  } else {
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
  }
  edit->setPalette(palette);
}

void TRichEdit::Clean() {
  text.clear();
  lines.clear();
  textlength = 0;
  shownlines = 0;
  flushqueued = false;
  hasinsertcolor = false;
  insertcolor = clBlack;
  caretrequested = false;
  caretposition = 0;
  scrollrequested = false;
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
