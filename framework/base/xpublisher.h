// XPUBLISHER: the process-wide event bus (registrations and subscriptions); XPUBLISHERENTRY: one subscription.
#pragma once

#include <atomic>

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
  void Clean() {
    type = 0;
    subject = nullptr;
    observer = nullptr;
  }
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

  /// False when the pair is registered already or storage cannot grow.
  bool RegisterEvent(XDWORD type, XSUBJECT* subject);
  /// Removes the pair and its subscriptions; false when the pair was not registered.
  bool DeRegisterEvent(XDWORD type, XSUBJECT* subject);
  /// Empties registrations and subscriptions; always true.
  bool DeRegisterAllEvents();
  /// Hands `event` to each observer subscribed to its type and to `subject` (the poster;
  /// the event's own subject field is not consulted); true when at least one was called.
  bool PostEvent(XEVENT* event, XSUBJECT* subject);

  /// Subscribes `observer` to the events of `type` posted by `subject`; false when the
  /// storage cannot grow or an argument is null. One observer may be subscribed twice.
  bool SubscribeEvent(XDWORD type, XSUBJECT* subject, XOBSERVER* observer);
  /// Removes one such subscription; false when there is none. A post already collecting
  /// in another thread may still call the observer once.
  bool UnSubscribeEvent(XDWORD type, XSUBJECT* subject, XOBSERVER* observer);

  bool IsActive() const { return isactive; }
  XDWORD GetNRegistrations() const { return registrations.GetSize(); }
  XDWORD GetNSubscriptions() const { return subscriptions.GetSize(); }

 private:
  void Lock();
  void UnLock();
  void Clean();

  bool isactive;
  XMUTEX* mutex;
  XMAP<XDWORD, XSUBJECT*> registrations;
  XVECTOR<XPUBLISHERENTRY*> subscriptions;

  /// Made by the first GetInstance of any thread; the threads that lose the race to make it
  /// delete their own and use the winner.
  static std::atomic<XPUBLISHER*> instance;
};
