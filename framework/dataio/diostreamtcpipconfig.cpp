// DIOSTREAMTCPIPCONFIG: the mutex that guards the shared listening socket, taken from and given back to the factory.
#include "diostreamtcpipconfig.h"

#include "xfactory.h"

DIOSTREAMTCPIPCONFIG::DIOSTREAMTCPIPCONFIG() {
  Clean();
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) xmutexmultiserver = factory->CreateMutex();
}

DIOSTREAMTCPIPCONFIG::~DIOSTREAMTCPIPCONFIG() {
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory && xmutexmultiserver) factory->DeleteMutex(xmutexmultiserver);
  Clean();
}

void DIOSTREAMTCPIPCONFIG::Clean() {
  type = DIOSTREAMTYPE_TCPIP;
  xmutexmultiserver = nullptr;
  countermultiserver = 0;
  handlemultiserver = -1;
}
