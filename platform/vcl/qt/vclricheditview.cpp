// TRichEditView: painting the lines in view, scroll ranges, caret, mouse selection and keys.
#include "vclricheditview.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>

#include "vclqt.h"
#include "vclrichedit.h"

namespace {
/// Space between the left edge and the text.
constexpr int kMargin = 2;
/// Time between two frames caused by arriving lines (about sixty a second): painting the
/// window after every batch of lines would cost far more than the lines themselves.
constexpr int kFrameIntervalMs = 16;
}  // namespace

TRichEditView::TRichEditView(TRichEdit* owner) : richedit(owner), anchor(0), caret(0), caretrequested(false) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  // Single shot: the timer fires once for each RequestFrame. Its context is the viewport, so the
  // connection ends with the view.
  frametimer.setSingleShot(true);
  frametimer.setInterval(kFrameIntervalMs);
  QObject::connect(&frametimer, &QTimer::timeout, viewport(), [this]() { Refresh(); });
}

TRichEditView::~TRichEditView() { richedit = nullptr; }

// At least 1, so GetPageLines and the paint never divide by zero.
int TRichEditView::LineHeight() const { return std::max(QFontMetrics(font()).lineSpacing(), 1); }

// The width of 'M' stands for every character, which holds for a fixed-pitch font.
int TRichEditView::CharWidth() const { return std::max(QFontMetrics(font()).horizontalAdvance(QChar(u'M')), 1); }

// At least 1 even in a viewport shorter than a line, so a page key always moves.
int TRichEditView::GetPageLines() const { return std::max(viewport()->height() / LineHeight(), 1); }

// The vertical scroll bar counts lines, not pixels, so its value is the first line shown.
int TRichEditView::GetFirstVisibleLine() const { return verticalScrollBar()->value(); }

void TRichEditView::UpdateRanges() {
  int rows = richedit ? static_cast<int>(richedit->lines.size()) : 0;
  int page = GetPageLines();
  verticalScrollBar()->setPageStep(page);
  verticalScrollBar()->setSingleStep(1);
  // The maximum is rows minus a page: 100 lines with a 20-line page scroll 0..80, so the last page
  // is full. Fewer lines than a page give 0..0.
  verticalScrollBar()->setRange(0, std::max(rows - page, 0));
  // The widest line from its length: the font is fixed-pitch wherever a page's font is found.
  long long width = richedit ? static_cast<long long>(richedit->longestline) * CharWidth() + 2 * kMargin : 0;
  int visible = viewport()->width();
  horizontalScrollBar()->setPageStep(std::max(visible, 1));
  horizontalScrollBar()->setSingleStep(CharWidth());
  // The horizontal bar counts pixels. The width is kept in long long and capped at 2^30 to fit
  // int: 120 characters at 8 px plus margins is 964 px, so in a 500 px viewport the range is
  // 0..464.
  horizontalScrollBar()->setRange(0, static_cast<int>(std::min<long long>(std::max(width - visible, 0LL), 1 << 30)));
}

void TRichEditView::RequestFrame() {
  // A running timer is left alone, so every change within 16 ms shares one frame instead of
  // pushing it back.
  if (!frametimer.isActive()) frametimer.start();
}

void TRichEditView::LinesChanged() { RequestFrame(); }

void TRichEditView::RequestCaretVisible() {
  caretrequested = true;
  RequestFrame();
}

void TRichEditView::Refresh() {
  // Stopping the timer lets a direct call take the place of a pending frame.
  frametimer.stop();
  UpdateRanges();
  // The caret is scrolled to after the ranges are set, because scroll values are clamped to them.
  if (caretrequested) {
    caretrequested = false;
    EnsureCaretVisible();
  }
  viewport()->update();
}

void TRichEditView::LookChanged() {
  UpdateRanges();
  viewport()->update();
}

void TRichEditView::SetSelection(size_t newanchor, size_t newcaret) {
  if (newanchor == anchor && newcaret == caret) return;
  // A repaint is needed only if the old or the new selection is non-empty; moving a bare caret
  // changes nothing on screen.
  bool visible = anchor != caret || newanchor != newcaret;
  anchor = newanchor;
  caret = newcaret;
  // Only a selection changes the picture; the caret of a read-only text is not drawn.
  if (visible) viewport()->update();
}

