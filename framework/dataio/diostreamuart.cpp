// DIOSTREAMUART: the configuration slot of the serial stream.
#include "diostreamuart.h"

#include "diostreamuartconfig.h"

DIOSTREAMCONFIG* DIOSTREAMUART::GetConfig() { return config; }

bool DIOSTREAMUART::SetConfig(DIOSTREAMCONFIG* newconfig) {
  DIOSTREAMUARTCONFIG* uartconfig = dynamic_cast<DIOSTREAMUARTCONFIG*>(newconfig);
  if (!uartconfig) return false;
  config = uartconfig;
  return true;
}
