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
///
/// One queue in arrival order holds both directions; beside it the queue keeps, per
/// direction, how many datagrams it holds and the index of the first, so that GetFirst
/// does not walk past thousands of received datagrams to find one to send. A datagram's
/// is-to-send flag must therefore not change while it is queued (a first index that no
/// longer matches its flag is found again by a walk).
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
    if (added && datagram) {
      const int k = datagram->IsToSend() ? 1 : 0;
      if (!counts[k]) firsts[k] = static_cast<int>(items.GetSize()) - 1;
      counts[k]++;
    }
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
    const int k = istosend ? 1 : 0;
    bool locked = Lock();
    int found = counts[k] ? firsts[k] : -1;
    if (found >= 0) {
      DATAGRAM* datagram = items.Get(static_cast<XDWORD>(found));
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
    DATAGRAM* datagram = items.Get(static_cast<XDWORD>(index));
    bool deleted = datagram && items.DeleteIndex(static_cast<XDWORD>(index));
    if (deleted) Removed(index, datagram->IsToSend() ? 1 : 0);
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
    for (int k = 0; k < 2; k++) {
      counts[k] = 0;
      firsts[k] = -1;
    }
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
  /// After the datagram of direction `k` at `index` left the array: the indexes behind it
  /// moved down by one, and when it was the first of its direction the next one is looked
  /// for from there (past datagrams of the other direction only).
  void Removed(int index, int k) {
    counts[k]--;
    const int other = 1 - k;
    if (counts[other] && firsts[other] > index) firsts[other]--;
    if (!counts[k]) {
      firsts[k] = -1;
    } else if (firsts[k] == index) {
      const XDWORD size = items.GetSize();
      XDWORD c = static_cast<XDWORD>(index);
      while (c < size && (items.GetUnchecked(c) == nullptr || (items.GetUnchecked(c)->IsToSend() ? 1 : 0) != k)) c++;
      if (c < size) {
        firsts[k] = static_cast<int>(c);
      } else {
        Recount();
      }
    } else if (firsts[k] > index) {
      firsts[k]--;
    }
  }

  /// Counts and first indexes found again by one walk of the array.
  void Recount() {
    for (int k = 0; k < 2; k++) {
      counts[k] = 0;
      firsts[k] = -1;
    }
    for (XDWORD c = 0; c < items.GetSize(); c++) {
      DATAGRAM* datagram = items.GetUnchecked(c);
      if (!datagram) continue;
      const int k = datagram->IsToSend() ? 1 : 0;
      if (!counts[k]) firsts[k] = static_cast<int>(c);
      counts[k]++;
    }
  }

  XMUTEX* mutex;
  XVECTOR<DATAGRAM*> items;
  /// Per direction (0 received, 1 to send): datagrams queued, index of the first (-1: none).
  XDWORD counts[2] = {0, 0};
  int firsts[2] = {-1, -1};
};
