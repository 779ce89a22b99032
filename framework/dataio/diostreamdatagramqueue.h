// DIOSTREAMDATAGRAMQUEUE: the bounded queue of whole datagrams, under its own mutex, that the UDP and ICMP streams keep.
#pragma once

#include <atomic>
#include <new>

#include "xbase.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xmutex.h"

/// Datagrams a queue keeps per direction unless its owner sets another bound.
#define DIOSTREAMDATAGRAMQUEUE_DEFAULTMAXDATAGRAMS 4096
/// Bytes of data a queue keeps per direction unless its owner sets another bound (8 MiB).
#define DIOSTREAMDATAGRAMQUEUE_DEFAULTMAXBYTES (8ULL * 1024 * 1024)

/// An owning queue of datagrams of one kind (DATAGRAM has IsToSend and GetData) shared by a
/// stream's worker and its user. Every operation takes the queue's mutex, which is
/// re-entrant, so a caller may hold it with Lock across several of them; without a mutex
/// from the factory the queue works unguarded. Inline throughout: the worker asks it every
/// cycle.
///
/// One queue in arrival order holds both directions, in a ring: taking the first datagram
/// off costs the same however many are queued behind it, and one from the middle moves only
/// the shorter side. Beside it the queue keeps, per direction, how many datagrams it holds,
/// their bytes and the index of the first, so that GetFirst does not walk past thousands of
/// received datagrams to find one to send. A datagram's is-to-send flag and its data must
/// therefore not change while it is queued (a first index that no longer matches its flag is
/// found again by a walk).
///
/// Each direction is bounded in datagrams and in bytes: whoever sends, the queue does not
/// grow past them. A datagram beyond a bound is not queued, and counted (GetNDropped).
template <class DATAGRAM>
class DIOSTREAMDATAGRAMQUEUE {
 public:
  DIOSTREAMDATAGRAMQUEUE() {
    mutex = nullptr;
    XFACTORY* factory = XFACTORY::GetInstance();
    if (factory) mutex = factory->CreateMutex();
  }
  ~DIOSTREAMDATAGRAMQUEUE() {
    DeleteAll(true);
    XFACTORY* factory = XFACTORY::GetInstance();
    if (factory && mutex) factory->DeleteMutex(mutex);
    mutex = nullptr;
  }

  /// Takes the mutex; false when the factory gave none.
  bool Lock() { return mutex && mutex->Lock(); }
  void UnLock() {
    if (mutex) mutex->UnLock();
  }

  /// The bounds of each direction: at most `maxdatagrams` datagrams (at least 1) and at most
  /// `maxbytes` bytes of their data. What is queued already stays.
  void SetLimits(XDWORD maxdatagrams, XQWORD maxbytes) {
    bool locked = Lock();
    this->maxdatagrams = maxdatagrams ? maxdatagrams : 1;
    this->maxbytes = maxbytes;
    if (locked) UnLock();
  }
  XDWORD GetMaxDatagrams() const { return maxdatagrams; }
  XQWORD GetMaxBytes() const { return maxbytes; }

  /// Appends `datagram`, which the queue then owns; when it cannot be added (a bound of its
  /// direction reached, or no memory) it is deleted, counted as dropped, and the result is false.
  bool Add(DATAGRAM* datagram) {
    if (!datagram) return false;
    const int k = datagram->IsToSend() ? 1 : 0;
    const XDWORD size = SizeOf(datagram);
    bool locked = Lock();
    bool added = counts[k] < maxdatagrams && bytes[k] + size <= maxbytes && Reserve(count + 1);
    if (added) {
      ring[(head + count) & mask] = ENTRY{datagram, size};
      if (!counts[k]) firsts[k] = static_cast<int>(count);
      count++;
      counts[k]++;
      bytes[k] += size;
    } else {
      dropped[k]++;
    }
    if (locked) UnLock();
    if (!added) delete datagram;
    return added;
  }

