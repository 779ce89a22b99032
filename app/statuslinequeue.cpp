// STATUSLINEQUEUE: posting under the lock and handing the whole list over.
#include "statuslinequeue.h"

// Any thread can pass lines to the GUI thread under one mutex: Post copies a line in and returns
// true only for the first line since the last TakeAll, and TakeAll takes the whole list in one
// swap.
STATUSLINEQUEUE::STATUSLINEQUEUE() { Clean(); }

STATUSLINEQUEUE::~STATUSLINEQUEUE() { Clean(); }

bool STATUSLINEQUEUE::Post(const XCHAR* text, XDWORD size) {
  std::lock_guard<std::mutex> lock(mutex);
  pending.emplace_back(text ? std::u16string(text, size) : std::u16string());
  bool wake = !wakeoutstanding;
  wakeoutstanding = true;
  return wake;
}

bool STATUSLINEQUEUE::TakeAll(std::vector<std::u16string>& lines) {
  lines.clear();
  std::lock_guard<std::mutex> lock(mutex);
  // The flag is cleared even when nothing waits, so the next Post asks for a fresh wake.
  wakeoutstanding = false;
  if (pending.empty()) return false;
  // Because `lines` was emptied first, the swap leaves `pending` empty.
  lines.swap(pending);
  return true;
}

XDWORD STATUSLINEQUEUE::GetSize() {
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<XDWORD>(pending.size());
}

void STATUSLINEQUEUE::Clean() {
  pending.clear();
  wakeoutstanding = false;
}
