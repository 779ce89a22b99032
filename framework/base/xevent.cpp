// XEVENT: construction and reset of the event record.
#include "xevent.h"

XEVENT::XEVENT(XSUBJECT* subject, XDWORD type, XDWORD family) {
  Clean();
  this->subject = subject;
  this->type = type;
  this->family = family;
}

XEVENT::~XEVENT() { Clean(); }

void XEVENT::Clean() {
  family = 0;
  type = 0;
  subject = nullptr;
}
