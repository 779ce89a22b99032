// DIOMAC: setting a MAC address and printing it.
#include "diomac.h"

#include <cstring>

#include "xstring.h"

void DIOMAC::Clean() { memset(address, 0, sizeof(address)); }

// Six two-digit uppercase hex fields joined by colons, e.g. bytes 00 1A 2B 3C 4D 5E give
// "00:1A:2B:3C:4D:5E".
bool DIOMAC::GetXString(XSTRING& text) const {
  text.Empty();
  text.Format(u"%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2], address[3], address[4],
              address[5]);
  return true;
}

// Reads exactly six bytes, so the buffer must hold that many.
bool DIOMAC::Set(const XBYTE* bytes) {
  if (!bytes) return false;
  memcpy(address, bytes, sizeof(address));
  return true;
}
