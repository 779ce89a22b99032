// PAGESBUDGET: the characters all pages hold together, and the order in which they last took a line.
#include "pagesbudget.h"

void PAGESBUDGET::SetLength(ORIGIN* origin, long long length, bool appended) {
  if (!origin) return;
  auto found = entries.find(origin);
  // A length of zero or less takes the page out of the total and the order, if it was there.
  if (length <= 0) {
    if (found != entries.end()) Forget(origin);
    return;
  }
  if (found == entries.end()) {
    order.push_back(origin);
    entries.emplace(origin, ENTRY{length, std::prev(order.end())});
    total += length;
    return;
  }
  // The total moves by the difference: a page going from 100 to 150 characters adds 50.
  total += length - found->second.length;
  found->second.length = length;
  // Only a new line makes the page the latest. splice moves the list node itself, so the iterator
  // kept in its entry stays valid.
  if (appended) order.splice(order.end(), order, found->second.at);
}

void PAGESBUDGET::Forget(const ORIGIN* origin) {
  auto found = entries.find(origin);
  if (found == entries.end()) return;
  total -= found->second.length;
  order.erase(found->second.at);
  entries.erase(found);
}

void PAGESBUDGET::Clear() {
  order.clear();
  entries.clear();
  total = 0;
}

long long PAGESBUDGET::GetLength(const ORIGIN* origin) const {
  auto found = entries.find(origin);
  return found == entries.end() ? 0 : found->second.length;
}
