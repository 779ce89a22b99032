// DBGMESSAGE: a queued trace line starts with every field zero.
#include "dbgmessage.h"

DBGMESSAGE::DBGMESSAGE() { Clean(); }

DBGMESSAGE::~DBGMESSAGE() { Clean(); }

void DBGMESSAGE::Clean() {
  publicip = 0;
  localip = 0;
  level = 0;
  value = 0;
  datetime.SetToZero();
}
