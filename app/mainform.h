// TMainForm: the monitor's main window, its controls and the operations its handlers share.
#pragma once

#include "statuslinequeue.h"
#include "vcl.h"
#include "xbase.h"

/// Characters the status pane holds before it is cleared for the next line.
constexpr int MAINFORM_STATUSPANE_LIMIT = 5120;
/// The configuration's page size (units of 1024 characters) when nothing else is set.
constexpr int MAINFORM_DEFAULT_MAXTEXTSIZE = 512;

/// The main window. Its controls are built by the constructor, as the form's resource
/// describes them; the handlers of each area live in a file of their own.
class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* owner);
  ~TMainForm() override;

  /// Formats a status line in the manner of printf (XSTRING::Format) and appends it to the
  /// status pane; true. From any thread: a line from another thread reaches the pane at the
  /// GUI thread's next turn, every line in the order produced.
  bool AddStatusLine(const XCHAR* mask, ...);
  /// Shows the status lines posted so far (GUI thread).
  void ShowPendingStatusLines();

  /// A new page: hidden, filling TextPanel, which owns it.
  TRichEdit* CreateRichEdit();
  /// The most characters a page takes for a page size of `maxtextsize` units:
  /// (maxtextsize + 4) x 1204, at most the largest int.
  static int GetPageMaxLength(int maxtextsize);

  // Controls of the form.
  TPanel* TextPanel;
  TPanel* ToolbarPanel;
  TPanel* StatusPanel;
  TRichEdit* StatusRichEdit;

 private:
  void Clean();
  /// The page size of the configuration.
  int GetMaxTextSize() const;
  /// Appends one status line to the pane, clearing it first when it is full (GUI thread).
  void ShowStatusLine(const std::u16string& line);

  STATUSLINEQUEUE statuslines;
};
