// XDIR and XDIRELEMENT: the listing record's ownership of its buffer and its open listing.
#include "xdir.h"

XDIRELEMENT::XDIRELEMENT() { Clean(); }

// The open listing is closed through the function given with its handle, only when one was given,
// and the owned buffer is freed.
XDIRELEMENT::~XDIRELEMENT() {
  if (searchhandle != XDIRELEMENT_NOSEARCH && closesearch) closesearch(searchhandle);
  DeleteSearchData();
  Clean();
}

void XDIRELEMENT::Clean() {
  type = XDIRELEMENTTYPE_NONE;
  searchhandle = XDIRELEMENT_NOSEARCH;
  closesearch = nullptr;
  searchdata = nullptr;
}

void XDIRELEMENT::SetSearchHandle(intptr_t handle, XDIRELEMENT_CLOSESEARCH close) {
  searchhandle = handle;
  // A no-search handle keeps no close function, so the destructor never calls one on it.
  closesearch = handle == XDIRELEMENT_NOSEARCH ? nullptr : close;
}

void XDIRELEMENT::SetSearchData(void* data) {
  // Setting the same pointer again must not free it, or the element would keep a freed buffer.
  if (data == searchdata) return;
  DeleteSearchData();
  searchdata = data;
}

bool XDIRELEMENT::DeleteSearchData() {
  if (!searchdata) return false;
  // Freed as a byte array, so the data given to SetSearchData must come from new XBYTE[].
  delete[] static_cast<XBYTE*>(searchdata);
  searchdata = nullptr;
  return true;
}

XDIR::XDIR() { Clean(); }

XDIR::~XDIR() { Clean(); }
