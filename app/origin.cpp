// ORIGIN: a new origin has no addresses, no node and no page; ORIGININDEX finds origins by their addresses.
#include "origin.h"

ORIGIN::ORIGIN() { Clean(); }

ORIGIN::~ORIGIN() {
  name.Empty();
  url.Empty();
  publiciptext.Empty();
  localiptext.Empty();
  Clean();
}

void ORIGIN::Clean() {
  showip = false;
  isuart = false;
  node = nullptr;
  page = nullptr;
}

bool ORIGININDEX::ParseAddress(const XSTRING& text, XDWORD& ip) {
  const XCHAR* at = text.Get();
  const XCHAR* end = at + text.GetSize();
  XDWORD address = 0;
  for (int part = 0; part < 4; part++) {
    if (part) {
      if (at == end || *at != u'.') return false;
      at++;
    }
    const XCHAR* start = at;
    XDWORD value = 0;
    while (at != end && *at >= u'0' && *at <= u'9' && at - start < 3) value = value * 10 + static_cast<XDWORD>(*at++ - u'0');
    XDWORD digits = static_cast<XDWORD>(at - start);
    // The dotted form writes 0 to 255 without leading zeros.
    if (!digits || value > 255 || (digits > 1 && *start == u'0')) return false;
    address = (address << 8) | value;
  }
  if (at != end) return false;
  ip = address;
  return true;
}

void ORIGININDEX::Add(ORIGIN* origin) {
  XDWORD publicip;
  XDWORD localip;
  if (!origin || !ParseAddress(origin->publiciptext, publicip) || !ParseAddress(origin->localiptext, localip)) return;
  index.emplace((static_cast<XQWORD>(publicip) << 32) | localip, origin);
}

void ORIGININDEX::Rebuild(XVECTOR<ORIGIN*>& origins) {
  index.clear();
  for (XDWORD c = 0; c < origins.GetSize(); c++) Add(origins.GetUnchecked(c));
}

ORIGIN* ORIGININDEX::Find(XDWORD publicip, XDWORD localip) const {
  auto found = index.find((static_cast<XQWORD>(publicip) << 32) | localip);
  return found == index.end() ? nullptr : found->second;
}
