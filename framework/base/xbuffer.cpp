// XBUFFER: exact-growth byte storage, locked appends/extractions/reads, byte-order switch.
#include "xbuffer.h"

#include <cstdlib>
#include <cstring>

#include "xfactory.h"
#include "xmutex.h"

bool XBUFFER::hardwareuselittleendian = false;

namespace {

/// Holds the buffer's mutex (when it has one) for the lifetime of a scope.
class XBUFFER_LOCK {
 public:
  XBUFFER_LOCK(XMUTEX* mutex, bool lock) : mutex_(lock ? mutex : nullptr) {
    if (mutex_) mutex_->Lock();
  }
  ~XBUFFER_LOCK() {
    if (mutex_) mutex_->UnLock();
  }
  XBUFFER_LOCK(const XBUFFER_LOCK&) = delete;
  XBUFFER_LOCK& operator=(const XBUFFER_LOCK&) = delete;

 private:
  XMUTEX* mutex_;
};

}  // namespace

XBUFFER::XBUFFER(bool threadsafe) {
  Clean();
  if (threadsafe) {
    XFACTORY* factory = XFACTORY::GetInstance();
    if (factory) mutex = factory->CreateMutex();
  }
}

XBUFFER::~XBUFFER() {
  Delete(true);
  if (mutex) {
    XFACTORY* factory = XFACTORY::GetInstance();
    if (factory) factory->DeleteMutex(mutex);
  }
  Clean();
}

void XBUFFER::SetHardwareUseLittleEndian(bool littleendian) { hardwareuselittleendian = littleendian; }

XWORD XBUFFER::SwapWORD(XWORD data) { return static_cast<XWORD>((data >> 8) | (data << 8)); }

XDWORD XBUFFER::SwapDWORD(XDWORD data) {
  return (data >> 24) | ((data >> 8) & 0x0000FF00u) | ((data << 8) & 0x00FF0000u) | (data << 24);
}

XQWORD XBUFFER::SwapQWORD(XQWORD data) {
  XDWORD high = static_cast<XDWORD>(data >> 32);
  XDWORD low = static_cast<XDWORD>(data);
  return (static_cast<XQWORD>(SwapDWORD(low)) << 32) | SwapDWORD(high);
}

bool XBUFFER::SetLocked(bool lock) {
  if (!mutex) return false;
  return lock ? mutex->Lock() : mutex->UnLock();
}

XDWORD XBUFFER::GetSize() {
  XBUFFER_LOCK guard(mutex, true);
  return size;
}

bool XBUFFER::IsEmpty() { return GetSize() == 0; }

int XBUFFER::GetPosition() { return position; }

bool XBUFFER::SetPosition(int newposition) {
  position = newposition;
  return true;
}

XBYTE* XBUFFER::Get() { return size ? buffer : nullptr; }

bool XBUFFER::Resize(XDWORD newsize, bool lock) {
  XBUFFER_LOCK guard(mutex, lock);
  if (newsize == 0) {
    if (buffer) std::memset(buffer, 0, capacity);
    size = 0;
    position = 0;
    return true;
  }
  if (newsize > capacity) {
    XBYTE* grown = static_cast<XBYTE*>(std::calloc(newsize, 1));
    if (!grown) return false;
    if (buffer && size) std::memcpy(grown, buffer, size);
    std::free(buffer);
    buffer = grown;
    capacity = newsize;
    size = newsize;
    position = 0;
    return true;
  }
  if (newsize < size) std::memset(buffer + newsize, 0, size - newsize);
  size = newsize;
  position = 0;
  return true;
}

bool XBUFFER::Delete(bool lock) {
  XBUFFER_LOCK guard(mutex, lock);
  std::free(buffer);
  buffer = nullptr;
  size = 0;
  capacity = 0;
  position = 0;
  return true;
}

bool XBUFFER::Empty() { return Delete(true); }

bool XBUFFER::Add(const XBYTE* data, XDWORD count) {
  if (!data || !count) return false;
  XBUFFER_LOCK guard(mutex, true);
  XDWORD old = size;
  if (count > 0xFFFFFFFFu - old) return false;
  if (!Resize(old + count, false)) return false;
  std::memcpy(buffer + old, data, count);
  return true;
}

bool XBUFFER::Add(XBUFFER& other) { return Add(other.Get(), other.GetSize()); }

bool XBUFFER::Add(XBYTE data) { return Add(&data, 1); }

bool XBUFFER::Add(XDWORD data) {
  if (hardwareuselittleendian) data = SwapDWORD(data);
  return Add(reinterpret_cast<const XBYTE*>(&data), 4);
}

XDWORD XBUFFER::Extract(XBYTE* pointer, XDWORD at, XDWORD count) {
  XBUFFER_LOCK guard(mutex, true);
  if (!size || at >= size) return 0;
  if (count >= size - at) count = size - at;
  if (pointer && count) std::memcpy(pointer, buffer + at, count);
  std::memmove(buffer + at, buffer + at + count, size - at - count);
  Resize(size - count, false);
  return count;
}

bool XBUFFER::Extract(XDWORD& data, XDWORD at) {
  XDWORD value = 0;
  if (Extract(reinterpret_cast<XBYTE*>(&value), at, 4) != 4) return false;
  data = hardwareuselittleendian ? SwapDWORD(value) : value;
  return true;
}

bool XBUFFER::Get(XBYTE* pointer, XDWORD count, int at) {
  XBUFFER_LOCK guard(mutex, true);
  if (!pointer || !buffer) return false;
  if (at == -1) at = position;
  if (at < 0) return false;
  XDWORD from = static_cast<XDWORD>(at);
  if (from > size || count > size - from) return false;
  std::memcpy(pointer, buffer + from, count);
  position = static_cast<int>(from + count);
  return true;
}

bool XBUFFER::Get(XBYTE& data, int at) { return Get(&data, 1, at); }

bool XBUFFER::Get(XWORD& data, int at) {
  XWORD value = 0;
  if (!Get(reinterpret_cast<XBYTE*>(&value), 2, at)) return false;
  data = hardwareuselittleendian ? SwapWORD(value) : value;
  return true;
}

bool XBUFFER::Get(XDWORD& data, int at) {
  XDWORD value = 0;
  if (!Get(reinterpret_cast<XBYTE*>(&value), 4, at)) return false;
  data = hardwareuselittleendian ? SwapDWORD(value) : value;
  return true;
}

bool XBUFFER::Get(XQWORD& data, int at) {
  XQWORD value = 0;
  if (!Get(reinterpret_cast<XBYTE*>(&value), 8, at)) return false;
  data = hardwareuselittleendian ? SwapQWORD(value) : value;
  return true;
}

XBYTE XBUFFER::GetByte(XDWORD index) {
  XBUFFER_LOCK guard(mutex, true);
  if (index >= size) return 0;
  position++;
  return buffer[index];
}

void XBUFFER::Clean() {
  buffer = nullptr;
  size = 0;
  capacity = 0;
  position = 0;
  mutex = nullptr;
}
