// XSTRING conversion to Base64.
#include "xstring.h"

namespace {

const char base64alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

bool XSTRING::ConvertToBase64(XSTRING& result) const {
  // The result may be this very string; Empty would free the text being read, so the work runs on
  // a copy.
  if (&result == this) {
    XSTRING source(*this);
    return source.ConvertToBase64(result);
  }
  XDWORD n = GetSize();
  result.Empty();
  if (n == 0) return true;
  // Four output characters per group of three, the last group rounded up: n = 5 gives ((5 + 2) /
  // 3) * 4 = 8.
  XDWORD outsize = ((n + 2) / 3) * 4;
  if (n > 0x5FFFFF00u || !result.ReAllocBuffer(outsize)) return false;
  XDWORD o = 0;
  for (XDWORD i = 0; i < n; i += 3) {
    // Only the low byte of each 16-bit character is encoded.
    XDWORD b0 = text[i] & 0xFF;
    XDWORD b1 = i + 1 < n ? (text[i + 1] & 0xFF) : 0;
    XDWORD b2 = i + 2 < n ? (text[i + 2] & 0xFF) : 0;
    XDWORD group = (b0 << 16) | (b1 << 8) | b2;
    result.text[o++] = static_cast<XCHAR>(base64alphabet[(group >> 18) & 0x3F]);
    result.text[o++] = static_cast<XCHAR>(base64alphabet[(group >> 12) & 0x3F]);
    result.text[o++] = static_cast<XCHAR>(base64alphabet[(group >> 6) & 0x3F]);
    result.text[o++] = static_cast<XCHAR>(base64alphabet[group & 0x3F]);
  }
  // A short last group was encoded with zero bytes; its unused output characters become '=': n = 5
  // leaves one '=' at position 7.
  if (n % 3 == 1) {
    result.text[outsize - 2] = u'=';
    result.text[outsize - 1] = u'=';
  } else if (n % 3 == 2) {
    result.text[outsize - 1] = u'=';
  }
  return true;
}

XCHAR XSTRING::GetBase64Character(int index) {
  // Outside 0 to 63, the result is 0.
  if (index < 0 || index > 63) return 0;
  return static_cast<XCHAR>(base64alphabet[index]);
}
