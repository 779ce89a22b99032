// DIOWINDOWSKINDS: the base layer's kinds, then the data I/O factory.
#include "diowindowskinds.h"

#include <new>

#include "diofactory.h"
#include "diowindowsfactory.h"
#include "xwindowskinds.h"

bool DIOWINDOWSKINDS::Install() {
  if (!XWINDOWSKINDS::Install()) return false;
  DIOFACTORY::SetInstance(new (std::nothrow) DIOWINDOWSFACTORY());
  return DIOFACTORY::GetIsInstanced();
}
