// DIOSTREAMDEVICEIP: the adapter record's diagnostic hook.
#include "diostreamdeviceip.h"

#include "xstring.h"

bool DIOSTREAMDEVICEIP::DebugPrintInfo() {
  // The texts a diagnostic line would show; nothing shows them.
  XSTRING mactext;
  XSTRING iptext;
  mac.GetXString(mactext);
  ip.GetXString(iptext);
  return true;
}
