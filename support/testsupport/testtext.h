// The framework's texts as std::u16string, so that tests compare and print them whole.
#pragma once

#include <string>

#include "xstring.h"

namespace testsupport {

/// The characters of `text`, its size counted (not up to a first NUL); empty for none.
inline std::u16string Text(const XSTRING& text) {
  return text.Get() ? std::u16string(text.Get(), text.GetSize()) : std::u16string();
}
/// The same for a text that may be missing: u"(null)" then, which no test expects by mistake.
inline std::u16string Text(const XSTRING* text) { return text ? Text(*text) : std::u16string(u"(null)"); }
inline std::u16string Text(const XCHAR* text) { return text ? std::u16string(text) : std::u16string(u"(null)"); }

}  // namespace testsupport
