// DIOIPADDRESS: printing, parsing and comparing IPv4 addresses.
#include "dioipaddress.h"

#include <cstdio>
#include <cstring>

#include "xstring.h"

void DIOIPADDRESS::Clean() { memset(address, 0, sizeof(address)); }

bool DIOIPADDRESS::GetXString(XSTRING& text) const {
  text.Empty();
  if (IsEmpty()) return false;
  char dotted[16];
  snprintf(dotted, sizeof(dotted), "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
  return text.Set(dotted);
}

bool DIOIPADDRESS::IsEmpty() const {
  return !address[0] && !address[1] && !address[2] && !address[3];
}

bool DIOIPADDRESS::Set(const XBYTE* bytes) {
  if (!bytes) return false;
  memcpy(address, bytes, sizeof(address));
  return true;
}

bool DIOIPADDRESS::Set(XBYTE byte1, XBYTE byte2, XBYTE byte3, XBYTE byte4) {
  address[0] = byte1;
  address[1] = byte2;
  address[2] = byte3;
  address[3] = byte4;
  return true;
}

bool DIOIPADDRESS::Set(const XSTRING& text) {
  if (text.IsEmpty()) return false;

  const XCHAR* characters = text.Get();
  XDWORD size = text.GetSize();
  XDWORD dots = 0;
  for (XDWORD c = 0; c < size; c++) {
    if (characters[c] == u'.') {
      dots++;
    } else if (characters[c] < u'0' || characters[c] > u'9') {
      return false;
    }
  }
  if (dots != 3) return false;

  // A number above 255 is no address byte: the text is no address (folding it to its low
  // byte would point at some other host). Leading zeros are allowed, so a long run of
  // digits is only refused once its value passes 255, before it can overflow.
  // An empty field ("1..3.4", "1.2.3.", "...") is no number either: read as 0 it would
  // give an address nobody wrote.
  XBYTE parsed[4] = {0, 0, 0, 0};
  int field = 0;
  XDWORD value = 0;
  XDWORD digits = 0;
  for (XDWORD c = 0; c < size; c++) {
    if (characters[c] == u'.') {
      if (!digits) return false;
      parsed[field++] = static_cast<XBYTE>(value);
      value = 0;
      digits = 0;
      continue;
    }
    value = value * 10 + static_cast<XDWORD>(characters[c] - u'0');
    digits++;
    if (value > 255) return false;
  }
  if (!digits) return false;
  parsed[field] = static_cast<XBYTE>(value);
  return Set(parsed);
}

bool DIOIPADDRESS::Set(const XCHAR* text) {
  if (!text) return false;
  XSTRING string(text);
  return Set(string);
}

bool DIOIPADDRESS::Set(const char* text) {
  if (!text) return false;
  XSTRING string(text);
  return Set(string);
}

bool DIOIPADDRESS::Compare(const DIOIPADDRESS& other) const {
  return !memcmp(address, other.address, sizeof(address));
}
