// The Windows kinds' one door to the platform interface: the platform's own headers when
// building for Windows, our POSIX stand-in (platform/win32) otherwise.
#pragma once

#include "xbase.h"

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <wincred.h>
#include <sddl.h>
#include <conio.h>
#include <io.h>

#include <cstdio>

// The platform's headers map these names to their A or W forms; the framework has factory
// slots and members of the same names, which must keep them. The kinds call the W forms.
#undef CreateFile
#undef DeleteFile
#undef CreateMutex
#undef GetEnvironmentVariable
#undef SetEnvironmentVariable

static_assert(sizeof(wchar_t) == sizeof(XCHAR), "the platform's wide texts are UTF-16");

#if defined(__MINGW32__) && (!defined(__MSVCRT_VERSION__) || __MSVCRT_VERSION__ < 0x800)
// The older C library that MinGW links by default lacks the unlocked stream calls and the
// 64-bit resize; these give the same results (one thread uses a stream at a time).
inline size_t _fread_nolock(void* buffer, size_t size, size_t count, FILE* stream) {
  return fread(buffer, size, count, stream);
}
inline size_t _fwrite_nolock(const void* buffer, size_t size, size_t count, FILE* stream) {
  return fwrite(buffer, size, count, stream);
}
inline int _fflush_nolock(FILE* stream) { return fflush(stream); }
inline int _fclose_nolock(FILE* stream) { return fclose(stream); }
inline int _chsize_s(int fd, long long size) {
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (file == INVALID_HANDLE_VALUE) return EBADF;
  LARGE_INTEGER here = {}, zero = {}, target = {};
  target.QuadPart = size;
  if (!SetFilePointerEx(file, zero, &here, FILE_CURRENT)) return EACCES;
  const bool done = SetFilePointerEx(file, target, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  SetFilePointerEx(file, here, nullptr, FILE_BEGIN);
  return done ? 0 : EACCES;
}
#endif

#else

#include "norvane_win32.h"

#endif

/// A UTF-16 text of the framework as the platform's wide text. Both are 16-bit UTF-16 code
/// units (the platform's wchar_t on Windows, the stand-in's own WCHAR here), so this is a
/// checked reinterpretation of the same units, never a conversion.
inline const WCHAR* WinText(const XCHAR* text) {
  static_assert(sizeof(WCHAR) == sizeof(XCHAR), "WCHAR and XCHAR are both UTF-16 code units");
  return reinterpret_cast<const WCHAR*>(text);
}
inline WCHAR* WinText(XCHAR* text) {
  static_assert(sizeof(WCHAR) == sizeof(XCHAR), "WCHAR and XCHAR are both UTF-16 code units");
  return reinterpret_cast<WCHAR*>(text);
}
/// The way back, for texts the platform fills.
inline const XCHAR* XText(const WCHAR* text) { return reinterpret_cast<const XCHAR*>(text); }
inline XCHAR* XText(WCHAR* text) { return reinterpret_cast<XCHAR*>(text); }
