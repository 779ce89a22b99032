// TApplication: the process's application object (message loop, main form, idle handler).
#pragma once

#include "vclcomponent.h"

class TForm;

/// The class library's base exception class; the monitor throws none itself, but what escapes
/// the message loop is shown through TApplication::ShowException.
class Exception {
 public:
  explicit Exception(std::u16string_view message) : Message(message) {}
  virtual ~Exception() = default;
  UnicodeString Message;
};

/// The application object: owns the forms it creates and runs the message loop. There is one,
/// reachable as `Application`; it lives until the process ends.
class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  /// Makes the GUI ready (once; later calls do nothing). Numbers keep printing with a decimal
  /// point whatever the user's locale says.
  void Initialize();
  bool GetIsInitialized() const;

  /// Creates a form of kind T owned by the application and runs its OnCreate. The first form
  /// created becomes the main form, which Run shows and whose closing ends the loop.
  template <class T>
  void CreateForm(T*& reference) {
    T* form = new T(this);
    reference = form;
    AddForm(form);
  }
  TForm* GetMainForm() const { return mainform; }
  bool GetShowMainForm() const { return showmainform; }
  void SetShowMainForm(bool show) { showmainform = show; }

  /// Shows the main form and runs the message loop until Terminate.
  void Run();
  /// Ends the message loop at its next turn.
  void Terminate();
  bool GetTerminated() const { return terminated; }
  /// Handles every waiting event and queued call, then returns. Timers and queued calls run
  /// inside it, so callers must tolerate being re-entered.
  void ProcessMessages();

  /// Minimises the main form; Restore brings it back.
  void Minimize();
  void Restore();

  /// The full path of the running program.
  UnicodeString GetExeName() const;

  /// Shows the message of an exception that escaped: on the standard error stream and, on a
  /// display, in a message box.
  void ShowException(const Exception& exception);

  /// Called when the message loop runs out of work; clearing it stops the calls.
  TIdleEvent OnIdle;

 private:
  friend class TForm;
  void Clean();
  void AddForm(TForm* form);
  void FormDeleted(TForm* form);
  void Idle();
  /// Runs the toolkit's message loop until Terminate (each implementation's own).
  void RunLoop();

  TForm* mainform;
  bool showmainform;
  bool terminated;
  bool initialized;
};

/// The application object of the process.
extern TApplication* Application;
