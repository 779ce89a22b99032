// TThread: handing work from any thread to the GUI thread, which alone touches controls.
#pragma once

#include "vcltypes.h"

class TControl;

/// Only the class library's services for other threads; the framework's XTHREAD runs the
/// monitor's own threads.
class TThread {
 public:
  /// True on the GUI thread: the thread that started the process.
  static bool IsMainThread();
  /// Runs `procedure` on the GUI thread at the message loop's next turn, in the order queued,
  /// from any thread. With a control as `context` the call is dropped when that control has been
  /// deleted before it ran; the control must live until this call returns. (A control whose
  /// widget is still to be made, queued on from another thread, cannot have it made there: that
  /// call is not dropped with the control.) False when there is no application object to run it.
  static bool Queue(TControl* context, TThreadProcedure procedure);
};
