// ORIGIN: a new origin has no addresses, no node and no page.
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
