// HASH: the hash base with its owned, thread-safe result buffer.
#include "hash.h"

#include <new>

#include "xbuffer.h"

HASH::HASH() {
  // Clean sets type to HASHTYPE_NONE before the buffer is made; with nothrow a failed allocation
  // leaves result null, which ResetResult and GetResult check.
  Clean();
  result = new (std::nothrow) XBUFFER(true);
}

HASH::~HASH() {
  delete result;
  Clean();
}

void HASH::Clean() {
  type = HASHTYPE_NONE;
  result = nullptr;
}

bool HASH::Do(const XBYTE* data, XQWORD size) {
  (void)data;
  (void)size;
  return false;
}

bool HASH::ResetResult() {
  if (!result) return false;
  result->Empty();
  return true;
}

XDWORD HASH::GetDefaultSize() { return 0; }

XBUFFER* HASH::GetResult() { return result; }

XBYTE* HASH::GetResult(XDWORD& size) {
  size = 0;
  if (!result) return nullptr;
  size = result->GetSize();
  return size ? result->Get() : nullptr;
}

bool HASH::Do(XBUFFER& buffer) {
  const XDWORD size = buffer.GetSize();
  // An empty buffer gives false without reaching the kind's Do; otherwise its bytes go to the
  // virtual Do.
  if (!size) return false;
  return Do(buffer.Get(), size);
}
