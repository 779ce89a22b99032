// XSUBJECT: base of every event sender; registers and posts through the XPUBLISHER instance.
#pragma once

#include "xbase.h"

class XEVENT;

/// A sender of events. It holds no data; each operation hands itself to the process-wide
/// publisher as the subject. Its destructor deregisters nothing: a sender deregisters its
/// own types in its destructor.
class XSUBJECT {
 public:
  XSUBJECT() {}
  virtual ~XSUBJECT() {}

  bool RegisterEvent(XDWORD type);
  bool DeRegisterEvent(XDWORD type);
  /// True when at least one observer received the event.
  bool PostEvent(XEVENT* event);
};
