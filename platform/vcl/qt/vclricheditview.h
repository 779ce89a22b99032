// TRichEditView: the widget of a TRichEdit, drawing only the lines in view straight from the control's lines.
// Internal to the stand-in (it includes Qt); the monitor never sees it.
#pragma once

#include <QAbstractScrollArea>
#include <QTimer>

class TRichEdit;

/// Draws the lines of its TRichEdit, each in its colour, without a text document of its own:
/// appending costs nothing here, and a paint lays out only the lines on the screen. Holds the
/// caret and the selection (in the control's positions: a line break counts two) and lets the
/// user select with the mouse, select all (Ctrl+A), copy (Ctrl+C) and scroll.
class TRichEditView : public QAbstractScrollArea {
 public:
  explicit TRichEditView(TRichEdit* owner);
  ~TRichEditView() override;

  /// The lines changed: scroll ranges and picture follow at the next frame (about sixty a
  /// second at most, however often lines arrive).
  void LinesChanged();
  /// Scrolls the caret into view at the next frame.
  void RequestCaretVisible();
  /// Scrolls the caret into view when the view is next brought up to date (Refresh), without
  /// asking for a frame.
  void NoteCaretRequest() { caretrequested = true; }
  /// Brings scroll ranges, the caret request and the picture up to date now.
  void Refresh();
  /// The font or colours changed.
  void LookChanged();

  size_t GetAnchor() const { return anchor; }
  size_t GetCaret() const { return caret; }
  void SetSelection(size_t newanchor, size_t newcaret);
  /// Scrolls so that the caret's line (and column) can be seen, now.
  void EnsureCaretVisible();
  /// The first line in view, from 0.
  int GetFirstVisibleLine() const;
  /// Lines the view shows at once.
  int GetPageLines() const;

  /// Ties the view to its control, or unties it (null) when the control goes away.
  void Attach(TRichEdit* owner) { richedit = owner; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void UpdateRanges();
  void RequestFrame();
  int LineHeight() const;
  int CharWidth() const;
  /// The control's position under a point of the viewport.
  size_t PositionAt(const QPoint& point) const;

  TRichEdit* richedit;
  size_t anchor;
  size_t caret;
  bool caretrequested;
  QTimer frametimer;
};
