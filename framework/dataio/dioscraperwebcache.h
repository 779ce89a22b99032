// DIOSCRAPERWEBCACHE: results of web scrapers kept under a text key; DIOSCRAPERWEBCACHE_RESULT: the base of a kept result.
#pragma once

#include "xbase.h"
#include "xmap.h"
#include "xstring.h"

class XMUTEX;

/// Base of what a scraper keeps in its cache; the kinds add their own data.
class DIOSCRAPERWEBCACHE_RESULT {
 public:
  DIOSCRAPERWEBCACHE_RESULT() { Clean(); }
  virtual ~DIOSCRAPERWEBCACHE_RESULT() { Clean(); }

  DIOSCRAPERWEBCACHE_RESULT(const DIOSCRAPERWEBCACHE_RESULT&) = delete;
  DIOSCRAPERWEBCACHE_RESULT& operator=(const DIOSCRAPERWEBCACHE_RESULT&) = delete;

 private:
  void Clean() {}
};

/// Results by key, in the order added; owns the keys' copies and the results. Its list is
/// guarded by its own mutex, so scrapers on several threads may share it.
class DIOSCRAPERWEBCACHE {
 public:
  DIOSCRAPERWEBCACHE();
  virtual ~DIOSCRAPERWEBCACHE();

  /// Takes ownership of `result` under a copy of `key` when both could be appended; false,
  /// with the result still the caller's, when the key is already present or memory failed.
  bool AddResult(const XSTRING& key, DIOSCRAPERWEBCACHE_RESULT* result);
  /// The result of the first key equal to `key` (case matters), or null.
  DIOSCRAPERWEBCACHE_RESULT* GetResult(const XSTRING& key);
  /// Deletes every key and result; false when the cache was empty.
  bool DeleteAll();

  DIOSCRAPERWEBCACHE(const DIOSCRAPERWEBCACHE&) = delete;
  DIOSCRAPERWEBCACHE& operator=(const DIOSCRAPERWEBCACHE&) = delete;

 private:
  /// GetResult without the lock; the caller holds the mutex (or has none).
  DIOSCRAPERWEBCACHE_RESULT* FindResult(const XSTRING& key);
  void Lock();
  void UnLock();
  void Clean() { mutex = nullptr; }

  XMAP<XSTRING*, DIOSCRAPERWEBCACHE_RESULT*> results;
  XMUTEX* mutex;
};
