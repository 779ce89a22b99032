// Only the stand-in's directory operations: creating, removing, entering and naming directories.
//
// Paths are zero-terminated UTF-16 texts; they reach the host as UTF-8 and a backslash is taken
// as a separator like the slash (see w32::HostPath). Every operation consults the fault seam
// under its own name. Listing a directory is FindFirstFileW/FindNextFileW (w32find.h).
#pragma once

#include "w32types.h"

/// Creates one directory; its parent must exist. ERROR_ALREADY_EXISTS when an entry of that
/// name (file or directory) is there, ERROR_PATH_NOT_FOUND when a level above is missing.
/// The security attributes are not looked at: the directory gets the host's default rights.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
/// Removes an empty directory, or a symbolic link to a directory (the link, not what it
/// leads to). ERROR_DIR_NOT_EMPTY, ERROR_DIRECTORY for a file, ERROR_FILE_NOT_FOUND or
/// ERROR_PATH_NOT_FOUND for a missing one.
BOOL RemoveDirectoryW(LPCWSTR path);
/// Makes the directory the process's current one. ERROR_DIRECTORY for a file.
BOOL SetCurrentDirectoryW(LPCWSTR path);
/// Writes the current directory and its terminating zero into `buffer` (room for `size`
/// characters) and returns its length without the zero. When it does not fit, the buffer is
/// not touched and the result is the room needed, zero included; 0 on failure. The host's
/// directories are written with slashes.
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
/// The attributes of the entry itself: a symbolic link is not followed and shows
/// FILE_ATTRIBUTE_REPARSE_POINT (with FILE_ATTRIBUTE_DIRECTORY when it leads to a directory).
/// INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when missing.
DWORD GetFileAttributesW(LPCWSTR path);
