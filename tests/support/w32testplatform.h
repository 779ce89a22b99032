// The platform interface as the platform contract tests see it: the platform's own headers
// when built for Windows, the POSIX stand-in otherwise. NORVANE_W32_STANDIN marks the
// stand-in, which alone has the fault seam (w32::FailNext) and the limits it documents.
#pragma once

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
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

/// A wide text literal of the platform: wchar_t on Windows, char16_t in the stand-in.
#define W32TEXT(s) L##s

#else

#include "norvane_win32.h"

#define NORVANE_W32_STANDIN 1
#define W32TEXT(s) u##s

#endif

#include "testsupport.h"  // testsupport::RunningUnderWine
