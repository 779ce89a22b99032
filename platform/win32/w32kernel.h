// Only the kernel-object model of the stand-in: handles, last error, closing and waiting.
#pragma once

#include <memory>

#include "w32types.h"

DWORD GetLastError();
void SetLastError(DWORD error);
BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

namespace w32 {

/// Base of every object a HANDLE stands for (mutex, thread, event, file, port, ...).
/// A handle is a number into a process-wide table that holds a shared reference, so a
/// wait in one thread keeps the object alive while another thread closes its handle.
class KOBJECT {
 public:
  virtual ~KOBJECT() = default;
  /// Waits for the object to become signalled; returns a WAIT_* code. The default
  /// kind cannot be waited for.
  virtual DWORD Wait(DWORD milliseconds);
  /// Called once by CloseHandle before the table lets the object go.
  virtual void OnClose() {}
};

/// Enters an object in the handle table; returns its new handle (never null).
HANDLE NewHandle(std::shared_ptr<KOBJECT> object);
/// The object behind a handle, or null for a handle that is closed or never existed.
std::shared_ptr<KOBJECT> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> HandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace w32
