// Only the stand-in's file operations: the C library's wide-path byte streams and the Win32 file calls.
//
// The file kind works on the C library's buffered streams as it does on Windows. Windows'
// C library offers names that glibc lacks (wide-path open, 64-bit seek and tell, resize on a
// descriptor, the unlocked stream calls); they are declared here under those names and run on
// POSIX. Paths are zero-terminated UTF-16 texts; they reach the host as UTF-8 (host bytes that
// are no UTF-8 travel as U+DC80 to U+DCFF, see w32::HostPathText), and a backslash
// is taken as a separator like the slash. Every operation consults the fault seam under its
// own name, so tests can make, for example, the third read of a file fail.
#pragma once

#include <cstdio>
#include <string>

#include "w32io.h"
#include "w32types.h"

/// Opens a stream on a UTF-16 path with a mode such as "rb", "r+b" or "w+b". Null on failure,
/// with errno set (ENOENT when the file or a folder of its path does not exist; EACCES for
/// a folder, as Windows refuses to open one as a stream).
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
/// Stream calls without the stream's own lock (one thread uses a stream at a time).
size_t _fread_nolock(void* buffer, size_t size, size_t count, FILE* stream);
size_t _fwrite_nolock(const void* buffer, size_t size, size_t count, FILE* stream);
int _fflush_nolock(FILE* stream);
/// Closes the stream; it is gone even when the result reports a failed final flush (EOF).
int _fclose_nolock(FILE* stream);
/// 64-bit offsets: -1 on failure.
LONGLONG _ftelli64(FILE* stream);
int _fseeki64(FILE* stream, LONGLONG offset, int origin);
int _fileno(FILE* stream);
/// Resizes the file behind a descriptor; 0 on success, else an errno value.
int _chsize_s(int fd, LONGLONG size);

/// Deletes a file. ERROR_SHARING_VIOLATION while a handle of this process has it open without
/// FILE_SHARE_DELETE (see CreateFile2).
BOOL DeleteFileW(LPCWSTR path);
/// Moves a file; with MOVEFILE_REPLACE_EXISTING an existing target is replaced in one step,
/// with MOVEFILE_WRITE_THROUGH the call returns once the moved file is on the disk. A file that
/// CreateFile2 made with CREATE_NEW and that replaces no file here takes the mode a new file
/// gets (0666 less the umask) before it is moved; any other file keeps its mode. An existing
/// target that a handle of this process holds open gives ERROR_ACCESS_DENIED, a file to move
/// that one holds open without FILE_SHARE_DELETE ERROR_SHARING_VIOLATION.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);

/// Opens a regular file and gives a handle on it (serial ports open through CreateFileW).
/// OPEN_EXISTING follows a symbolic link and checks the access asked for against the file
/// (ERROR_ACCESS_DENIED for a file this user may not write, ERROR_FILE_NOT_FOUND or
/// ERROR_PATH_NOT_FOUND when it is missing). CREATE_NEW makes a new file exclusively, mode 0600
/// so that nobody else reads what is written into it until it is moved into place: any
/// entry of that name, a symbolic link included, gives ERROR_FILE_EXISTS and is not
/// followed; ERROR_ACCESS_DENIED for a folder this user may not write. Share modes hold among
/// the handles of this process, as Windows has them: an open that asks for an access another
/// handle of the file does not share (GENERIC_READ, GENERIC_WRITE, DELETE), or that shares
/// less than another handle already has, gives ERROR_SHARING_VIOLATION. Handles of other
/// processes are not seen (the host keeps no share modes). `parameters` must be null.
/// INVALID_HANDLE_VALUE on failure.
HANDLE CreateFile2(LPCWSTR path, DWORD access, DWORD sharemode, DWORD creation, void* parameters);
/// Writes what the system holds of the file behind the handle to the disk.
BOOL FlushFileBuffers(HANDLE file);
/// The full path of the file behind the handle, symbolic links resolved, with slashes.
/// Returns its length without the zero; when it does not fit, the room needed with the zero.
/// 0 on failure: ERROR_FILE_NOT_FOUND when the file has no name left (deleted, or another
/// file renamed over it), as on Windows.
DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR buffer, DWORD size, DWORD flags);
/// Puts `replacement` in the place of `replaced` in one step; the file keeps the replaced
/// file's permission bits and, where this user may set them, its owner and group. A
/// symbolic link at `replaced` is followed: its target is replaced. With `backup`, the
/// replaced file's content stays under that name as well. ERROR_FILE_NOT_FOUND when either
/// file is missing; ERROR_SHARING_VIOLATION (both left) when a handle of this process holds
/// the replaced file open without FILE_SHARE_DELETE, or holds the replacement open at all. The results after which files moved are
/// Microsoft's: ERROR_UNABLE_TO_REMOVE_REPLACED, both files as they were;
/// ERROR_UNABLE_TO_MOVE_REPLACEMENT, the replacement under its own name and, with `backup`,
/// the replaced file under its own, without `backup` the replaced file possibly gone;
/// ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, the replacement under its own name and the replaced
/// file's content under `backup` only. The host's own failures give the first two; a fault
/// the seam injects leaves the files as Microsoft describes for its error.
BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, void* exclude, void* reserved);

/// Locks a byte range of a file for the handle (Offset and OffsetHigh of `overlapped` give its
/// start). Locks hold between handles and between processes; an exclusive lock another holds
/// gives ERROR_LOCK_VIOLATION with LOCKFILE_FAIL_IMMEDIATELY, else the call waits for it.
/// Closing the handle releases its locks.
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD sizelow, DWORD sizehigh, LPOVERLAPPED overlapped);
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD sizelow, DWORD sizehigh, LPOVERLAPPED overlapped);

namespace w32 {

/// The host path of a UTF-16 path: UTF-8, backslashes turned into slashes, an unpaired
/// U+DC80 to U+DCFF the host byte 0x80 to 0xFF it stands for (see w32::HostPathText). False
/// (and ERROR_INVALID_NAME) for a null path or one holding any other unpaired surrogate.
bool HostPath(const WCHAR* path, std::string* out);

}  // namespace w32
