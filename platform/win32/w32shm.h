// Only the stand-in's file mappings backed by the paging file (POSIX shared memory).
//
// A named mapping is a POSIX shared-memory object. Names are those of Windows' session
// namespace: a name, or "Local\name", belongs to the user (the host object is
// "/norvane-shm.<uid>.<name>"), "Global\name" is one for every user ("/norvane-shm.global.<name>");
// characters other than ASCII letters, digits, '-', '_' and '.' are written as %XXXX. As on
// Windows, a named object lives while any handle or view of any process holds it: each
// process holds a shared lock on the object while it has a handle or a view on it, and the
// last handle or view to go removes the name from the host; so does the normal end of the last
// process that holds it (exit, or a return from main), and the next create or open after
// every holder has died otherwise. Creates, opens and removals of one user's names take turns
// under a lock file in a folder of that user's alone ("norvane-shm.lock", mode 0600, in
// /run/user/<uid> when the system keeps that folder for the user, else in /tmp/norvane-<uid>,
// made 0700), so no other user can hold them up; those of Global\ names under the shared
// folder. When neither folder is the user's own with no write right for others, names of the
// user are refused (ERROR_ACCESS_DENIED). A block under one of this user's names that another
// user made is refused (ERROR_ACCESS_DENIED), never opened nor removed; Global\ names are
// shared by every user and take anybody's block. Only mappings of the paging file
// (INVALID_HANDLE_VALUE) are offered, no file mappings.
// Security: a block under one of the user's names is the user's alone (0600): no other user
// could open it by its name. For a Global\ name a descriptor from SDDL text (w32sddl.h) gives
// the object's mode; without one an object is the user's alone (0600).
#pragma once

#include <cstddef>
#include <string>

#include "w32sddl.h"
#include "w32types.h"

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define SEC_COMMIT 0x08000000u

#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

/// Creates a mapping of `sizehigh:sizelow` bytes, or opens the one of that name (its size
/// stays; the last error is then ERROR_ALREADY_EXISTS, else ERROR_SUCCESS). A null or empty
/// name makes a mapping of this process alone.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD sizehigh, DWORD sizelow,
                          LPCWSTR name);
/// ERROR_FILE_NOT_FOUND when no mapping has that name.
HANDLE OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name);
/// Maps `bytes` (0: to the end) from an offset that is a multiple of 65536; a view past the
/// mapping's end gives ERROR_ACCESS_DENIED, and so does writing to a mapping opened for reading.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsethigh, DWORD offsetlow, SIZE_T bytes);
/// As MapViewOfFile, at `base` when it is not null (ERROR_INVALID_ADDRESS when that is taken).
LPVOID MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offsethigh, DWORD offsetlow, SIZE_T bytes, LPVOID base);
/// `base` must be what a map call returned; ERROR_INVALID_ADDRESS otherwise.
BOOL UnmapViewOfFile(LPCVOID base);

namespace w32 {

/// The host's name of the shared-memory object for a mapping name (for example
/// "/norvane-shm.1000.block"); empty, with the last error set, for a name the stand-in refuses.
std::string SharedMemoryHostName(LPCWSTR name);

}  // namespace w32
