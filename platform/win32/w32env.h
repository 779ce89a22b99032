// Only the stand-in's environment calls: the C library's wide-character getenv and putenv.
//
// The host keeps its environment as bytes; these calls see it as UTF-16, taking the bytes as
// UTF-8 (a byte that starts no UTF-8 sequence reads as U+FFFD). Names match case-sensitively,
// as the host's do (Windows ignores case in variable names).
#pragma once

#include <cstddef>
#include <string>

#include "w32text.h"
#include "w32types.h"

/// The value of the named variable, or null when it is not set (or the name is null, empty or
/// not valid UTF-16). The text stays valid until a later _wgetenv of the same name finds the
/// value changed (Windows allows only until the next change of the environment).
WCHAR* _wgetenv(const WCHAR* name);
/// "NAME=value" sets the variable; "NAME=" removes it, as on Windows. 0 on success; -1 with errno EINVAL for a null text, a text without '=',
/// an empty name or text that is not valid UTF-16.
int _wputenv(const WCHAR* assignment);
