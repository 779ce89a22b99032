// XWINDOWSKINDS: the base layer's kinds in the start-up's order, each checked before the next.
#include "xwindowskinds.h"

#include <new>

#include "xbuffer.h"
#include "xfactory.h"
#include "xsleep.h"
#include "xsystem.h"
#include "xwindowsfactory.h"
#include "xwindowssleep.h"
#include "xwindowssystem.h"

bool XWINDOWSKINDS::Install() {
  XFACTORY::SetInstance(new (std::nothrow) XWINDOWSFACTORY());
  if (!XFACTORY::GetIsInstanced()) return false;
  XSLEEP::SetInstance(new (std::nothrow) XWINDOWSSLEEP());
  if (!XSLEEP::GetIsInstanced()) return false;
  XSYSTEM::SetInstance(new (std::nothrow) XWINDOWSSYSTEM());
  if (!XSYSTEM::GetIsInstanced()) return false;
  XBUFFER::SetHardwareUseLittleEndian(XSYSTEM::GetInstance()->HardwareUseLittleEndian());
  return true;
}