void TRichEditView::EnsureCaretVisible() {
  if (!richedit) return;
  UpdateRanges();
  size_t line, column;
  // The caret is clamped to the text's length before LineOf turns it into a line and column.
  richedit->LineOf(std::min(caret, richedit->textlength), line, column);
  int rows = static_cast<int>(richedit->lines.size());
  int row = std::min(static_cast<int>(line), std::max(rows - 1, 0));
  QScrollBar* vertical = verticalScrollBar();
  int page = GetPageLines();
  // Scrolls as little as needed: a caret above the view goes to the top row, and one below goes to
  // the bottom row. Row 50 with a 20-line page at value 10 gives value 31.
  if (row < vertical->value())
    vertical->setValue(row);
  else if (row >= vertical->value() + page)
    vertical->setValue(row - page + 1);
  // Horizontally the caret's column (the start of the line after the last line break).
  int x = kMargin;
  // The column is measured with the real font metrics of the line's text before the caret, not
  // with CharWidth.
  if (line < richedit->lines.size())
    x += QFontMetrics(font()).horizontalAdvance(vclqt::ToQString(richedit->LineText(line).substr(0, column)));
  QScrollBar* horizontal = horizontalScrollBar();
  int width = viewport()->width();
  // Keeps kMargin pixels between the caret and either edge of the viewport.
  if (x < horizontal->value() + kMargin)
    horizontal->setValue(std::max(x - kMargin, 0));
  else if (x > horizontal->value() + width - kMargin)
    horizontal->setValue(x - width + kMargin);
}

void TRichEditView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  // Uses the control's colour, or the palette's base once the control has untied itself.
  QColor background = richedit ? vclqt::ToQColor(richedit->GetColor()) : palette().color(QPalette::Base);
  painter.fillRect(viewport()->rect(), background);
  if (!richedit || richedit->lines.empty()) return;

  QFontMetrics metrics(font());
  painter.setFont(font());
  int height = LineHeight();
  int first = verticalScrollBar()->value();
  // One row more than fits, for a partly shown bottom row, but never past the last line: 15 px
  // rows in a 100 px viewport from row 10 give rows 10 to 17.
  int last = std::min(first + viewport()->height() / height + 1, static_cast<int>(richedit->lines.size()) - 1);
  int x0 = kMargin - horizontalScrollBar()->value();

  size_t from = std::min(anchor, caret);
  // The end is clamped to the text's length. The selection shows only when it is non-empty and the
  // view has focus or hideselection is off.
  size_t to = std::min(std::max(anchor, caret), richedit->textlength);
  bool showselection = from < to && (hasFocus() || !richedit->hideselection);
  size_t fromline = 0, fromcolumn = 0, toline = 0, tocolumn = 0;
  if (showselection) {
    richedit->LineOf(from, fromline, fromcolumn);
    richedit->LineOf(to, toline, tocolumn);
  }
  QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
  QColor highlighted = palette().color(QPalette::Active, QPalette::HighlightedText);

  for (int row = first; row <= last; row++) {
    size_t index = static_cast<size_t>(row);
    std::u16string_view line = richedit->LineText(index);
    // The line's characters as they are, without a copy.
    QString text = QString::fromRawData(reinterpret_cast<const QChar*>(line.data()), static_cast<qsizetype>(line.size()));
    int y = (row - first) * height;
    painter.setPen(vclqt::ToQColor(richedit->lines[index].color));
    painter.drawText(x0, y + metrics.ascent(), text);
    if (showselection && index >= fromline && index <= toline) {
      // The first and last selected lines are partly highlighted; the lines between are
      // highlighted whole.
      size_t begin = index == fromline ? fromcolumn : 0;
      size_t end = index == toline ? tocolumn : line.size();
      int left = x0 + metrics.horizontalAdvance(text.left(static_cast<qsizetype>(begin)));
      int right = x0 + metrics.horizontalAdvance(text.left(static_cast<qsizetype>(end)));
      // A selected line break shows as a blank's width at the line's end.
      if (index < toline) right += metrics.horizontalAdvance(QChar(u' '));
      if (right > left) {
        QRect band(left, y, right - left, height);
        painter.save();
        // The selected text is drawn again in the highlight colour, clipped to the band, so a
        // character crossing the band's edge is split between colours. save and restore drop the
        // clip and pen before the next row.
        painter.setClipRect(band);
        painter.fillRect(band, highlight);
        painter.setPen(highlighted);
        painter.drawText(x0, y + metrics.ascent(), text);
        painter.restore();
      }
    }
  }
}

