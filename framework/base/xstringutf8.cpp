// XSTRING conversions between UTF-16 and UTF-8.
#include "xstring.h"

namespace {

const XCHAR REPLACEMENT = 0xFFFD;

bool IsHighSurrogate(XCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(XCHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Decodes the sequence whose lead byte is data[i] into one character, or two for a character
// beyond U+FFFF (its surrogate pair); returns how many it wrote. Continuation bytes are taken
// as they come, without checking them. A sequence cut off by the end of the data, or a
// four-byte one outside U+10000..U+10FFFF, reads as '?'; a byte that leads nothing (0xF8-0xFF)
// and the overlong forms of U+0000 read as U+FFFD, so that no invalid input ever turns into a
// zero character, which would end the text there.
int DecodeUTF8(const XBYTE* data, XDWORD count, XDWORD i, XCHAR* out) {
  const XBYTE lead = data[i];
  XDWORD value;
  if (lead < 0x80) {
    out[0] = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    if (i + 1 >= count) {
      out[0] = u'?';
      return 1;
    }
    value = ((lead & 0x1Fu) << 6) | (data[i + 1] & 0x3Fu);
  } else if ((lead & 0xF0) == 0xE0) {
    if (i + 2 >= count) {
      out[0] = u'?';
      return 1;
    }
    value = ((lead & 0x0Fu) << 12) | ((data[i + 1] & 0x3Fu) << 6) | (data[i + 2] & 0x3Fu);
  } else if ((lead & 0xF8) == 0xF0) {
    if (i + 3 >= count) {
      out[0] = u'?';
      return 1;
    }
    value = ((lead & 0x07u) << 18) | ((data[i + 1] & 0x3Fu) << 12) | ((data[i + 2] & 0x3Fu) << 6) |
            (data[i + 3] & 0x3Fu);
    if (value < 0x10000 || value > 0x10FFFF) {
      out[0] = u'?';
      return 1;
    }
    value -= 0x10000;
    out[0] = static_cast<XCHAR>(0xD800 + (value >> 10));
    out[1] = static_cast<XCHAR>(0xDC00 + (value & 0x3FF));
    return 2;
  } else {
    out[0] = REPLACEMENT;
    return 1;
  }
  out[0] = value ? static_cast<XCHAR>(value) : REPLACEMENT;
  return 1;
}

}  // namespace

bool XSTRING::ConvertFromUTF8(const XBYTE* data, XDWORD count) {
  if (!data) return false;
  // One character per lead byte, two for a four-byte sequence that gives a surrogate pair.
  XDWORD n = 0;
  XCHAR pair[2];
  for (XDWORD i = 0; i < count; i++) {
    if ((data[i] & 0xC0) == 0x80) continue;
    n += (data[i] & 0xF8) == 0xF0 ? DecodeUTF8(data, count, i, pair) : 1;
  }
  if (n == 0) return false;
  if (!ReAllocBuffer(n)) return false;
  XDWORD o = 0;
  for (XDWORD i = 0; i < count && o < n; i++) {
    const XBYTE lead = data[i];
    if (lead < 0x80) {
      text[o++] = lead;
    } else if ((lead & 0xC0) != 0x80) {  // a continuation byte is read with its lead
      o += DecodeUTF8(data, count, i, text + o);
    }
  }
  return true;
}

bool XSTRING::ConvertToUTF8(XBYTE* buffer, int& count) const {
  count = 0;
  if (!buffer || IsEmpty()) return false;
  return ConvertToUTF8(buffer, 0xFFFFFFFFu, count);
}

bool XSTRING::ConvertToUTF8(XBYTE* buffer, XDWORD room, int& count) const {
  count = 0;
  if (!buffer || IsEmpty()) return false;
  XDWORD n = 0;
  while (n < size && text[n]) n++;
  // A surrogate pair is one character beyond U+FFFF and takes four bytes; a half without its
  // partner is written on its own, as three bytes.
  auto ispair = [&](XDWORD i) { return IsHighSurrogate(text[i]) && i + 1 < n && IsLowSurrogate(text[i + 1]); };
  unsigned long long needed = 1;
  for (XDWORD i = 0; i < n; i++) {
    const XCHAR c = text[i];
    if (c <= 0x7F) {
      needed += 1;
    } else if (c <= 0x7FF) {
      needed += 2;
    } else if (ispair(i)) {
      needed += 4;
      i++;
    } else {
      needed += 3;
    }
  }
  if (needed > room || needed > 0x7FFFFFFFu) return false;
  XDWORD o = 0;
  for (XDWORD i = 0; i < n; i++) {
    XCHAR c = text[i];
    if (c <= 0x7F) {
      buffer[o++] = static_cast<XBYTE>(c);
    } else if (c <= 0x7FF) {
      buffer[o++] = static_cast<XBYTE>(0xC0 | (c >> 6));
      buffer[o++] = static_cast<XBYTE>(0x80 | (c & 0x3F));
    } else if (ispair(i)) {
      XDWORD value = 0x10000 + ((static_cast<XDWORD>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      buffer[o++] = static_cast<XBYTE>(0xF0 | (value >> 18));
      buffer[o++] = static_cast<XBYTE>(0x80 | ((value >> 12) & 0x3F));
      buffer[o++] = static_cast<XBYTE>(0x80 | ((value >> 6) & 0x3F));
      buffer[o++] = static_cast<XBYTE>(0x80 | (value & 0x3F));
      i++;
    } else {
      buffer[o++] = static_cast<XBYTE>(0xE0 | (c >> 12));
      buffer[o++] = static_cast<XBYTE>(0x80 | ((c >> 6) & 0x3F));
      buffer[o++] = static_cast<XBYTE>(0x80 | (c & 0x3F));
    }
  }
  buffer[o] = 0;
  count = static_cast<int>(o);
  return true;
}
