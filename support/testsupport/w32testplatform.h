// The platform interface as the platform contract tests see it: the platform's own headers
// when built for Windows, the POSIX stand-in otherwise. NORVANE_W32_STANDIN marks the
// stand-in, which alone has the fault seam (w32::FailNext) and the limits it documents.
#pragma once

#include "xwindowsplatform.h"

#if defined(_WIN32)
/// A wide text literal of the platform: wchar_t on Windows, char16_t in the stand-in.
#define W32TEXT(s) L##s
#else
#define NORVANE_W32_STANDIN 1
#include "w32testseams.h"
#define W32TEXT(s) u##s
#endif

#include <string>

#include "testsupport.h"  // testsupport::RunningUnderWine, testsupport::Wide

namespace testsupport {

/// The platform's wide text (WCHAR: wchar_t on Windows, char16_t in the stand-in).
typedef std::basic_string<WCHAR> W32TEXTSTRING;

/// ASCII (or Latin-1) text as the platform's wide text, one unit a byte (as Wide).
inline W32TEXTSTRING W32Wide(const std::string& text) {
  const std::u16string wide = Wide(text);
  return W32TEXTSTRING(wide.begin(), wide.end());
}

}  // namespace testsupport
