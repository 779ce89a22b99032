// XPUBLISHER: registrations, subscriptions and synchronous posting under the publisher's mutex.
#include "xpublisher.h"

#include <algorithm>
#include <new>

#include "xevent.h"
#include "xfactory.h"
#include "xmutex.h"
#include "xobserver.h"

std::atomic<XPUBLISHER*> XPUBLISHER::instance{nullptr};

XPUBLISHER::XPUBLISHER() {
  Clean();
  isactive = true;
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) mutex = factory->CreateMutex();
  // One event type may come from many subjects and one subject may send many types.
  registrations.SetAllowDuplicates(true);
}

XPUBLISHER::~XPUBLISHER() {
  DeRegisterAllEvents();
  if (mutex) {
    XFACTORY* factory = XFACTORY::GetInstance();
    if (factory) factory->DeleteMutex(mutex);
  }
  Clean();
}

XPUBLISHER* XPUBLISHER::GetInstance() {
  XPUBLISHER* current = instance.load(std::memory_order_acquire);
  if (current) return current;
  XPUBLISHER* made = new (std::nothrow) XPUBLISHER();
  if (!made) return nullptr;
  if (instance.compare_exchange_strong(current, made, std::memory_order_acq_rel)) return made;
  delete made;  // another thread made it first
  return current;
}

bool XPUBLISHER::RegisterEvent(XDWORD type, XSUBJECT* subject) {
  Lock();
  bool result = true;
  for (XDWORD c = 0; c < registrations.GetSize(); c++) {
    if (registrations.GetKey(c) == type && registrations.GetElement(c) == subject) {
      result = false;
      break;
    }
  }
  // XMAP::Add leaves no half pair behind when the element cannot be appended.
  if (result) result = registrations.Add(type, subject);
  UnLock();
  return result;
}

