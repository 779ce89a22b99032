// XPUBLISHER: registrations, subscriptions and synchronous posting under the publisher's mutex.
#include "xpublisher.h"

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

bool XPUBLISHER::DeRegisterEvent(XDWORD type, XSUBJECT* subject) {
  Lock();
  bool removed = registrations.Delete(type, subject);
  if (removed) {
    XDWORD c = 0;
    while (c < subscriptions.GetSize()) {
      XPUBLISHERENTRY* entry = subscriptions.GetUnchecked(c);
      if (entry && entry->type == type && entry->subject == subject) {
        subscriptions.DeleteIndex(c);
        delete entry;
        continue;
      }
      c++;
    }
  }
  UnLock();
  return removed;
}

bool XPUBLISHER::DeRegisterAllEvents() {
  Lock();
  registrations.DeleteAll();
  subscriptions.DeleteContents();
  subscriptions.DeleteAll();
  UnLock();
  return true;
}

bool XPUBLISHER::PostEvent(XEVENT* event, XSUBJECT* subject) {
  if (!isactive || !event) return false;

  XVECTOR<XOBSERVER*> observers;
  Lock();
  for (XDWORD c = 0; c < subscriptions.GetSize(); c++) {
    XPUBLISHERENTRY* entry = subscriptions.GetUnchecked(c);
    if (!entry) continue;
    if (entry->type == event->GetEventType() && entry->subject == subject) observers.Add(entry->observer);
  }
  UnLock();

  if (!observers.GetSize()) return false;
  for (XDWORD c = 0; c < observers.GetSize(); c++) observers.GetUnchecked(c)->HandleEvent(event);
  return true;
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
  XPUBLISHERENTRY* found = nullptr;
  Lock();
  for (XDWORD c = 0; c < subscriptions.GetSize(); c++) {
    XPUBLISHERENTRY* entry = subscriptions.GetUnchecked(c);
    if (entry && entry->type == type && entry->subject == subject && entry->observer == observer) {
      subscriptions.DeleteIndex(c);
      found = entry;
      break;
    }
  }
  UnLock();
  delete found;
  return found != nullptr;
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
