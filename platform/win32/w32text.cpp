// Only the stand-in's conversions between Windows' UTF-16 text and the host's UTF-8.
#include "w32text.h"

namespace {

void PutUtf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// What an unpaired surrogate becomes on the way to the host.
enum class LONESURROGATE { REFUSE, REPLACE, BYTE };

bool ToHost(const WCHAR* text, size_t length, LONESURROGATE lone, std::string* out) {
  out->clear();
  for (size_t i = 0; i < length; i++) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      i++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (lone == LONESURROGATE::BYTE && c >= 0xDC80 && c <= 0xDCFF) {
        out->push_back(static_cast<char>(c - 0xDC00));  // the host byte it stands for
        continue;
      }
      if (lone != LONESURROGATE::REPLACE) return false;
      c = 0xFFFD;
    }
    PutUtf8(c, out);
  }
  return true;
}

// Host bytes as UTF-16; a byte that starts no UTF-8 sequence becomes U+FFFD, or with
// `escape` U+DC00 + the byte (U+DC80 to U+DCFF), which ToHost turns back into that byte.
std::u16string FromHost(const char* text, size_t length, bool escape) {
  std::u16string out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    unsigned char b = s[i];
    uint32_t c = escape ? 0xDC00u + b : 0xFFFD;
    size_t n = 1;
    if (b < 0x80) {
      c = b;
    } else {
      size_t extra = 0;
      if (b >= 0xC2 && b <= 0xDF) extra = 1;
      else if (b >= 0xE0 && b <= 0xEF) extra = 2;
      else if (b >= 0xF0 && b <= 0xF4) extra = 3;
      if (extra) {
        uint32_t v = b & (0x3F >> extra);
        bool good = true;
        for (size_t k = 1; k <= extra; k++) {
          if (i + k >= length || (s[i + k] & 0xC0) != 0x80) {
            good = false;
            break;
          }
          v = (v << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (good && v >= least[extra] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
          c = v;
          n = extra + 1;
        }
      }
    }
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += n;
  }
  return out;
}

}  // namespace

namespace w32 {

bool HostText(const WCHAR* text, size_t length, bool strict, std::string* out) {
  return ToHost(text, length, strict ? LONESURROGATE::REFUSE : LONESURROGATE::REPLACE, out);
}

std::u16string FromHostText(const char* text, size_t length) { return FromHost(text, length, false); }

bool HostPathText(const WCHAR* text, size_t length, std::string* out) {
  return ToHost(text, length, LONESURROGATE::BYTE, out);
}

std::u16string FromHostPath(const char* text, size_t length) { return FromHost(text, length, true); }

}  // namespace w32
