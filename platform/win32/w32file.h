// Only the stand-in's file operations: the C library's wide-path byte streams and the Win32 file calls.
//
// The file kind works on the C library's buffered streams as it does on Windows. Windows'
// C library offers names that glibc lacks (wide-path open, 64-bit seek and tell, resize on a
// descriptor, the unlocked stream calls); they are declared here under those names and run on
// POSIX. Paths are zero-terminated UTF-16 texts; they reach the host as UTF-8, and a backslash
// is taken as a separator like the slash. Every operation consults the fault seam under its
// own name, so tests can make, for example, the third read of a file fail.
#pragma once

#include <cstdio>
#include <string>

#include "w32types.h"

#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31u
#endif
#ifndef ERROR_HANDLE_DISK_FULL
#define ERROR_HANDLE_DISK_FULL 39u
#endif
#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112u
#endif
#ifndef ERROR_INVALID_NAME
#define ERROR_INVALID_NAME 123u
#endif

#ifndef MOVEFILE_REPLACE_EXISTING
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#endif
#ifndef MOVEFILE_WRITE_THROUGH
#define MOVEFILE_WRITE_THROUGH 0x00000008u
#endif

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

BOOL DeleteFileW(LPCWSTR path);
/// Moves a file; with MOVEFILE_REPLACE_EXISTING an existing target is replaced in one step,
/// with MOVEFILE_WRITE_THROUGH the call returns once the moved file is on the disk.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);

namespace w32 {

/// The host path of a UTF-16 path: UTF-8, backslashes turned into slashes. False (and
/// ERROR_INVALID_NAME) for a null path or one holding an unpaired surrogate.
bool HostPath(const WCHAR* path, std::string* out);

}  // namespace w32
