// The framework's texts as std::u16string, so that tests compare and print them whole.
#pragma once

#include <string>

#include "xstring.h"
#include "xvariant.h"

namespace testsupport {

/// The characters of `text`, its size counted (not up to a first NUL); empty for none.
inline std::u16string Text(const XSTRING& text) {
  return text.Get() ? std::u16string(text.Get(), text.GetSize()) : std::u16string();
}
/// The same for a text that may be missing: u"(null)" then, which no test expects by mistake.
inline std::u16string Text(const XSTRING* text) { return text ? Text(*text) : std::u16string(u"(null)"); }
inline std::u16string Text(const XCHAR* text) { return text ? std::u16string(text) : std::u16string(u"(null)"); }
/// A variant's text form (XVARIANT::ToString); u"(no text)" when ToString fails, and
/// u"(untouched)" when it succeeds without writing.
inline std::u16string Text(XVARIANT& variant) {
  XSTRING text(u"(untouched)");
  return variant.ToString(text) ? Text(text) : std::u16string(u"(no text)");
}

}  // namespace testsupport
