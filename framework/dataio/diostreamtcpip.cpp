// DIOSTREAMTCPIP: the configuration slot of the TCP/IP stream.
#include "diostreamtcpip.h"

#include "diostreamtcpipconfig.h"

DIOSTREAMCONFIG* DIOSTREAMTCPIP::GetConfig() { return config; }

bool DIOSTREAMTCPIP::SetConfig(DIOSTREAMCONFIG* newconfig) {
  DIOSTREAMTCPIPCONFIG* tcpipconfig = dynamic_cast<DIOSTREAMTCPIPCONFIG*>(newconfig);
  if (!tcpipconfig) return false;
  config = tcpipconfig;
  return true;
}
