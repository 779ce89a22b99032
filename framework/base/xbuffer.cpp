// XBUFFER: geometrically growing byte storage, locked appends/extractions/reads, byte-order switch.
#include "xbuffer.h"

#include <cstdlib>
#include <cstring>

#include "xfactory.h"
#include "xmutex.h"

bool XBUFFER::hardwareuselittleendian = false;

namespace {

/// Holds the buffer's mutex (when it has one and `lock` asks for it) for a scope.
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
    // A buffer that outlives the factory (destroyed after the close removed it) deletes its
    // mutex itself: asking GetInstance would install a base factory that deletes nothing.
    if (XFACTORY::GetIsInstanced())
      XFACTORY::GetInstance()->DeleteMutex(mutex);
    else
      delete mutex;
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

XDWORD XBUFFER::GetSize(bool lock) {
  XBUFFER_LOCK guard(mutex, lock);
  return size;
}

bool XBUFFER::IsEmpty() { return GetSize() == 0; }

int XBUFFER::GetPosition() { return position; }

bool XBUFFER::SetPosition(int newposition) {
  position = newposition;
  return true;
}

XBYTE* XBUFFER::Get() {
  if (offset) {
    XBUFFER_LOCK guard(mutex, true);
    Compact();
  }
  if (!size) return nullptr;
  exposed = true;
  return buffer;
}

void XBUFFER::Compact() {
  if (!offset) return;
  std::memmove(buffer, buffer + offset, size);
  // The old content covered [offset, offset + size); what the move did not overwrite again
  // is [size, size + offset).
  std::memset(buffer + size, 0, offset);
  offset = 0;
}

XDWORD XBUFFER::GetGrownCapacity(XDWORD capacity, XDWORD newsize) {
  if (capacity > 0xFFFFFFFFu / 2) return newsize;
  const XDWORD doubled = capacity * 2;
  return doubled < newsize ? newsize : doubled;
}

bool XBUFFER::Resize(XDWORD newsize, bool lock) {
  XBUFFER_LOCK guard(mutex, lock);
  if (newsize < size) DropAttachment();
  return SetSize(newsize);
}

bool XBUFFER::SetSize(XDWORD newsize) {
  if (newsize == 0) {
    // Outside the content every byte is 0 already.
    if (buffer && size) std::memset(Data(), 0, size);
    offset = 0;
    size = 0;
    position = 0;
    return true;
  }
  // Room behind the content is used as it is; the removed front is taken back by moving the
  // content down only when it is at least as large as the content (the move is then paid for
  // by the removals), otherwise the storage grows, so that a nearly full buffer drained and
  // filled in small pieces does not move all its bytes on every append.
  if (newsize > capacity - offset && (newsize > capacity || offset < size)) {
    const XDWORD grown = GetGrownCapacity(capacity, newsize);
    XBYTE* storage = static_cast<XBYTE*>(std::calloc(grown, 1));
    if (!storage) return false;
    if (buffer && size) std::memcpy(storage, Data(), size);
    std::free(buffer);
    buffer = storage;
    capacity = grown;
    size = newsize;
    position = 0;
    offset = 0;
    exposed = false;  // nobody has the new storage's address yet
    return true;
  }
  if (newsize > capacity - offset) Compact();
  if (newsize < size) std::memset(Data() + newsize, 0, size - newsize);
  size = newsize;
  position = 0;
  return true;
}

bool XBUFFER::Delete(bool lock) {
  XBUFFER_LOCK guard(mutex, lock);
  DropAttachment();
  std::free(buffer);
  buffer = nullptr;
  size = 0;
  capacity = 0;
  position = 0;
  offset = 0;
  exposed = false;
  return true;
}

bool XBUFFER::Clear(XDWORD keep, bool lock) {
  XBUFFER_LOCK guard(mutex, lock);
  if (capacity <= keep) {
    DropAttachment();
    return SetSize(0);
  }
  Delete(false);
  if (keep) {
    buffer = static_cast<XBYTE*>(std::calloc(keep, 1));
    if (buffer) capacity = keep;
  }
  return true;
}

XDWORD XBUFFER::GetCapacity() {
  XBUFFER_LOCK guard(mutex, true);
  return capacity;
}

void XBUFFER::SetAttachment(XBUFFER_ATTACHMENT* newattachment) {
  if (newattachment == attachment) return;
  delete attachment;
  attachment = newattachment;
}

void XBUFFER::DropAttachment() {
  delete attachment;
  attachment = nullptr;
}

bool XBUFFER::Empty() { return Delete(true); }

bool XBUFFER::Add(const XBYTE* data, XDWORD count) {
  if (!data || !count) return false;
  XBUFFER_LOCK guard(mutex, true);
  XDWORD old = size;
  if (count > 0xFFFFFFFFu - old) return false;  // the size would wrap in 32 bits
  // Bytes taken from this very buffer would move or be freed by the growth: copy them first.
  XBYTE* copy = nullptr;
  const uintptr_t from = reinterpret_cast<uintptr_t>(data);
  const uintptr_t storage = reinterpret_cast<uintptr_t>(buffer);
  if (buffer && from >= storage && from < storage + capacity) {
    copy = static_cast<XBYTE*>(std::malloc(count));
    if (!copy) return false;
    std::memcpy(copy, data, count);
    data = copy;
  }
  bool grown = SetSize(old + count);
  if (grown) std::memcpy(Data() + old, data, count);
  std::free(copy);
  return grown;
}

bool XBUFFER::Add(XBUFFER& other) {
  if (&other == this) {
    XBUFFER_LOCK guard(mutex, true);
    return Add(Data(), size);
  }
  // The other buffer's content is read where it lies, without handing its pointer out.
  XDWORD count = other.GetSize();
  return Add(count ? other.Data() : nullptr, count);
}

bool XBUFFER::Add(XBYTE data) { return Add(&data, 1); }

bool XBUFFER::Add(XDWORD data) {
  if (hardwareuselittleendian) data = SwapDWORD(data);
  return Add(reinterpret_cast<const XBYTE*>(&data), 4);
}

XDWORD XBUFFER::Extract(XBYTE* pointer, XDWORD at, XDWORD count, bool lock) {
  XBUFFER_LOCK guard(mutex, lock);
  if (!size || at >= size) return 0;
  if (count >= size - at) count = size - at;  // position + count reaches or passes the size
  if (pointer && count) std::memcpy(pointer, Data() + at, count);
  if (at == 0) {
    if (attachment) attachment->FrontRemoved(count);
  } else {
    DropAttachment();
  }
  if (at == 0 && !exposed) {
    // Same result as moving the rest down, seen through every operation but a held pointer,
    // and nobody holds one.
    std::memset(Data(), 0, count);
    offset += count;
    size -= count;
    position = 0;
    if (!size) offset = 0;
    return count;
  }
  std::memmove(Data() + at, Data() + at + count, size - at - count);
  SetSize(size - count);
  return count;
}

bool XBUFFER::Extract(XDWORD& data, XDWORD at) {
  XDWORD value = 0;
  if (Extract(reinterpret_cast<XBYTE*>(&value), at, 4) != 4) return false;
  data = hardwareuselittleendian ? SwapDWORD(value) : value;
  return true;
}

bool XBUFFER::Get(XBYTE* pointer, XDWORD count, int at, bool lock) {
  XBUFFER_LOCK guard(mutex, lock);
  if (!pointer || !buffer) return false;
  if (at == -1) at = position;
  if (at < 0) return false;
  XDWORD from = static_cast<XDWORD>(at);
  if (from > size || count > size - from) return false;  // position + count may not wrap
  if (count) std::memcpy(pointer, Data() + from, count);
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
  position = static_cast<int>(static_cast<XDWORD>(position) + 1);  // no signed overflow at the top
  return Data()[index];
}

void XBUFFER::Clean() {
  buffer = nullptr;
  size = 0;
  capacity = 0;
  position = 0;
  mutex = nullptr;
  offset = 0;
  exposed = false;
  attachment = nullptr;
}
