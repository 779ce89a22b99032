// XSYSTEM: the instance protocol and the base answers, which know nothing of the machine.
#include "xsystem.h"

#include <new>

XSYSTEM* XSYSTEM::instance = nullptr;

XSYSTEM::XSYSTEM() { Clean(); }

XSYSTEM::~XSYSTEM() { Clean(); }

bool XSYSTEM::GetIsInstanced() { return instance != nullptr; }

XSYSTEM* XSYSTEM::GetInstance() {
  if (!instance) instance = new (std::nothrow) XSYSTEM();
  return instance;
}

bool XSYSTEM::SetInstance(XSYSTEM* newinstance) {
  if (!newinstance) return false;
  instance = newinstance;
  return true;
}

bool XSYSTEM::DelInstance() {
  if (!instance) return false;
  delete instance;
  instance = nullptr;
  return true;
}

signed char XSYSTEM::GetTypeHardware(int*) { return 0; }

XWORD XSYSTEM::GetSO() { return 0; }

int XSYSTEM::GetLanguage() { return 0; }

XSTRING* XSYSTEM::GetInfoText() { return &infotext; }

bool XSYSTEM::GetMemoryInfo(int& total, int& free) {
  total = 0;
  free = 0;
  return false;
}

XCHAR* XSYSTEM::GetEnvironmentVariable(const XCHAR*) {
  static XCHAR empty[1] = {0};
  empty[0] = 0;
  return empty;
}

bool XSYSTEM::SetEnvironmentVariable(const XCHAR*, const XCHAR*) { return false; }

bool XSYSTEM::DelEnvironmentVariable(const XCHAR*) { return false; }

bool XSYSTEM::ShutDown(XBYTE) { return false; }

bool XSYSTEM::HardwareUseLittleEndian() {
  switch (GetTypeHardware(nullptr)) {
    case 0:
    case 3:
    case 7:
      return false;
    default:
      return true;
  }
}

void XSYSTEM::Clean() { infotext.Empty(); }
