// Only the stand-in's fault seam: a table of pending failures that stand-in operations consult.
#include "w32fault.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "w32errno.h"
#include "w32kernel.h"
#include "w32testseams.h"

namespace {

// skip counts the matching calls that pass before this entry fails one.
struct FAULT {
  std::string operation;
  DWORD error;
  int skip;
};

std::mutex g_lock;
// Made on the first FailNext and never freed; null means no fault was ever queued.
std::vector<FAULT>* g_faults = nullptr;
// Mirrors "the list is not empty". It is written under g_lock and read without it, as a quick
// check.
std::atomic<bool> g_any{false};

}  // namespace

namespace w32 {

// FailNext("X", E, 2) lets two X calls pass, fails the third with E, and then removes the entry.
void FailNext(const char* operation, DWORD error, int skip) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_faults) g_faults = new std::vector<FAULT>();
  g_faults->push_back({operation, error, skip});
  g_any = true;
}

void ClearFaults() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_faults) g_faults->clear();
  g_any = false;
}

bool ShouldFail(const char* operation, DWORD* error) {
  if (!g_any.load(std::memory_order_relaxed)) return false;  // the usual case costs one load
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_faults) return false;
  // Only the first entry for an operation is consulted, so later entries for the same name wait
  // their turn.
  for (size_t i = 0; i < g_faults->size(); i++) {
    FAULT& f = (*g_faults)[i];
    if (std::strcmp(f.operation.c_str(), operation) != 0) continue;
    if (f.skip > 0) {
      f.skip--;
      return false;
    }
    if (error) *error = f.error;
    g_faults->erase(g_faults->begin() + static_cast<long>(i));
    g_any = !g_faults->empty();
    return true;
  }
  return false;
}

bool InjectedFault(const char* operation) {
  DWORD error = 0;
  if (!ShouldFail(operation, &error)) return false;
  SetLastError(error);
  return true;
}

bool CrtFault(const char* operation) {
  DWORD error = 0;
  if (!ShouldFail(operation, &error)) return false;
  // The errno comes from ErrnoFromError; for example, ERROR_DISK_FULL gives ENOSPC.
  errno = ErrnoFromError(error);
  return true;
}

}  // namespace w32
