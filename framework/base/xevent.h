// XEVENT: the record an event sender posts (family, type, subject).
#pragma once

#include "xbase.h"

class XSUBJECT;

/// One event: its family (one per sending class), its type (what subscriptions match) and
/// its sender, not owned. Senders build it as a local record for one post; a subclass adds
/// the sender's data. An observer must not keep the pointer after HandleEvent returns.
class XEVENT {
 public:
  XEVENT(XSUBJECT* subject, XDWORD type, XDWORD family);
  virtual ~XEVENT();

  XDWORD GetEventFamily() const { return family; }
  void SetEventFamily(XDWORD family) { this->family = family; }
  XDWORD GetEventType() const { return type; }
  void SetEventType(XDWORD type) { this->type = type; }
  XSUBJECT* GetSubject() const { return subject; }
  void SetSubject(XSUBJECT* subject) { this->subject = subject; }

 private:
  void Clean();

  XDWORD family;
  XDWORD type;
  XSUBJECT* subject;
};