  /// The datagram at `index`, or null. Under the lock as well: the other thread's Add may
  /// move the ring meanwhile.
  DATAGRAM* Get(int index) {
    if (index < 0) return nullptr;
    bool locked = Lock();
    DATAGRAM* datagram = static_cast<XDWORD>(index) < count ? At(static_cast<XDWORD>(index)).datagram : nullptr;
    if (locked) UnLock();
    return datagram;
  }

  /// Index of the first datagram, in queue order, whose is-to-send flag is `istosend`; -1.
  int GetFirst(bool istosend) {
    const int k = istosend ? 1 : 0;
    bool locked = Lock();
    int found = counts[k] ? firsts[k] : -1;
    if (found >= 0) {
      DATAGRAM* datagram = static_cast<XDWORD>(found) < count ? At(static_cast<XDWORD>(found)).datagram : nullptr;
      if (!datagram || datagram->IsToSend() != istosend) {
        Recount();
        found = counts[k] ? firsts[k] : -1;
      }
    }
    if (locked) UnLock();
    return found;
  }

  /// Removes and deletes the datagram at `index`; false when there is none.
  bool Delete(int index) {
    if (index < 0) return false;
    bool locked = Lock();
    DATAGRAM* datagram = nullptr;
    if (static_cast<XDWORD>(index) < count) {
      ENTRY entry = At(static_cast<XDWORD>(index));
      datagram = entry.datagram;
      RemoveAt(static_cast<XDWORD>(index));
      Removed(index, datagram->IsToSend() ? 1 : 0, entry.size);
    }
    if (locked) UnLock();
    delete datagram;
    return datagram != nullptr;
  }

  /// Deletes every datagram, and with `freestorage` also the ring's storage; false when the
  /// queue was already empty. The counts of dropped datagrams stay.
  bool DeleteAll(bool freestorage) {
    bool locked = Lock();
    const bool deleted = count > 0;
    for (XDWORD c = 0; c < count; c++) delete At(c).datagram;
    count = 0;
    head = 0;
    if (freestorage) {
      delete[] ring;
      ring = nullptr;
      capacity = 0;
      mask = 0;
    }
    for (int k = 0; k < 2; k++) {
      counts[k] = 0;
      bytes[k] = 0;
      firsts[k] = -1;
    }
    if (locked) UnLock();
    return deleted;
  }

  XDWORD GetSize() {
    bool locked = Lock();
    XDWORD size = count;
    if (locked) UnLock();
    return size;
  }

  /// Datagrams of the direction queued now, and the bytes of their data.
  XDWORD GetNDatagrams(bool istosend) {
    bool locked = Lock();
    XDWORD n = counts[istosend ? 1 : 0];
    if (locked) UnLock();
    return n;
  }
  XQWORD GetNBytes(bool istosend) {
    bool locked = Lock();
    XQWORD n = bytes[istosend ? 1 : 0];
    if (locked) UnLock();
    return n;
  }
  /// Whether a datagram of `size` bytes of the direction would be queued now.
  bool HasRoom(bool istosend, XDWORD size) {
    const int k = istosend ? 1 : 0;
    bool locked = Lock();
    bool room = counts[k] < maxdatagrams && bytes[k] + size <= maxbytes;
    if (locked) UnLock();
    return room;
  }

  /// Datagrams of the direction not queued since the last ResetDropped (or the start).
  XDWORD GetNDropped(bool istosend) const { return dropped[istosend ? 1 : 0].load(); }
  void ResetDropped() {
    dropped[0].store(0);
    dropped[1].store(0);
  }

  /// Slots the ring holds now (its storage), for those who check the bound.
  XDWORD GetCapacity() {
    bool locked = Lock();
    XDWORD n = capacity;
    if (locked) UnLock();
    return n;
  }

  DIOSTREAMDATAGRAMQUEUE(const DIOSTREAMDATAGRAMQUEUE&) = delete;
  DIOSTREAMDATAGRAMQUEUE& operator=(const DIOSTREAMDATAGRAMQUEUE&) = delete;

