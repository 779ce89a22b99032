// DIOSTREAMDATAGRAMQUEUE: the queue of whole datagrams, under its own mutex, that the UDP and ICMP streams keep.
#pragma once

#include "xbase.h"
#include "xfactory.h"
#include "xmutex.h"
#include "xvector.h"

/// An owning queue of datagrams of one kind (DATAGRAM has IsToSend) shared by a stream's
/// worker and its user. Every operation takes the queue's mutex, which is re-entrant, so a
/// caller may hold it with Lock across several of them; without a mutex from the factory
/// the queue works unguarded. Inline throughout: the worker asks it every cycle.
template <class DATAGRAM>
class DIOSTREAMDATAGRAMQUEUE {
 public:
  DIOSTREAMDATAGRAMQUEUE() {
    mutex = nullptr;
    XFACTORY* factory = XFACTORY::GetInstance();
    if (factory) mutex = factory->CreateMutex();
  }
  ~DIOSTREAMDATAGRAMQUEUE() {
    DeleteAll(false);
    XFACTORY* factory = XFACTORY::GetInstance();
    if (factory && mutex) factory->DeleteMutex(mutex);
    mutex = nullptr;
  }

  /// Takes the mutex; false when the factory gave none.
  bool Lock() { return mutex && mutex->Lock(); }
  void UnLock() {
    if (mutex) mutex->UnLock();
  }

  /// Appends `datagram`, which the queue then owns; when it cannot be added it is deleted
  /// and the result is false.
  bool Add(DATAGRAM* datagram) {
    bool locked = Lock();
    bool added = items.Add(datagram);
    if (locked) UnLock();
    if (!added) delete datagram;
    return added;
  }

  /// The datagram at `index`, or null. Under the lock as well: the other thread's Add may
  /// move the array meanwhile.
  DATAGRAM* Get(int index) {
    if (index < 0) return nullptr;
    bool locked = Lock();
    DATAGRAM* datagram = items.Get(static_cast<XDWORD>(index));
    if (locked) UnLock();
    return datagram;
  }

  /// Index of the first datagram, in queue order, whose is-to-send flag is `istosend`; -1.
  int GetFirst(bool istosend) {
    int found = -1;
    bool locked = Lock();
    for (XDWORD c = 0; c < items.GetSize(); c++) {
      DATAGRAM* datagram = items.GetUnchecked(c);
      if (datagram && datagram->IsToSend() == istosend) {
        found = static_cast<int>(c);
        break;
      }
    }
    if (locked) UnLock();
    return found;
  }

  /// Removes and deletes the datagram at `index`; false when there is none.
  bool Delete(int index) {
    if (index < 0) return false;
    bool locked = Lock();
    DATAGRAM* datagram = items.Get(static_cast<XDWORD>(index));
    bool deleted = datagram && items.DeleteIndex(static_cast<XDWORD>(index));
    if (locked) UnLock();
    if (deleted) delete datagram;
    return deleted;
  }

  /// Deletes every datagram, and with `freestorage` also the array's storage when there
  /// was something to delete; false when the queue was already empty.
  bool DeleteAll(bool freestorage) {
    bool locked = Lock();
    bool deleted = items.DeleteContents();
    if (deleted && freestorage) items.DeleteAll();
    if (locked) UnLock();
    return deleted;
  }

  XDWORD GetSize() {
    bool locked = Lock();
    XDWORD count = items.GetSize();
    if (locked) UnLock();
    return count;
  }

  DIOSTREAMDATAGRAMQUEUE(const DIOSTREAMDATAGRAMQUEUE&) = delete;
  DIOSTREAMDATAGRAMQUEUE& operator=(const DIOSTREAMDATAGRAMQUEUE&) = delete;

 private:
  XMUTEX* mutex;
  XVECTOR<DATAGRAM*> items;
};
