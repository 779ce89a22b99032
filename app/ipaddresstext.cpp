// IPADDRESSTEXT: digits written and read directly, as these run several times for every shown line.
#include "ipaddresstext.h"

void IPADDRESSTEXT::GetDotted(XDWORD ip, XSTRING& out) {
  XCHAR text[16];
  int n = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    int part = static_cast<int>((ip >> shift) & 0xFF);
    if (part >= 100) text[n++] = static_cast<XCHAR>(u'0' + part / 100);
    // Once the part reaches 10, its tens digit is always written, so 105 keeps its inner zero.
    if (part >= 10) text[n++] = static_cast<XCHAR>(u'0' + (part / 10) % 10);
    text[n++] = static_cast<XCHAR>(u'0' + part % 10);
    if (shift) text[n++] = u'.';
  }
  text[n] = 0;
  out.Set(text);
}

void IPADDRESSTEXT::AddPadded(XDWORD ip, std::u16string& line) {
  // Twelve digits, three dots and the two brackets fill all 17; append takes `n`, so no terminator
  // is needed.
  XCHAR text[17];
  int n = 0;
  text[n++] = u'[';
  for (int shift = 24; shift >= 0; shift -= 8) {
    int part = static_cast<int>((ip >> shift) & 0xFF);
    text[n++] = static_cast<XCHAR>(u'0' + part / 100);
    text[n++] = static_cast<XCHAR>(u'0' + (part / 10) % 10);
    text[n++] = static_cast<XCHAR>(u'0' + part % 10);
    text[n++] = shift ? u'.' : u']';
  }
  line.append(text, n);
}

bool IPADDRESSTEXT::ParseDotted(const XSTRING& text, XDWORD& ip) {
  const XCHAR* at = text.Get();
  const XCHAR* end = at + text.GetSize();
  XDWORD address = 0;
  for (int part = 0; part < 4; part++) {
    if (part) {
      if (at == end || *at != u'.') return false;
      at++;
    }
    const XCHAR* start = at;
    // At most three digits are read, so "1234" stops after "123" and then fails on the missing dot
    // or end.
    XDWORD value = 0;
    while (at != end && *at >= u'0' && *at <= u'9' && at - start < 3) value = value * 10 + static_cast<XDWORD>(*at++ - u'0');
    XDWORD digits = static_cast<XDWORD>(at - start);
    // The dotted form writes 0 to 255 without leading zeros.
    if (!digits || value > 255 || (digits > 1 && *start == u'0')) return false;
    address = (address << 8) | value;
  }
  // Trailing characters, such as a fifth part, reject the text; `ip` is written only past this.
  if (at != end) return false;
  ip = address;
  return true;
}
