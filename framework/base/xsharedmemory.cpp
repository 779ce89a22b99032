// XSHAREDMEMORY: the base answers, which share nothing.
#include "xsharedmemory.h"

XBYTE* XSHAREDMEMORY::Create(const XCHAR*, XDWORD, bool) { return nullptr; }

XBYTE* XSHAREDMEMORY::Open(const XCHAR*, XDWORD& size) {
  size = 0;
  return nullptr;
}

bool XSHAREDMEMORY::Close() { return false; }
