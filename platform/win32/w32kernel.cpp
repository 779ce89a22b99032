// Only POSIX code that stands in for Win32 handles, last error, CloseHandle and waits.
#include "w32kernel.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "w32fault.h"

namespace {

// One value per thread, as on Windows: a failure in one thread does not change what another thread
// reads.
thread_local DWORD g_last_error = ERROR_SUCCESS;

struct HANDLETABLE {
  std::shared_mutex lock;  // lookups (every wait and release) share it; only open and close write
  std::unordered_map<uintptr_t, std::shared_ptr<w32::KOBJECT>> objects;
  // Handles start at 0x100 and rise by 4, so none is null and the counter does not hand out a
  // closed handle's number again.
  uintptr_t next = 0x100;
};

HANDLETABLE& Table() {
  static HANDLETABLE* table = new HANDLETABLE();  // never destroyed: threads may outlive main
  return *table;
}

}  // namespace

DWORD GetLastError() { return g_last_error; }

void SetLastError(DWORD error) { g_last_error = error; }

namespace w32 {

DWORD KOBJECT::Wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

HANDLE NewHandle(std::shared_ptr<KOBJECT> object) {
  HANDLETABLE& t = Table();
  // Exclusive, since the map is changed; lookups wait while this is held.
  std::unique_lock<std::shared_mutex> guard(t.lock);
  uintptr_t id = t.next;
  t.next += 4;
  t.objects.emplace(id, std::move(object));
  return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KOBJECT> LookupHandle(HANDLE handle) {
  HANDLETABLE& t = Table();
  std::shared_lock<std::shared_mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return nullptr;
  // A shared reference is returned, so the object stays alive for the caller even if another
  // thread closes the handle now.
  return it->second;
}

}  // namespace w32

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<w32::KOBJECT> object;
  {
    HANDLETABLE& t = Table();
    std::unique_lock<std::shared_mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The entry leaves the table under the lock, so a second CloseHandle of the same handle fails
    // with ERROR_INVALID_HANDLE; OnClose runs after the lock is released, so an OnClose that opens
    // or looks up handles does not block on the table.
    object = std::move(it->second);
    t.objects.erase(it);
  }
  object->OnClose();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  // An injected fault fails the wait before the handle is even looked at.
  if (w32::InjectedFault("WaitForSingleObject")) return WAIT_FAILED;
  std::shared_ptr<w32::KOBJECT> object = w32::LookupHandle(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return object->Wait(milliseconds);
}
