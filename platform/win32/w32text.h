// Only the stand-in's conversions between Windows' UTF-16 text and the host's UTF-8.
#pragma once

#include <cstddef>
#include <string>

#include "w32types.h"

namespace w32 {

/// UTF-16 text (`length` code units) as the host's UTF-8. With `strict`, an unpaired surrogate
/// makes it fail; without, it becomes U+FFFD.
bool HostText(const WCHAR* text, size_t length, bool strict, std::string* out);
/// Host UTF-8 bytes as UTF-16; a byte that starts no UTF-8 sequence becomes U+FFFD.
std::u16string FromHostText(const char* text, size_t length);

}  // namespace w32