namespace {

/// Observer calls the thread is inside, on any publisher.
thread_local int callsinside = 0;

/// The publisher's mutex as a lock that a condition variable can release while it waits.
struct HELDLOCK {
  XMUTEX* mutex;
  void lock() { mutex->Lock(); }
  void unlock() { mutex->UnLock(); }
};

bool Holds(const std::vector<std::thread::id>& ids, std::thread::id id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

/// Takes one mention of `id` out of `ids`.
void Forget(std::vector<std::thread::id>& ids, std::thread::id id) {
  auto found = std::find(ids.begin(), ids.end(), id);
  if (found != ids.end()) ids.erase(found);
}

}  // namespace

bool XPUBLISHER::DeRegisterEvent(XDWORD type, XSUBJECT* subject) {
  Lock();
  bool removed = registrations.Delete(type, subject);
  XVECTOR<XPUBLISHERENTRY*> retired;
  if (removed) {
    XDWORD c = 0;
    while (c < subscriptions.GetSize()) {
      XPUBLISHERENTRY* entry = subscriptions.GetUnchecked(c);
      if (entry && entry->type == type && entry->subject == subject) {
        subscriptions.DeleteIndex(c);
        Detach(entry, retired);
        continue;
      }
      c++;
    }
  }
  Retire(retired);
  UnLock();
  return removed;
}

bool XPUBLISHER::DeRegisterAllEvents() {
  Lock();
  registrations.DeleteAll();
  XVECTOR<XPUBLISHERENTRY*> retired;
  for (XDWORD c = 0; c < subscriptions.GetSize(); c++) {
    XPUBLISHERENTRY* entry = subscriptions.GetUnchecked(c);
    if (entry) Detach(entry, retired);
  }
  subscriptions.DeleteAll();
  Retire(retired);
  UnLock();
  return true;
}

bool XPUBLISHER::PostEvent(XEVENT* event, XSUBJECT* subject) {
  if (!isactive || !event) return false;

  // The entries are held, not copied: a removal meanwhile is seen before each call.
  XVECTOR<XPUBLISHERENTRY*> collected;
  Lock();
  for (XDWORD c = 0; c < subscriptions.GetSize(); c++) {
    XPUBLISHERENTRY* entry = subscriptions.GetUnchecked(c);
    if (!entry) continue;
    if (entry->type == event->GetEventType() && entry->subject == subject && collected.Add(entry)) entry->holders++;
  }
  UnLock();
  if (!collected.GetSize()) return false;

  const std::thread::id me = std::this_thread::get_id();
  bool called = false;
  for (XDWORD c = 0; c < collected.GetSize(); c++) {
    XPUBLISHERENTRY* entry = collected.GetUnchecked(c);
    Lock();
    bool call = !entry->removed;
    if (call) entry->callers.push_back(me);
    UnLock();
    if (call) {
      // The lock is not held: the handler may use the bus.
      callsinside++;
      entry->observer->HandleEvent(event);
      callsinside--;
      called = true;
    }
    Lock();
    if (call) {
      Forget(entry->callers, me);
      released.notify_all();
    }
    Release(entry);
    UnLock();
  }
  return called;
}

bool XPUBLISHER::SubscribeEvent(XDWORD type, XSUBJECT* subject, XOBSERVER* observer) {
  if (!subject || !observer) return false;
  XPUBLISHERENTRY* entry = new (std::nothrow) XPUBLISHERENTRY();
  if (!entry) return false;
  entry->type = type;
  entry->subject = subject;
  entry->observer = observer;
  Lock();
  bool result = subscriptions.Add(entry);
  UnLock();
  if (!result) delete entry;
  return result;
}

bool XPUBLISHER::UnSubscribeEvent(XDWORD type, XSUBJECT* subject, XOBSERVER* observer) {
  bool found = false;
  XVECTOR<XPUBLISHERENTRY*> retired;
  Lock();
  for (XDWORD c = 0; c < subscriptions.GetSize(); c++) {
    XPUBLISHERENTRY* entry = subscriptions.GetUnchecked(c);
    if (entry && entry->type == type && entry->subject == subject && entry->observer == observer) {
      subscriptions.DeleteIndex(c);
      Detach(entry, retired);
      found = true;
      break;
    }
  }
  Retire(retired);
  UnLock();
  return found;
}

void XPUBLISHER::Detach(XPUBLISHERENTRY* entry, XVECTOR<XPUBLISHERENTRY*>& retired) {
  entry->removed = true;
  if (retired.Add(entry)) {
    entry->holders++;
  } else if (!entry->holders) {
    delete entry;  // no room to hold it, and no post does
  }
}

void XPUBLISHER::Retire(XVECTOR<XPUBLISHERENTRY*>& retired) {
  if (!retired.GetSize()) return;
  // Without a mutex the bus runs unlocked, on one thread: there is nobody to wait for.
  if (mutex) {
    const std::thread::id me = std::this_thread::get_id();
    const bool inhandler = callsinside > 0;
    auto busy = [&] {
      for (XDWORD c = 0; c < retired.GetSize(); c++) {
        for (const std::thread::id& caller : retired.GetUnchecked(c)->callers) {
          if (caller == me) continue;  // the post this removal runs in
          if (inhandler && Holds(waiting, caller)) continue;  // it waits for this thread
          return true;
        }
      }
      return false;
    };
    if (busy()) {
      waiting.push_back(me);
      released.notify_all();  // a waiting handler on another thread may now stop waiting
      HELDLOCK lock{mutex};
      released.wait(lock, [&] { return !busy(); });
      Forget(waiting, me);
    }
  }
  for (XDWORD c = 0; c < retired.GetSize(); c++) Release(retired.GetUnchecked(c));
}

void XPUBLISHER::Release(XPUBLISHERENTRY* entry) {
  if (--entry->holders == 0 && entry->removed) delete entry;
}

XDWORD XPUBLISHER::GetNWaitingRemovals() {
  Lock();
  XDWORD count = static_cast<XDWORD>(waiting.size());
  UnLock();
  return count;
}

void XPUBLISHER::Lock() {
  if (mutex) mutex->Lock();
}

void XPUBLISHER::UnLock() {
  if (mutex) mutex->UnLock();
}

void XPUBLISHER::Clean() {
  isactive = false;
  mutex = nullptr;
}
