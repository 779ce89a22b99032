// DIOSTREAMICMPCONFIG: the type and the owned remote URL.
#include "diostreamicmpconfig.h"

#include <new>

#include "diourl.h"

DIOSTREAMICMPCONFIG::DIOSTREAMICMPCONFIG() {
  Clean();
  type = DIOSTREAMTYPE_ICMP;
  remoteurl = new (std::nothrow) DIOURL();
}

DIOSTREAMICMPCONFIG::~DIOSTREAMICMPCONFIG() {
  delete remoteurl;
  Clean();
}

void DIOSTREAMICMPCONFIG::Clean() { remoteurl = nullptr; }
