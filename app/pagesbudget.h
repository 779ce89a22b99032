// PAGESBUDGET: the characters all pages hold together, and the order in which they last took a line.
#pragma once

#include <list>
#include <unordered_map>

#include "xbase.h"

class ORIGIN;

/// The running total of the characters on every origin's page, kept by the window as its pages
/// change (a line appended, a page cleared, an origin deleted), and the pages that hold
/// something ordered by their last new line, the one longest without one first. Pages that
/// hold nothing are not kept. Its size is bounded by the origins that exist.
class PAGESBUDGET {
 public:
  /// `origin`'s page now holds `length` characters; `appended`: it has just taken a line, so it
  /// becomes the page with the newest line.
  void SetLength(ORIGIN* origin, long long length, bool appended);
  /// The origin's page goes (with its origin): its characters no longer count.
  void Forget(const ORIGIN* origin);
  void Clear();
  long long GetTotal() const { return total; }
  /// The characters counted for one origin's page.
  long long GetLength(const ORIGIN* origin) const;
  /// The page longest without a new line whose origin `skip` does not keep; null when none.
  template <class F>
  ORIGIN* FindOldest(F skip) const {
    for (ORIGIN* origin : order)
      if (!skip(origin)) return origin;
    return nullptr;
  }

 private:
  struct ENTRY {
    long long length;
    std::list<ORIGIN*>::iterator at;
  };
  /// Front: the page longest without a new line.
  std::list<ORIGIN*> order;
  std::unordered_map<const ORIGIN*, ENTRY> entries;
  long long total = 0;
};
