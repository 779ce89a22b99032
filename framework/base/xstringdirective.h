// Directives of the printf-like masks ("%-08.3lld"): what formatting and scanning both read from a mask.
#ifndef _XSTRINGDIRECTIVE_H_
#define _XSTRINGDIRECTIVE_H_

#include "xbase.h"

namespace xstringdirective {

// A directive ("%-08.3lld") collected from a mask. Only its first characters are kept as
// written (the %s width rule reads them); flags, width, precision and length are parsed whole.
struct DIRECTIVE {
  static const int KEEP = 15;
  XCHAR raw[KEEP + 1] = {0};
  int rawlength = 0;
  bool overflow = false;  // more than KEEP characters were collected
  bool minus = false, plus = false, space = false, hash = false, zero = false;
  int width = -1;
  int precision = -1;
  bool haslong = false;  // an 'l' anywhere takes a 64-bit integer
  int nh = 0;
  XCHAR conversion = 0;  // 0: the mask ended inside the directive
};

/// The conversion characters that end a format directive.
bool IsFormatConversion(XCHAR c);

bool IsIntegerConversion(XCHAR c);

/// Adds a decimal digit to a width or precision; saturates at INT_MAX.
int AddDigit(int value, XCHAR c);

// Reads flags, width, precision and length from the collected characters between '%' and the
// conversion character (`body`, `length` characters).
void ParseDirective(DIRECTIVE& directive, const XCHAR* body, int length);


// Collects the directive that starts at mask[start] (a '%'), stopping at one of the
// conversion characters or at the end of the mask. Returns the index of the conversion
// character (or of the terminating 0).
int CollectDirective(const XCHAR* mask, int start, DIRECTIVE& directive, bool (*isconversion)(XCHAR));

/// Reads a %s width as sscanf("%d") would: an optional sign, then digits.
int ReadWidth(const XCHAR* text, int length);

/// Whether every character of the text is an ASCII one of `set`.
bool OnlyOf(const XCHAR* text, int length, const char* set);

}  // namespace xstringdirective

#endif
