// DIOWINDOWSFACTORY: which Windows kind each configuration type and device type gets.
#include "diowindowsfactory.h"

#include <new>

#include "diostream.h"
#include "diostreamconfig.h"
#include "diowindowsping.h"
#include "diowindowsstreamicmp.h"
#include "diowindowsstreamiplocalenumdevices.h"
#include "diowindowsstreamtcpip.h"
#include "diowindowsstreamuart.h"
#include "diowindowsstreamuartlocalenumdevices.h"
#include "diowindowsstreamudp.h"

// Each kind's slot below is filled by including its header here and putting its `new` in
// place of the null.

DIOSTREAMENUMDEVICES* DIOWINDOWSFACTORY::CreateStreamEnumDevices(XBYTE type) {
  DIOSTREAMENUMDEVICES* enumdevices = nullptr;
  switch (type) {
    case DIOSTREAMENUMTYPE_UART_LOCAL: enumdevices = new (std::nothrow) DIOWINDOWSSTREAMUARTLOCALENUMDEVICES(); break;
    case DIOSTREAMENUMTYPE_IP_LOCAL:   enumdevices = new (std::nothrow) DIOWINDOWSSTREAMIPLOCALENUMDEVICES(); break;
    default: break;
  }
  if (enumdevices) enumdevices->SetType(type);
  return enumdevices;
}

bool DIOWINDOWSFACTORY::DeleteStreamEnumDevices(DIOSTREAMENUMDEVICES* enumdevices) {
  if (!enumdevices) return false;
  delete enumdevices;
  return true;
}

DIOSTREAM* DIOWINDOWSFACTORY::CreateStreamIO(DIOSTREAMCONFIG* config) {
  if (!config) return nullptr;

  DIOSTREAM* stream = nullptr;
  switch (config->GetType()) {
    case DIOSTREAMTYPE_UART:  stream = new (std::nothrow) DIOWINDOWSSTREAMUART(); break;
    case DIOSTREAMTYPE_ICMP:  stream = new (std::nothrow) DIOWINDOWSSTREAMICMP(); break;
    case DIOSTREAMTYPE_UDP:   stream = new (std::nothrow) DIOWINDOWSSTREAMUDP(); break;
    case DIOSTREAMTYPE_TCPIP: stream = new (std::nothrow) DIOWINDOWSSTREAMTCPIP(); break;
    default: break;
  }
  if (!stream) return nullptr;

  // The configuration is not copied: it must live as long as the stream.
  stream->SetType(config->GetType());
  stream->SetConfig(config);
  return stream;
}

bool DIOWINDOWSFACTORY::DeleteStreamIO(DIOSTREAM* stream) {
  if (!stream) return false;
  delete stream;
  return true;
}

DIOPING* DIOWINDOWSFACTORY::CreatePing() { return new (std::nothrow) DIOWINDOWSPING(); }

bool DIOWINDOWSFACTORY::DeletePing(DIOPING* ping) {
  if (!ping) return false;
  delete ping;
  return true;
}
