// Directives of the printf-like masks: how formatting and scanning read one from a mask.
#include <climits>
#include <cstring>

#include "xstring.h"
#include "xstringdirective.h"

namespace xstringdirective {

namespace {

void Keep(DIRECTIVE& directive, XCHAR c) {
  if (directive.rawlength < DIRECTIVE::KEEP) {
    directive.raw[directive.rawlength++] = c;
    directive.raw[directive.rawlength] = 0;
  } else {
    directive.overflow = true;
  }
}

}  // namespace

bool IsFormatConversion(XCHAR c) {
  switch (c) {
    case u'd': case u'i': case u'o': case u'u': case u'x': case u'X':
    case u'f': case u'g': case u'G': case u'c': case u'C': case u's': case u'S':
    case u'%': case u'e': case u'E': case u'n': case u'p':
      return true;
    default:
      return false;
  }
}

bool IsIntegerConversion(XCHAR c) {
  return c == u'd' || c == u'i' || c == u'o' || c == u'u' || c == u'x' || c == u'X';
}

int AddDigit(int value, XCHAR c) {
  // Saturates: a width or precision of ten digits is as good as infinite.
  if (value > (INT_MAX - 9) / 10) return INT_MAX;
  return value * 10 + (c - u'0');
}

// Reads flags, width, precision and length from the collected characters between '%' and the
// conversion character (`body`, `length` characters).
void ParseDirective(DIRECTIVE& directive, const XCHAR* body, int length) {
  int i = 0;
  for (; i < length; i++) {
    XCHAR c = body[i];
    if (c == u'-') directive.minus = true;
    else if (c == u'+') directive.plus = true;
    else if (c == u' ') directive.space = true;
    else if (c == u'#') directive.hash = true;
    else if (c == u'0') directive.zero = true;
    else break;
  }
  for (; i < length && XSTRING::Character_IsNumber(body[i]); i++) {
    directive.width = AddDigit(directive.width < 0 ? 0 : directive.width, body[i]);
  }
  if (i < length && body[i] == u'.') {
    directive.precision = 0;
    for (i++; i < length && XSTRING::Character_IsNumber(body[i]); i++) {
      directive.precision = AddDigit(directive.precision, body[i]);
    }
  }
  for (int j = 0; j < length; j++) {
    if (body[j] == u'l') directive.haslong = true;
    if (body[j] == u'h') directive.nh++;
  }
}

// Collects the directive that starts at mask[start] (a '%'), stopping at one of the
// conversion characters or at the end of the mask. Returns the index of the conversion
// character (or of the terminating 0).
int CollectDirective(const XCHAR* mask, int start, DIRECTIVE& directive, bool (*isconversion)(XCHAR)) {
  Keep(directive, mask[start]);
  int j = start + 1;
  while (mask[j] && !isconversion(mask[j])) {
    Keep(directive, mask[j]);
    j++;
  }
  ParseDirective(directive, mask + start + 1, j - start - 1);
  directive.conversion = mask[j];
  if (mask[j]) Keep(directive, mask[j]);
  return j;
}

// Reads a %s width as sscanf("%d") would: an optional sign, then digits.
int ReadWidth(const XCHAR* text, int length) {
  int i = 0;
  bool negative = false;
  if (i < length && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i >= length || !XSTRING::Character_IsNumber(text[i])) return 0;
  int value = 0;
  for (; i < length && XSTRING::Character_IsNumber(text[i]); i++) value = AddDigit(value, text[i]);
  return negative ? -value : value;
}

bool OnlyOf(const XCHAR* text, int length, const char* set) {
  for (int i = 0; i < length; i++) {
    if (text[i] > 0x7F || !std::strchr(set, static_cast<char>(text[i]))) return false;
  }
  return true;
}

}  // namespace xstringdirective
