// Only POSIX code that stands in for Win32 events: a flag under a lock, waited for on a condition.
#include "w32event.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "w32fault.h"
#include "w32kernel.h"

namespace {

// The signal flag lives under lock_, and every waiter sleeps on changed_.
class EVENTOBJECT : public w32::KOBJECT {
 public:
  EVENTOBJECT(bool manualreset, bool signalled) : manualreset_(manualreset), signalled_(signalled) {}

  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate lets a wait pass at once when the event is already signalled, and it absorbs
    // spurious wakeups.
    auto ready = [this] { return signalled_; };
    if (milliseconds == INFINITE) {
      changed_.wait(guard, ready);
    } else if (!changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), ready)) {
      return WAIT_TIMEOUT;
    }
    if (!manualreset_) signalled_ = false;  // this wait consumed the signal
    return WAIT_OBJECT_0;
  }

  // Clearing needs no wakeup. Setting a manual-reset event wakes every waiter because it stays
  // set; an auto-reset event wakes one, since only one wait can consume it.
  void Set(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    signalled_ = on;
    if (!on) return;
    if (manualreset_) {
      changed_.notify_all();
    } else {
      changed_.notify_one();
    }
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  const bool manualreset_;
  bool signalled_;
};

BOOL SetTo(const char* operation, HANDLE handle, bool on) {
  if (w32::InjectedFault(operation)) return FALSE;
  // HandleAs gives null for a handle of another object type, which is reported as an invalid
  // handle.
  std::shared_ptr<EVENTOBJECT> event = w32::HandleAs<EVENTOBJECT>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Set(on);
  return TRUE;
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualreset, BOOL initialstate, LPCWSTR name) {
  if (w32::InjectedFault("CreateEventW")) return nullptr;
  // A named event is refused before any object is made.
  if (name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return w32::NewHandle(std::make_shared<EVENTOBJECT>(manualreset != FALSE, initialstate != FALSE));
}

BOOL SetEvent(HANDLE event) { return SetTo("SetEvent", event, true); }

BOOL ResetEvent(HANDLE event) { return SetTo("ResetEvent", event, false); }
