// TRichEdit: a rich-text control of coloured lines, with its Lines and SelAttributes helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vclcontrol.h"

class TRichEdit;
class QPlainTextEdit;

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
/// The lines are held by the control itself and reach the widget in one edit at the message
/// loop's next turn (or at Update), so appending costs no layout and GetTextLen is immediate,
/// lines not yet drawn included. A hidden control draws nothing until it is shown. Each line
/// counts its characters plus two for its line break (CR LF), as the platform's control counts.
class TRichEdit : public TWinControl {
 public:
  explicit TRichEdit(TComponent* owner);
  ~TRichEdit() override;

  TRichEditStrings* GetLines() { return &strings; }
  TTextAttributes* GetSelAttributes() { return &selattributes; }

  /// Characters of the text, each line break counted as two.
  int GetTextLen() const { return static_cast<int>(textlength); }
  void Clear();

  /// The caret, in the characters GetTextLen counts. Setting it to GetTextLen moves it to the end.
  int GetSelStart() const;
  void SetSelStart(int position);
  int GetSelLength() const;
  /// Selects from SelStart over `length` characters.
  void SetSelLength(int length);
  void SelectAll();
  /// The selected text, lines joined by CR LF.
  UnicodeString GetSelText() const;
  /// Scrolls the view so that the caret can be seen.
  void ScrollCaret();
  /// Copies the selection to the clipboard, as plain text and as RTF with its colours.
  void CopyToClipboard();

  bool GetReadOnly() const { return readonly; }
  void SetReadOnly(bool value);
  TScrollStyle GetScrollBars() const { return scrollbars; }
  void SetScrollBars(TScrollStyle value);
  bool GetWordWrap() const { return wordwrap; }
  void SetWordWrap(bool value);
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
  /// Brings the widget up to date with the lines now.
  void Update();

 protected:
  void FontChanged() override;

 private:
  friend class TRichEditStrings;
  friend class TTextAttributes;
  struct LINE {
    size_t start;
    std::uint32_t length;
    TColor color;
  };

  void Clean();
  QPlainTextEdit* Edit() const;
  TColor InsertColor() const { return hasinsertcolor ? insertcolor : GetFont()->GetColor(); }
  bool AddLine(std::u16string_view line);
  void QueueFlush();
  void Flush();
  void ApplyCaret();
  void ApplyPalette();
  /// Text position (line breaks as two) to widget position (line breaks as one), and back.
  int ToViewPosition(size_t position) const;
  size_t FromViewPosition(int position) const;
  std::string SelectionAsRtf(int from, int to) const;

  TRichEditStrings strings;
  TTextAttributes selattributes;
  std::u16string text;
  std::vector<LINE> lines;
  size_t textlength;
  size_t shownlines;
  bool flushqueued;
  bool hasinsertcolor;
  TColor insertcolor;
  bool caretrequested;
  size_t caretposition;
  bool scrollrequested;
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
