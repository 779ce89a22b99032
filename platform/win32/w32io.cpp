// Only POSIX code that stands in for Win32 synchronous reads and writes with their OVERLAPPED records.
#include "w32io.h"

#include <atomic>
#include <memory>

#include "w32event.h"
#include "w32fault.h"

namespace {

// A record may be read by another thread (GetOverlappedResult) while this one fills it.
void Store(ULONG_PTR& field, ULONG_PTR value) {
  // The release store pairs with the acquire load in Load, so a thread that sees Internal leave
  // STATUS_PENDING also sees the InternalHigh count stored before it.
  std::atomic_ref<ULONG_PTR>(field).store(value, std::memory_order_release);
}

ULONG_PTR Load(ULONG_PTR& field) { return std::atomic_ref<ULONG_PTR>(field).load(std::memory_order_acquire); }

/// Starts and ends one operation on a record: pending and its event reset on entry, the
/// result and the signal on exit.
class RECORD {
 public:
  // Marks the record pending before the operation runs and resets its event, so a waiter in
  // GetOverlappedResult neither takes a stale signal nor reads the count of an earlier call.
  explicit RECORD(LPOVERLAPPED overlapped) : overlapped_(overlapped) {
    if (!overlapped_) return;
    Store(overlapped_->InternalHigh, 0);
    Store(overlapped_->Internal, STATUS_PENDING);
    if (overlapped_->hEvent) ResetEvent(overlapped_->hEvent);
  }
  void Done(BOOL ok, DWORD count) {
    if (!overlapped_) return;
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    // InternalHigh is stored before Internal: once a reader sees the final status, the count is
    // already in place.
    Store(overlapped_->InternalHigh, count);
    Store(overlapped_->Internal, error);
    if (overlapped_->hEvent) ::SetEvent(overlapped_->hEvent);
    SetLastError(error);  // ResetEvent and SetEvent above must not change what the caller sees
  }

 private:
  LPOVERLAPPED overlapped_;
};

}  // namespace

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
  // Zeroed first so every early failure, the injected fault included, reports no bytes moved.
  if (read) *read = 0;
  if (w32::InjectedFault("ReadFile")) return FALSE;
  std::shared_ptr<w32::IOOBJECT> object = w32::HandleAs<w32::IOOBJECT>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!buffer && size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECORD record(overlapped);
  DWORD count = 0;
  // A zero size succeeds with a count of 0 without calling Read, which is also why a null buffer
  // is accepted then.
  BOOL ok = size ? object->Read(buffer, size, &count) : TRUE;
  record.Done(ok, count);
  if (read) *read = count;
  return ok;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  if (w32::InjectedFault("WriteFile")) return FALSE;
  std::shared_ptr<w32::IOOBJECT> object = w32::HandleAs<w32::IOOBJECT>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!buffer && size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECORD record(overlapped);
  DWORD count = 0;
  BOOL ok = size ? object->Write(buffer, size, &count) : TRUE;
  record.Done(ok, count);
  if (written) *written = count;
  return ok;
}

BOOL GetOverlappedResult(HANDLE handle, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
  if (transferred) *transferred = 0;
  if (w32::InjectedFault("GetOverlappedResult")) return FALSE;
  if (!w32::HandleAs<w32::IOOBJECT>(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Waits only for a pending record that has an event and a caller who asked to wait. Without an
  // event, or with wait FALSE, a pending record gives ERROR_IO_INCOMPLETE below.
  if (Load(overlapped->Internal) == STATUS_PENDING && wait && overlapped->hEvent) {
    WaitForSingleObject(overlapped->hEvent, INFINITE);
  }
  ULONG_PTR status = Load(overlapped->Internal);
  if (status == STATUS_PENDING) {
    SetLastError(ERROR_IO_INCOMPLETE);
    return FALSE;
  }
  // The count is handed back even when the stored status reports a failure.
  if (transferred) *transferred = static_cast<DWORD>(Load(overlapped->InternalHigh));
  if (status != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(status));
    return FALSE;
  }
  return TRUE;
}

BOOL CancelIo(HANDLE handle) {
  if (w32::InjectedFault("CancelIo")) return FALSE;
  if (!w32::HandleAs<w32::IOOBJECT>(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Cancels nothing; it only checks that the handle names an I/O object.
  return TRUE;
}
