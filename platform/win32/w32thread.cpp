// Only POSIX code that stands in for Win32 threads: pthreads, nice values and a signalled-on-return state.
#include "w32thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "w32fault.h"
#include "w32kernel.h"

namespace {

/// The nice offset, relative to the process, that stands for a Win32 level. Even the
/// time-critical level stays in the normal time-sharing policy, so a busy worker at that
/// level can never starve the rest of a core the way a real-time policy would.
bool NiceOffset(int priority, int* offset) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE: *offset = 19; return true;
    case THREAD_PRIORITY_LOWEST: *offset = 5; return true;
    case THREAD_PRIORITY_BELOW_NORMAL: *offset = 2; return true;
    case THREAD_PRIORITY_NORMAL: *offset = 0; return true;
    case THREAD_PRIORITY_ABOVE_NORMAL: *offset = -2; return true;
    case THREAD_PRIORITY_HIGHEST: *offset = -5; return true;
    case THREAD_PRIORITY_TIME_CRITICAL: *offset = -10; return true;
    default: return false;
  }
}

class W32THREAD : public w32::KOBJECT {
 public:
  W32THREAD(LPTHREAD_START_ROUTINE routine, LPVOID parameter, int basenice)
      : routine(routine), parameter(parameter), basenice(basenice) {}

  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> guard(lock);
    if (milliseconds == INFINITE) {
      done.wait(guard, [this] { return finished; });
    } else if (!done.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return finished; })) {
      return WAIT_TIMEOUT;
    }
    return WAIT_OBJECT_0;
  }

  /// Entry of the pthread; `arg` is a heap-held reference that keeps the object alive
  /// for as long as the thread runs, whatever happens to its handles.
  static void* Entry(void* arg) {
    std::shared_ptr<W32THREAD> self = std::move(*static_cast<std::shared_ptr<W32THREAD>*>(arg));
    delete static_cast<std::shared_ptr<W32THREAD>*>(arg);
    {
      std::lock_guard<std::mutex> guard(self->lock);
      self->tid = static_cast<pid_t>(syscall(SYS_gettid));
      self->ApplyNice();
    }
    DWORD code = self->routine(self->parameter);
    {
      std::lock_guard<std::mutex> guard(self->lock);
      self->finished = true;
      self->exitcode = code;
    }
    self->done.notify_all();
    return nullptr;
  }

  void SetPriority(int level) {
    std::lock_guard<std::mutex> guard(lock);
    priority = level;
    if (tid && !finished) ApplyNice();
  }

  int GetPriority() {
    std::lock_guard<std::mutex> guard(lock);
    return priority;
  }

  DWORD GetExitCode() {
    std::lock_guard<std::mutex> guard(lock);
    return finished ? exitcode : STILL_ACTIVE;
  }

 private:
  // Called under the lock, once the thread's own id is known.
  void ApplyNice() {
    int offset = 0;
    NiceOffset(priority, &offset);
    int nice = basenice + offset;
    if (nice < -20) nice = -20;
    if (nice > 19) nice = 19;
    // Best effort: lowering a nice value below the process's needs the right to, and a
    // refusal leaves the thread at the priority it has.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
  }

  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  int basenice;
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  DWORD exitcode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
  pid_t tid = 0;
};

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stacksize, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD creationflags, LPDWORD threadid) {
  (void)attributes;
  if (w32::InjectedFault("CreateThread")) return nullptr;
  if (!routine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (creationflags != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }

  errno = 0;
  int basenice = getpriority(PRIO_PROCESS, 0);
  if (basenice == -1 && errno != 0) basenice = 0;
  auto thread = std::make_shared<W32THREAD>(routine, parameter, basenice);

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stacksize) {
    long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) page = 4096;
    SIZE_T size = stacksize < static_cast<SIZE_T>(PTHREAD_STACK_MIN) ? PTHREAD_STACK_MIN : stacksize;
    size = (size + page - 1) / page * page;
    pthread_attr_setstacksize(&attr, size);
  }

  // The handle is entered before the thread starts, so a routine that finishes at once
  // still leaves a handle to wait on.
  HANDLE handle = w32::NewHandle(thread);
  auto* ref = new std::shared_ptr<W32THREAD>(thread);
  pthread_t id;
  int result = pthread_create(&id, &attr, &W32THREAD::Entry, ref);
  pthread_attr_destroy(&attr);
  if (result != 0) {
    delete ref;
    CloseHandle(handle);
    SetLastError(result == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  static std::atomic<DWORD> nextid{1};
  if (threadid) *threadid = nextid.fetch_add(1);
  return handle;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (w32::InjectedFault("SetThreadPriority")) return FALSE;
  auto object = w32::HandleAs<W32THREAD>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int offset = 0;
  if (!NiceOffset(priority, &offset)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  object->SetPriority(priority);
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  auto object = w32::HandleAs<W32THREAD>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return object->GetPriority();
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitcode) {
  auto object = w32::HandleAs<W32THREAD>(thread);
  if (!object || !exitcode) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitcode = object->GetExitCode();
  return TRUE;
}
