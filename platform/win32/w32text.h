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

/// Host paths and names of folder entries are bytes, not always UTF-8 (a folder named in
/// Latin-1). These two carry every such name to UTF-16 and back unchanged: a byte that starts
/// no valid UTF-8 sequence becomes the unpaired surrogate U+DC00 + byte (U+DC80 to U+DCFF),
/// and such a surrogate becomes that byte again. Any other unpaired surrogate makes
/// HostPathText fail. Texts that are no paths (console, environment, time-zone names) do not
/// take this way.
bool HostPathText(const WCHAR* text, size_t length, std::string* out);
std::u16string FromHostPath(const char* text, size_t length);

}  // namespace w32
