// Only the stand-in's ReadFile, WriteFile, GetOverlappedResult and CancelIo, for any handle whose object can be read and written.
//
// The stand-in has no asynchronous I/O: every handle it opens is a synchronous one, and a
// ReadFile or WriteFile given an OVERLAPPED record completes before it returns, as Windows
// does for a handle opened without FILE_FLAG_OVERLAPPED. The record then tells the result
// (Internal 0 or the Win32 error code, InternalHigh the count) and its event, when it has
// one, is signalled, so code written for overlapped completion works unchanged.
#pragma once

#include "w32kernel.h"
#include "w32types.h"

/// What Internal holds while an operation has not completed (no operation of the stand-in
/// leaves it there; a caller may put it there).
#define STATUS_PENDING 0x00000103u

typedef struct _OVERLAPPED {
  ULONG_PTR Internal;      ///< 0 when done without error, else the Win32 error code
  ULONG_PTR InternalHigh;  ///< bytes moved
  DWORD Offset;            ///< position in a file; devices ignore it
  DWORD OffsetHigh;
  HANDLE hEvent;           ///< signalled when the operation completes; may be null
} OVERLAPPED, *LPOVERLAPPED;

/// Reads up to `size` bytes; `*read` gets the count (0 at once when `size` is 0). What
/// "enough" means (time-outs, end of data) is the object's: a comm port follows its
/// COMMTIMEOUTS. FALSE with ERROR_INVALID_HANDLE for a handle that cannot be read.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped);
/// Writes up to `size` bytes; `*written` gets the count, which a time-out may leave short
/// while the result is TRUE (as for a comm port on Windows).
BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
/// The result recorded in `overlapped`: TRUE with the count, or FALSE with the recorded error.
/// A record still marked STATUS_PENDING gives ERROR_IO_INCOMPLETE; with `wait`, its event is
/// waited for first.
BOOL GetOverlappedResult(HANDLE handle, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait);
/// Cancels the handle's pending operations. A synchronous handle has none, so this only
/// checks the handle (TRUE for one that can be read or written).
BOOL CancelIo(HANDLE handle);

namespace w32 {

/// Base of the objects that ReadFile and WriteFile work on. Each call sets the last error
/// itself when it fails.
class IOOBJECT : public KOBJECT {
 public:
  virtual BOOL Read(void* buffer, DWORD size, DWORD* read) = 0;
  virtual BOOL Write(const void* buffer, DWORD size, DWORD* written) = 0;
};

}  // namespace w32