void TRichEditView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A view showing the last line keeps showing it when it gets shorter (a scroll bar that
  // appears at the bottom, for one).
  QScrollBar* vertical = verticalScrollBar();
  // maximum > 0 keeps a view with nothing to scroll from counting as being at the end.
  bool atend = vertical->maximum() > 0 && vertical->value() == vertical->maximum();
  UpdateRanges();
  if (atend) vertical->setValue(vertical->maximum());
}

// The paint reads the scroll values itself, so a repaint is all a scroll needs; the base class's
// pixel scroll is not used.
void TRichEditView::scrollContentsBy(int, int) { viewport()->update(); }

size_t TRichEditView::PositionAt(const QPoint& point) const {
  if (!richedit || richedit->lines.empty()) return 0;
  // A point above the viewport counts as its first row; a row past the last line gives the end of
  // the text.
  int row = verticalScrollBar()->value() + std::max(point.y(), 0) / LineHeight();
  if (row >= static_cast<int>(richedit->lines.size())) return richedit->textlength;
  size_t line = static_cast<size_t>(row);
  QString text = vclqt::ToQString(richedit->LineText(line));
  // The whole line is laid out as one line with no width limit, and xToCursor gives the nearest
  // character boundary.
  QTextLayout layout(text, font());
  layout.beginLayout();
  QTextLine textline = layout.createLine();
  layout.endLayout();
  int x = point.x() - kMargin + horizontalScrollBar()->value();
  int column = textline.isValid() ? textline.xToCursor(x) : 0;
  return richedit->PositionOf(line, static_cast<size_t>(std::max(column, 0)));
}

void TRichEditView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  size_t at = PositionAt(event->position().toPoint());
  // Shift keeps the anchor and moves only the caret; a plain click puts both at the point, leaving
  // no selection.
  SetSelection(event->modifiers() & Qt::ShiftModifier ? anchor : at, at);
  // Repaints even when only the bare caret moved, which SetSelection alone would skip.
  viewport()->update();
}

void TRichEditView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
  QPoint point = event->position().toPoint();
  // Dragging past the top or bottom edge scrolls line by line.
  if (point.y() < 0) verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
  if (point.y() > viewport()->height()) verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
  SetSelection(anchor, PositionAt(point));
}

void TRichEditView::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click takes the whole line under the pointer.
  if (!richedit || event->button() != Qt::LeftButton) return;
  size_t line, column;
  richedit->LineOf(PositionAt(event->position().toPoint()), line, column);
  // Selects from column 0 to column SIZE_MAX of that line, as PositionOf maps them.
  if (line < richedit->lines.size()) SetSelection(richedit->PositionOf(line, 0), richedit->PositionOf(line, SIZE_MAX));
}

void TRichEditView::keyPressEvent(QKeyEvent* event) {
  if (!richedit) return;
  // Copy and Select All are checked first, so the platform's shortcuts win over the keys below.
  if (event->matches(QKeySequence::Copy)) return richedit->CopyToClipboard();
  if (event->matches(QKeySequence::SelectAll)) return richedit->SelectAll();
  QScrollBar* vertical = verticalScrollBar();
  QScrollBar* horizontal = horizontalScrollBar();
  // These keys only scroll: the caret and the selection stay where they are, and setValue clamps
  // to the range.
  switch (event->key()) {
    case Qt::Key_Up: vertical->setValue(vertical->value() - 1); break;
    case Qt::Key_Down: vertical->setValue(vertical->value() + 1); break;
    case Qt::Key_PageUp: vertical->setValue(vertical->value() - GetPageLines()); break;
    case Qt::Key_PageDown: vertical->setValue(vertical->value() + GetPageLines()); break;
    case Qt::Key_Home: vertical->setValue(0); break;
    case Qt::Key_End: vertical->setValue(vertical->maximum()); break;
    case Qt::Key_Left: horizontal->setValue(horizontal->value() - CharWidth()); break;
    case Qt::Key_Right: horizontal->setValue(horizontal->value() + CharWidth()); break;
    default: QAbstractScrollArea::keyPressEvent(event); break;
  }
}

void TRichEditView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // A focus change can show or hide the selection, which paintEvent draws only with focus unless
  // hideselection is off.
  viewport()->update();
}

void TRichEditView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // The same repaint when focus leaves.
  viewport()->update();
}
