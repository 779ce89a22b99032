// DIOFACTORY: the instance protocol and the base slots, which create nothing.
#include "diofactory.h"

#include <new>

DIOFACTORY* DIOFACTORY::instance = nullptr;

bool DIOFACTORY::GetIsInstanced() { return instance != nullptr; }

DIOFACTORY* DIOFACTORY::GetInstance() {
  if (!instance) instance = new (std::nothrow) DIOFACTORY();
  return instance;
}

bool DIOFACTORY::SetInstance(DIOFACTORY* factory) {
  if (!factory) return false;
  instance = factory;
  return true;
}

bool DIOFACTORY::DelInstance() {
  if (!instance) return false;
  delete instance;
  instance = nullptr;
  return true;
}

DIOSTREAMENUMDEVICES* DIOFACTORY::CreateStreamEnumDevices(XBYTE) { return nullptr; }
bool DIOFACTORY::DeleteStreamEnumDevices(DIOSTREAMENUMDEVICES*) { return false; }
DIOSTREAM* DIOFACTORY::CreateStreamIO(DIOSTREAMCONFIG*) { return nullptr; }
bool DIOFACTORY::DeleteStreamIO(DIOSTREAM*) { return false; }
DIOPING* DIOFACTORY::CreatePing() { return nullptr; }
bool DIOFACTORY::DeletePing(DIOPING*) { return false; }
