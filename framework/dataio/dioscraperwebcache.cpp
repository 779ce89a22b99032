// DIOSCRAPERWEBCACHE: results of web scrapers kept under a text key.
#include "dioscraperwebcache.h"

#include <new>

#include "xfactory.h"
#include "xmutex.h"

DIOSCRAPERWEBCACHE::DIOSCRAPERWEBCACHE() {
  Clean();
  mutex = XFACTORY::GetInstance()->CreateMutex();
}

DIOSCRAPERWEBCACHE::~DIOSCRAPERWEBCACHE() {
  // Whoever deletes the cache without emptying it first would otherwise leak its results.
  DeleteAll();
  if (mutex) XFACTORY::GetInstance()->DeleteMutex(mutex);
  Clean();
}

void DIOSCRAPERWEBCACHE::Lock() {
  if (mutex) mutex->Lock();
}

void DIOSCRAPERWEBCACHE::UnLock() {
  if (mutex) mutex->UnLock();
}

DIOSCRAPERWEBCACHE_RESULT* DIOSCRAPERWEBCACHE::FindResult(const XSTRING& key) {
  for (XDWORD c = 0; c < results.GetSize(); c++) {
    XSTRING* k = results.GetKey(c);
    if (k && !k->Compare(key)) return results.GetElement(c);
  }
  return nullptr;
}

DIOSCRAPERWEBCACHE_RESULT* DIOSCRAPERWEBCACHE::GetResult(const XSTRING& key) {
  Lock();
  DIOSCRAPERWEBCACHE_RESULT* result = FindResult(key);
  UnLock();
  return result;
}

bool DIOSCRAPERWEBCACHE::AddResult(const XSTRING& key, DIOSCRAPERWEBCACHE_RESULT* result) {
  if (!result) return false;
  // The look-up and the addition share one hold of the mutex, so two threads cannot both
  // add the same key.
  Lock();
  bool added = false;
  if (!FindResult(key)) {
    XSTRING* copy = new (std::nothrow) XSTRING();
    if (copy && copy->Set(key) && results.Add(copy, result)) {
      added = true;
    } else {
      delete copy;
    }
  }
  UnLock();
  return added;
}

bool DIOSCRAPERWEBCACHE::DeleteAll() {
  Lock();
  bool deleted = false;
  if (results.GetSize()) {
    results.DeleteContents();
    results.DeleteAll();
    deleted = true;
  }
  UnLock();
  return deleted;
}
