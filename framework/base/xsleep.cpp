// XSLEEP: the instance protocol of the sleep service.
#include "xsleep.h"

#include <new>

XSLEEP* XSLEEP::instance = nullptr;

bool XSLEEP::GetIsInstanced() { return instance != nullptr; }

XSLEEP* XSLEEP::GetInstance() {
  // Made on first use; a failed allocation leaves it null, so the next call tries again.
  if (!instance) instance = new (std::nothrow) XSLEEP();
  return instance;
}

bool XSLEEP::SetInstance(XSLEEP* newinstance) {
  if (!newinstance) return false;
  instance = newinstance;
  return true;
}

bool XSLEEP::DelInstance() {
  if (!instance) return false;
  // Once deleted and reset, the next GetInstance makes a fresh base instance.
  delete instance;
  instance = nullptr;
  return true;
}
