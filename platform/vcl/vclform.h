// TForm: a top-level window with caption, geometry, its handlers and a replaceable window procedure.
#pragma once

#include "vclcontrol.h"

class TCopyDataPort;

enum TWindowState { wsNormal, wsMinimized, wsMaximized };

/// A window. Its messages pass through WindowProc, which starts as the form's own procedure
/// (WndProc); a replacement keeps the old value and calls it for what it does not handle
/// itself, and puts it back when it is done:
///
///   oldproc = form->WindowProc;
///   form->WindowProc = [form](TMessage& m) { if (!Mine(m)) oldproc(m); };
///   ...
///   form->WindowProc = oldproc;
///
/// Closing the window (by the user or by Close) and its activation arrive as messages too, so a
/// replacement sees them before the form's own procedure does. So do blocks of bytes that
/// other programs of the user send to a form with a caption (vclmsg::CopyData, see
/// TCopyDataPort), on the GUI thread.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  const UnicodeString& GetCaption() const { return caption; }
  /// Also the name under which other programs find the window (TCopyDataPort).
  void SetCaption(std::u16string_view newcaption);
  /// Where other programs' blocks of bytes arrive; it listens under the caption.
  TCopyDataPort* GetCopyDataPort() const { return copydataport; }

  /// Asks OnCanResize first, which may change the new size or refuse it.
  void SetBounds(int left, int top, int width, int height) override;

  /// The part of the form's screen that windows may take (the screen without panels and
  /// docks): the primary screen before the form is shown. False when there is no screen.
  bool GetWorkArea(int& left, int& top, int& width, int& height) const;

  TPosition GetPosition() const { return position; }
  void SetPosition(TPosition newposition) { position = newposition; }
  TBorderIcons GetBorderIcons() const { return bordericons; }
  void SetBorderIcons(TBorderIcons icons);
  TWindowState GetWindowState() const;
  void SetWindowState(TWindowState state);

  void SetVisible(bool newvisible) override;
  /// Closes the form: OnClose chooses the action (hide by default); closing the application's
  /// main form ends the message loop.
  void Close();

  /// Sends a message through WindowProc now and gives its result. GUI thread only.
  std::intptr_t Perform(unsigned int msg, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);
  /// The window procedure in force. Never leave it empty.
  TWndMethod WindowProc;
  /// The form's own window procedure: what WindowProc is at first.
  virtual void WndProc(TMessage& message);

  TNotifyEvent OnCreate;
  TCloseEvent OnClose;
  TNotifyEvent OnActivate;
  TCanResizeEvent OnCanResize;

 protected:
  bool HandleNativeEvent(TNativeEvent* event) override;
  void BoundsChanged() override;
  /// Runs OnCreate; the application object calls it once the form is built.
  virtual void DoCreate();

 private:
  friend class TApplication;
  void Clean();
  bool CanResize(int& width, int& height);

  // What each implementation (qt/, win32/) does with the form's window; the rest of the form
  // is the same for both.
  /// A new top-level window, hidden.
  static TNativeControl* NewWindow();
  /// Shows the caption as the window's title (and, where the platform finds windows by it, its
  /// name).
  void ShowCaption();
  /// Gives the window a size that OnCanResize chose during a change of size from outside.
  void ResizeWindow(int width, int height);
  /// Brings the window that was just shown to the front.
  void BringToFront();
  /// Deletes the form at the message loop's next turn.
  void DeleteLater();

  UnicodeString caption;
  TCopyDataPort* copydataport;
  TPosition position;
  TBorderIcons bordericons;
  bool shownonce;
  bool closing;
  bool resizing;
  int lastwidth;
  int lastheight;
};
