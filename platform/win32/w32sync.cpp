// Only POSIX code that stands in for Win32 mutexes: ownership by thread, re-entrance, abandonment.
#include "w32sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "w32fault.h"
#include "w32kernel.h"

namespace {

/// A number for the calling thread that no other thread of the process ever gets (thread
/// ids of the host may be reused after a thread ends).
uint64_t CurrentThreadTag() {
  static std::atomic<uint64_t> next{1};
  thread_local uint64_t tag = next.fetch_add(1);
  return tag;
}

class MUTEXOBJECT;

/// The mutexes a thread owns, so that they are abandoned (not left locked for ever) when the
/// thread ends while holding them, as Windows does.
struct OWNEDMUTEXES {
  std::vector<std::weak_ptr<MUTEXOBJECT>> mutexes;
  ~OWNEDMUTEXES();
};

// Set once the thread's list is gone (the thread is ending); later takes are not tracked.
thread_local bool t_listgone = false;

OWNEDMUTEXES& Owned() {
  thread_local OWNEDMUTEXES owned;
  return owned;
}

class MUTEXOBJECT : public w32::KOBJECT, public std::enable_shared_from_this<MUTEXOBJECT> {
 public:
  DWORD Wait(DWORD milliseconds) override {
    const uint64_t me = CurrentThreadTag();
    std::unique_lock<std::mutex> guard(lock_);
    if (owner_ == me) {
      count_++;
      return WAIT_OBJECT_0;
    }
    auto free = [this] { return owner_ == 0; };
    if (milliseconds == INFINITE) {
      changed_.wait(guard, free);
    } else if (!changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), free)) {
      return WAIT_TIMEOUT;
    }
    Take(me);
    if (abandoned_) {
      abandoned_ = false;
      return WAIT_ABANDONED;
    }
    return WAIT_OBJECT_0;
  }

  /// Initial ownership for the creating thread.
  void TakeNow() {
    std::lock_guard<std::mutex> guard(lock_);
    Take(CurrentThreadTag());
  }

  BOOL Release() {
    std::lock_guard<std::mutex> guard(lock_);
    if (owner_ != CurrentThreadTag()) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--count_ == 0) {
      owner_ = 0;
      Forget();
      changed_.notify_one();
    }
    return TRUE;
  }

  /// Called when the owning thread ends: the next waiter gets the mutex with WAIT_ABANDONED.
  void Abandon(uint64_t tag) {
    std::lock_guard<std::mutex> guard(lock_);
    if (owner_ != tag) return;
    owner_ = 0;
    count_ = 0;
    abandoned_ = true;
    changed_.notify_one();
  }

  static void AbandonAllOf(OWNEDMUTEXES& owned, uint64_t tag) {
    for (auto& weak : owned.mutexes) {
      if (std::shared_ptr<MUTEXOBJECT> mutex = weak.lock()) mutex->Abandon(tag);
    }
    owned.mutexes.clear();
  }

 private:
  void Take(uint64_t me) {
    owner_ = me;
    count_ = 1;
    if (!t_listgone) Owned().mutexes.push_back(weak_from_this());
  }

  /// Drops this mutex from the releasing thread's list (called with the lock held).
  void Forget() {
    if (t_listgone) return;
    auto& list = Owned().mutexes;
    for (size_t i = 0; i < list.size(); i++) {
      std::shared_ptr<MUTEXOBJECT> m = list[i].lock();
      if (!m || m.get() == this) {
        list[i] = list.back();
        list.pop_back();
        i--;
      }
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  uint64_t owner_ = 0;  // thread tag of the owner, 0 when free
  DWORD count_ = 0;     // how many times the owner holds it
  bool abandoned_ = false;
};

OWNEDMUTEXES::~OWNEDMUTEXES() {
  t_listgone = true;
  MUTEXOBJECT::AbandonAllOf(*this, CurrentThreadTag());
}

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialowner, LPCWSTR name) {
  if (w32::InjectedFault("CreateMutexW")) return nullptr;
  if (name) {  // named mutexes are shared between processes on Windows; nothing here needs them
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto mutex = std::make_shared<MUTEXOBJECT>();
  if (initialowner) mutex->TakeNow();
  return w32::NewHandle(mutex);
}

BOOL ReleaseMutex(HANDLE handle) {
  if (w32::InjectedFault("ReleaseMutex")) return FALSE;
  std::shared_ptr<MUTEXOBJECT> mutex = w32::HandleAs<MUTEXOBJECT>(handle);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return mutex->Release();
}
