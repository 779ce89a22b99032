// XPUBLISHER: the process-wide event bus (registrations and subscriptions); XPUBLISHERENTRY: one subscription.
#pragma once

#include <atomic>
#include <condition_variable>
#include <thread>
#include <vector>

#include "xbase.h"
#include "xmap.h"
#include "xvector.h"

class XEVENT;
class XMUTEX;
class XOBSERVER;
class XSUBJECT;

/// One subscription: the observer receives the events of this type posted by this subject.
/// Subject and observer are not owned.
class XPUBLISHERENTRY {
 public:
  XPUBLISHERENTRY() { Clean(); }
  virtual ~XPUBLISHERENTRY() { Clean(); }

  XDWORD type;
  XSUBJECT* subject;
  XOBSERVER* observer;

 private:
  friend class XPUBLISHER;
  void Clean() {
    type = 0;
    subject = nullptr;
    observer = nullptr;
    removed = false;
    holders = 0;
    callers.clear();
  }

  // Kept by the publisher under its lock. A post holds the entries it collected until it is
  // done with them, so an entry taken out of the list lives on until its last holder lets
  // it go; `callers` are the threads inside the observer's HandleEvent for this entry.
  bool removed;
  XDWORD holders;
  std::vector<std::thread::id> callers;
};

/// The bus. Senders register the (type, subject) pairs they post; a post reaches the
/// observers subscribed to its type and poster, called in the poster's thread after the
/// publisher's lock is released (so a handler may post, register or deregister).
/// The monitor itself subscribes nothing; SubscribeEvent exists so that tests can watch
/// what a sender posts.
class XPUBLISHER {
 public:
  /// Takes its mutex from the installed XFACTORY; without one it runs unlocked.
  XPUBLISHER();
  virtual ~XPUBLISHER();

  XPUBLISHER(const XPUBLISHER&) = delete;
  XPUBLISHER& operator=(const XPUBLISHER&) = delete;

  /// The process-wide publisher, created on first use (not guarded: the first use comes
  /// before a second thread uses the bus) and kept for the life of the process.
  static XPUBLISHER* GetInstance();

  // The three removals below return only when no post on another thread can still call an
  // observer they removed: one in the middle of such a call is waited for, and one that
  // collected the subscription but has not called it yet skips it. So the owner may delete
  // the observer as soon as they return. A removal made inside a handler does not wait for
  // the post it runs in, nor for a handler on another thread that is itself waiting in a
  // removal (two handlers removing each other's observers would otherwise wait for good).

  /// False when the pair is registered already or storage cannot grow.
  bool RegisterEvent(XDWORD type, XSUBJECT* subject);
  /// Removes the pair and its subscriptions; false when the pair was not registered.
  bool DeRegisterEvent(XDWORD type, XSUBJECT* subject);
  /// Empties registrations and subscriptions; always true.
  bool DeRegisterAllEvents();
  /// Hands `event` to each observer subscribed to its type and to `subject` (the poster;
  /// the event's own subject field is not consulted), skipping those removed meanwhile;
  /// true when at least one was called.
  bool PostEvent(XEVENT* event, XSUBJECT* subject);

  /// Subscribes `observer` to the events of `type` posted by `subject`; false when the
  /// storage cannot grow or an argument is null. One observer may be subscribed twice.
  bool SubscribeEvent(XDWORD type, XSUBJECT* subject, XOBSERVER* observer);
  /// Removes one such subscription; false when there is none.
  bool UnSubscribeEvent(XDWORD type, XSUBJECT* subject, XOBSERVER* observer);

  bool IsActive() const { return isactive; }
  XDWORD GetNRegistrations() const { return registrations.GetSize(); }
  XDWORD GetNSubscriptions() const { return subscriptions.GetSize(); }
  /// How many removals are waiting now for a call on another thread to end.
  XDWORD GetNWaitingRemovals();

 private:
  void Lock();
  void UnLock();
  void Clean();
  /// With the lock held: the entry, already out of the subscription list, is marked removed
  /// and held in `retired` for Retire. One that cannot be held (no room) is left to the posts
  /// that hold it, or deleted when none does.
  void Detach(XPUBLISHERENTRY* entry, XVECTOR<XPUBLISHERENTRY*>& retired);
  /// With the lock held: waits until no other thread is calling the retired entries (see
  /// above), then lets them go; those no post holds any more are deleted.
  void Retire(XVECTOR<XPUBLISHERENTRY*>& retired);
  /// With the lock held: one post is done with the entry; the last holder of a removed
  /// entry deletes it.
  void Release(XPUBLISHERENTRY* entry);

  bool isactive;
  XMUTEX* mutex;
  XMAP<XDWORD, XSUBJECT*> registrations;
  XVECTOR<XPUBLISHERENTRY*> subscriptions;
  /// Signalled, with the lock held, whenever a call of an observer ends or a removal starts
  /// to wait; removals wait on it with the lock released.
  std::condition_variable_any released;
  /// The threads waiting in a removal.
  std::vector<std::thread::id> waiting;

  /// Made by the first GetInstance of any thread; the threads that lose the race to make it
  /// delete their own and use the winner.
  static std::atomic<XPUBLISHER*> instance;
};