 private:
  struct ENTRY {
    DATAGRAM* datagram;
    XDWORD size;  ///< of its data when it was queued
  };

  static XDWORD SizeOf(DATAGRAM* datagram) {
    XBUFFER* data = datagram->GetData();
    return data ? data->GetSize() : 0;
  }

  ENTRY& At(XDWORD index) { return ring[(head + index) & mask]; }

  /// Room for `needed` entries: the ring doubles (its size stays a power of two, so an index
  /// wraps with a mask); false when there is no memory for it.
  bool Reserve(XDWORD needed) {
    if (needed <= capacity) return true;
    XDWORD newcapacity = capacity ? capacity : 16;
    while (newcapacity < needed) {
      if (newcapacity > 0x7FFFFFFFu) return false;
      newcapacity *= 2;
    }
    ENTRY* grown = new (std::nothrow) ENTRY[newcapacity];
    if (!grown) return false;
    for (XDWORD c = 0; c < count; c++) grown[c] = At(c);
    delete[] ring;
    ring = grown;
    capacity = newcapacity;
    mask = newcapacity - 1;
    head = 0;
    return true;
  }

  /// Closes the gap at `index` by moving the shorter side: the entries behind it end one
  /// index lower either way.
  void RemoveAt(XDWORD index) {
    if (index < count / 2) {
      for (XDWORD c = index; c > 0; c--) At(c) = At(c - 1);
      head = (head + 1) & mask;
    } else {
      for (XDWORD c = index; c + 1 < count; c++) At(c) = At(c + 1);
    }
    count--;
    if (!count) head = 0;
  }

  /// After the datagram of direction `k` at `index` left the ring: the indexes behind it
  /// moved down by one, and when it was the first of its direction the next one is looked
  /// for from there (past datagrams of the other direction only).
  void Removed(int index, int k, XDWORD size) {
    counts[k]--;
    bytes[k] -= size;
    const int other = 1 - k;
    if (counts[other] && firsts[other] > index) firsts[other]--;
    if (!counts[k]) {
      firsts[k] = -1;
    } else if (firsts[k] == index) {
      XDWORD c = static_cast<XDWORD>(index);
      while (c < count && (At(c).datagram->IsToSend() ? 1 : 0) != k) c++;
      if (c < count) {
        firsts[k] = static_cast<int>(c);
      } else {
        Recount();
      }
    } else if (firsts[k] > index) {
      firsts[k]--;
    }
  }

  /// Counts, bytes and first indexes found again by one walk of the ring.
  void Recount() {
    for (int k = 0; k < 2; k++) {
      counts[k] = 0;
      bytes[k] = 0;
      firsts[k] = -1;
    }
    for (XDWORD c = 0; c < count; c++) {
      const ENTRY& entry = At(c);
      const int k = entry.datagram->IsToSend() ? 1 : 0;
      if (!counts[k]) firsts[k] = static_cast<int>(c);
      counts[k]++;
      bytes[k] += entry.size;
    }
  }

  XMUTEX* mutex;
  ENTRY* ring = nullptr;
  XDWORD capacity = 0;  ///< a power of two, or 0
  XDWORD mask = 0;
  XDWORD head = 0;
  XDWORD count = 0;
  XDWORD maxdatagrams = DIOSTREAMDATAGRAMQUEUE_DEFAULTMAXDATAGRAMS;
  XQWORD maxbytes = DIOSTREAMDATAGRAMQUEUE_DEFAULTMAXBYTES;
  /// Per direction (0 received, 1 to send): datagrams queued, their bytes, index of the first
  /// (-1: none), datagrams not queued.
  XDWORD counts[2] = {0, 0};
  XQWORD bytes[2] = {0, 0};
  int firsts[2] = {-1, -1};
  std::atomic<XDWORD> dropped[2] = {0, 0};
};
