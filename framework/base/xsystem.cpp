// XSYSTEM: the base answers, which know nothing of the machine.
#include "xsystem.h"

XSYSTEM::XSYSTEM() { Clean(); }

XSYSTEM::~XSYSTEM() { Clean(); }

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
  // One buffer shared by every call, zeroed each time because the pointer handed out is writable,
  // so nothing a caller stored there appears in a later answer.
  static XCHAR empty[1] = {0};
  empty[0] = 0;
  return empty;
}

bool XSYSTEM::SetEnvironmentVariable(const XCHAR*, const XCHAR*) { return false; }

bool XSYSTEM::DelEnvironmentVariable(const XCHAR*) { return false; }

bool XSYSTEM::ShutDown(XBYTE) { return false; }

// Goes through the virtual GetTypeHardware, so an installed platform kind decides; the base alone
// gives type 0 and so reports false.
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
