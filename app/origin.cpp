// ORIGIN: a new origin has no addresses, no node and no page; ORIGININDEX finds origins by their addresses.
#include "origin.h"

#include "ipaddresstext.h"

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

void ORIGININDEX::Add(ORIGIN* origin) {
  XDWORD publicip;
  XDWORD localip;
  if (!origin || !IPADDRESSTEXT::ParseDotted(origin->publiciptext, publicip) ||
      !IPADDRESSTEXT::ParseDotted(origin->localiptext, localip))
    return;
  // The pair becomes one key, with the public address in the upper 32 bits and the local one in
  // the lower. emplace leaves an existing key as it is, so an earlier origin with the same pair
  // stays first.
  index.emplace((static_cast<XQWORD>(publicip) << 32) | localip, origin);
}

void ORIGININDEX::Rebuild(XVECTOR<ORIGIN*>& origins) {
  index.clear();
  // Adding from the list's start keeps, for each pair, the first origin of the list, as a search
  // from its start finds.
  for (XDWORD c = 0; c < origins.GetSize(); c++) Add(origins.GetUnchecked(c));
}

ORIGIN* ORIGININDEX::Find(XDWORD publicip, XDWORD localip) const {
  auto found = index.find((static_cast<XQWORD>(publicip) << 32) | localip);
  return found == index.end() ? nullptr : found->second;
}
