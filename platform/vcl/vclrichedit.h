// TRichEdit: a rich-text control of coloured lines, with its Lines and SelAttributes helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vclcontrol.h"

class TRichEdit;
class TRichEditView;

/// The colour of the selection; with no selection, of the text added next.
class TTextAttributes {
 public:
  TColor GetColor() const;
  /// Sets the colour of the text added next (until Clear or another colour).
  void SetColor(TColor color);

 private:
  friend class TRichEdit;
  explicit TTextAttributes(TRichEdit* owner) : richedit(owner) {}
  TRichEdit* richedit;
};

/// The lines of a TRichEdit.
class TRichEditStrings {
 public:
  /// Appends a line in the colour of SelAttributes. Line breaks inside `line` (CR LF, CR or LF)
  /// start further lines. What does not fit under MaxLength is cut off. Gives the index of the
  /// last line added, or -1 when nothing fitted.
  int Add(std::u16string_view line);
  int GetCount() const;
  /// The line at an index from 0; empty outside the range.
  UnicodeString GetString(int index) const;
  /// The colour a line was added in; black outside the range.
  TColor GetColor(int index) const;
  void Clear();
  /// Writes the lines with their colours as an RTF document; false when the file cannot be
  /// created or written.
  bool SaveToFile(std::u16string_view path) const;

 private:
  friend class TRichEdit;
  explicit TRichEditStrings(TRichEdit* owner) : richedit(owner) {}
  TRichEdit* richedit;
};

/// A read-only view of coloured lines, as the monitor's pages and status pane use it.
///
/// The lines live in the control itself; the widget draws the ones on the screen straight from
/// them, so appending costs no layout and GetTextLen is immediate. The view follows the lines
/// in frames, at most about sixty a second, and a hidden control's view waits until it is shown. Each line counts its
/// characters plus two for its line break (CR LF), as the platform's control counts, and
/// positions (SelStart, SelLength) count the same way. The text never wraps and cannot be
/// typed into: the control shows, selects, copies and saves. Its widget is made when it is first
/// shown (or placed, drawn, or asked for): until then the lines, colours, caret and selection live
/// in the control alone, and a page that is never looked at costs no widget.
class TRichEdit : public TWinControl {
 public:
  explicit TRichEdit(TComponent* owner);
  ~TRichEdit() override;

  TRichEditStrings* GetLines() { return &strings; }
  TTextAttributes* GetSelAttributes() { return &selattributes; }

  /// Characters of the text, each line break counted as two.
  int GetTextLen() const { return static_cast<int>(textlength); }
  void Clear();

  /// The caret. Setting it to GetTextLen moves it to the end.
  int GetSelStart() const;
  void SetSelStart(int position);
  int GetSelLength() const;
  /// Selects from SelStart over `length` characters.
  void SetSelLength(int length);
  void SelectAll();
  /// The selected text, lines joined by CR LF.
  UnicodeString GetSelText() const;
  /// Scrolls the view so that the caret can be seen (with the view's next frame).
  void ScrollCaret();
  /// Copies the selection to the clipboard, as plain text and as RTF with its colours.
  void CopyToClipboard();
  /// The first line in view, from 0 (as of the view's last frame or Update).
  int GetFirstVisibleLine() const;

  bool GetReadOnly() const { return readonly; }
  void SetReadOnly(bool value) { readonly = value; }
  TScrollStyle GetScrollBars() const { return scrollbars; }
  void SetScrollBars(TScrollStyle value);
  /// Kept for the form's settings; the view never wraps.
  bool GetWordWrap() const { return wordwrap; }
  void SetWordWrap(bool value) { wordwrap = value; }
  /// The most characters the text may hold (as GetTextLen counts); 0 or less: no limit.
  int GetMaxLength() const { return maxlength; }
  void SetMaxLength(int value) { maxlength = value; }
  /// Hides the selection while the control has no focus.
  bool GetHideSelection() const { return hideselection; }
  void SetHideSelection(bool value);
  TBorderStyle GetBorderStyle() const { return borderstyle; }
  void SetBorderStyle(TBorderStyle value);
  void SetBevelKind(TBevelKind value) { bevelkind = value; }
  void SetBevelInner(TBevelCut value) { bevelinner = value; }
  void SetBevelOuter(TBevelCut value) { bevelouter = value; }
  void SetCtl3D(bool value) { ctl3d = value; }

  void SetVisible(bool newvisible) override;
  void SetColor(TColor newcolor) override;
  /// Brings the view (scroll ranges, caret, picture) up to date now rather than with its next
  /// frame.
  void Update();

 protected:
  void FontChanged() override;
  TNativeControl* MakeNative() override;
  void WidgetMade() override;

 private:
  friend class TRichEditStrings;
  friend class TTextAttributes;
  friend class TRichEditView;
  struct LINE {
    size_t start;
    std::uint32_t length;
    TColor color;
  };

  void Clean();
  TRichEditView* View() const;
  TColor InsertColor() const { return hasinsertcolor ? insertcolor : GetFont()->GetColor(); }
  bool AddLine(std::u16string_view line);
  void ViewChanged();
  std::u16string_view LineText(size_t index) const;
  /// The line and column of a position; a position inside a line break is at its line's end,
  /// the end of the text after the last line.
  void LineOf(size_t position, size_t& line, size_t& column) const;
  size_t PositionOf(size_t line, size_t column) const;
  void SelectionRange(size_t& from, size_t& to) const;
  /// The line and column where the selection starts and where it ends.
  void SelectionLines(size_t& firstline, size_t& firstcolumn, size_t& lastline, size_t& lastcolumn) const;
  /// Sets the view's selection, or keeps it for the view while there is none.
  void SetSelection(size_t anchor, size_t caret);
  std::string SelectionAsRtf() const;

  // Each implementation's own (qt/, win32/), as SetSelection and ViewChanged are: what its
  // widget holds and how it writes a file.
  /// The selection the widget holds (the user may have made it there): sets `anchor` and
  /// `caret` when the widget has one of its own, else leaves the control's.
  void ViewSelection(size_t& anchor, size_t& caret) const;
  /// The lines were cleared: a widget that keeps its own copy of them drops it.
  void ViewCleared();
  /// Writes a whole saved document to the file at `path`; false when it cannot be created or
  /// written.
  static bool WriteDocument(std::u16string_view path, const std::string& document);

  TRichEditStrings strings;
  TTextAttributes selattributes;
  std::u16string text;
  std::vector<LINE> lines;
  size_t textlength;
  size_t longestline;
  bool viewbehind;
  /// Lines the widget holds itself, for an implementation whose widget keeps a copy of them.
  size_t viewlines;
  /// The selection (anchor and caret) and a request to scroll to the caret while the widget is
  /// still to be made.
  size_t lateranchor;
  size_t latercaret;
  bool latercaretrequest;
  bool hasinsertcolor;
  TColor insertcolor;
  bool readonly;
  TScrollStyle scrollbars;
  bool wordwrap;
  int maxlength;
  bool hideselection;
  TBorderStyle borderstyle;
  TBevelKind bevelkind;
  TBevelCut bevelinner;
  TBevelCut bevelouter;
  bool ctl3d;
};
