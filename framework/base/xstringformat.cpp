// XSTRING conversions: numbers and text, printf-like formatting and scanning, UTF-8, Base64.
//
// Numbers are formatted and scanned as in the "C" locale, whatever the process locale: the GUI's
// application object switches the C locale to the user's, and a decimal comma would corrupt INI
// and JSON files. Real numbers are formatted through std::to_chars (locale-free by definition)
// and scanned by sscanf in the process locale, with the text handed over in that locale's terms
// (each '.' becomes the locale's decimal point, and a width grows by the extra bytes of a point
// of several bytes), so they read as sscanf reads them in the "C" locale; integers go through
// snprintf / sscanf with a directive rebuilt here, so the C library sees only flags, widths and
// types that match the value actually passed.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <clocale>
#include <string>
#include <new>

#include "xstring.h"

namespace {

const char base64alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

void Keep(DIRECTIVE& directive, XCHAR c) {
  if (directive.rawlength < DIRECTIVE::KEEP) {
    directive.raw[directive.rawlength++] = c;
    directive.raw[directive.rawlength] = 0;
  } else {
    directive.overflow = true;
  }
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

// Growing piece buffer of a format run. When memory runs out it keeps what it has.
class PIECES {
 public:
  ~PIECES() { delete[] data; }
  void Add(const XCHAR* piece, XDWORD count) {
    if (!count || !Reserve(count)) return;
    std::memcpy(data + length, piece, count * sizeof(XCHAR));
    length += count;
  }
  void Add(XCHAR c) { Add(&c, 1); }
  void Add8(const char* piece, size_t count) {
    if (!count || !Reserve(count)) return;
    for (size_t i = 0; i < count; i++) data[length + i] = static_cast<XCHAR>(static_cast<unsigned char>(piece[i]));
    length += static_cast<XDWORD>(count);
  }
  void Add8(const char* piece) { Add8(piece, std::strlen(piece)); }
  void Repeat(const char* piece, int times) {
    for (int i = 0; i < times && !failed; i++) Add8(piece);
  }
  const XCHAR* Get() const { return data; }
  XDWORD GetLength() const { return length; }

 private:
  bool Reserve(size_t count) {
    if (failed) return false;
    if (length + count <= room) return true;
    size_t newroom = room ? room * 2 : 128;
    while (newroom < length + count) newroom *= 2;
    if (newroom > 0x7FFFFF00u) {
      failed = true;
      return false;
    }
    XCHAR* block = new (std::nothrow) XCHAR[newroom];
    if (!block) {
      failed = true;
      return false;
    }
    if (length) std::memcpy(block, data, length * sizeof(XCHAR));
    delete[] data;
    data = block;
    room = static_cast<XDWORD>(newroom);
    return true;
  }

  XCHAR* data = nullptr;
  XDWORD length = 0;
  XDWORD room = 0;
  bool failed = false;
};

// Output of one number conversion is at most this many characters (its terminator aside).
const int NUMBEROUTPUT = 1023;
// Widths and precisions beyond what fits the output are cut to it.
int Limit(int value) { return value > NUMBEROUTPUT ? NUMBEROUTPUT : value; }

// Formats an integer as the C library does for the directive; returns the length.
int FormatInteger(const DIRECTIVE& directive, long long value, char* out, size_t room) {
  char format[48];
  int n = 0;
  format[n++] = '%';
  if (directive.minus) format[n++] = '-';
  if (directive.plus) format[n++] = '+';
  if (directive.space) format[n++] = ' ';
  if (directive.hash) format[n++] = '#';
  if (directive.zero) format[n++] = '0';
  if (directive.width >= 0) n += std::snprintf(format + n, sizeof(format) - n, "%d", Limit(directive.width));
  if (directive.precision >= 0) n += std::snprintf(format + n, sizeof(format) - n, ".%d", Limit(directive.precision));
  if (directive.haslong) {
    format[n++] = 'l';
    format[n++] = 'l';
  } else if (directive.nh == 1) {
    format[n++] = 'h';
  } else if (directive.nh >= 2) {
    format[n++] = 'h';
    format[n++] = 'h';
  }
  format[n++] = static_cast<char>(directive.conversion);
  format[n] = 0;
  bool issigned = directive.conversion == u'd' || directive.conversion == u'i';
  int written;
  if (directive.haslong) {
    written = issigned ? std::snprintf(out, room, format, value)
                       : std::snprintf(out, room, format, static_cast<unsigned long long>(value));
  } else {
    written = issigned ? std::snprintf(out, room, format, static_cast<int>(value))
                       : std::snprintf(out, room, format, static_cast<unsigned int>(value));
  }
  if (written < 0) return 0;
  return written >= static_cast<int>(room) ? static_cast<int>(room) - 1 : written;
}

// Removes trailing zeros of the fraction (and a bare '.') from `body` [0, length), keeping an
// exponent part that follows; returns the new length.
int TrimFraction(char* body, int length) {
  char* dot = static_cast<char*>(std::memchr(body, '.', length));
  if (!dot) return length;
  char* exponent = static_cast<char*>(std::memchr(body, 'e', length));
  int end = exponent ? static_cast<int>(exponent - body) : length;
  int cut = end;
  while (cut > 0 && body[cut - 1] == '0') cut--;
  if (cut > 0 && body[cut - 1] == '.') cut--;
  int tail = length - end;
  std::memmove(body + cut, body + end, tail);
  return cut + tail;
}

// Formats a real number as printf does for %f, %g and %G, without the locale.
int FormatReal(const DIRECTIVE& directive, double value, char* out, size_t room) {
  char body[1400];
  int length = 0;
  bool negative = std::signbit(value);
  double magnitude = std::fabs(value);
  bool finite = std::isfinite(value);
  bool upper = directive.conversion == u'G';
  if (!finite) {
    const char* word = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    length = static_cast<int>(std::strlen(word));
    std::memcpy(body, word, length);
  } else if (directive.conversion == u'f') {
    int precision = directive.precision < 0 ? 6 : Limit(directive.precision);
    auto result = std::to_chars(body, body + sizeof(body) - 2, magnitude, std::chars_format::fixed, precision);
    length = static_cast<int>(result.ptr - body);
    if (precision == 0 && directive.hash) body[length++] = '.';
  } else {
    int p = directive.precision < 0 ? 6 : (directive.precision == 0 ? 1 : Limit(directive.precision));
    auto result = std::to_chars(body, body + sizeof(body) - 2, magnitude, std::chars_format::scientific, p - 1);
    length = static_cast<int>(result.ptr - body);
    // The decimal exponent of the value rounded to p digits decides between the two forms.
    const char* e = static_cast<const char*>(std::memchr(body, 'e', length));
    int x = 0;
    if (e) std::from_chars(e + (e[1] == '+' ? 2 : 1), body + length, x);
    if (p > x && x >= -4) {
      result = std::to_chars(body, body + sizeof(body) - 2, magnitude, std::chars_format::fixed, p - 1 - x);
      length = static_cast<int>(result.ptr - body);
    }
    if (!directive.hash) {
      length = TrimFraction(body, length);
    } else if (!std::memchr(body, '.', length)) {
      // '#' keeps the decimal point even without digits after it.
      char* at = static_cast<char*>(std::memchr(body, 'e', length));
      int pos = at ? static_cast<int>(at - body) : length;
      std::memmove(body + pos + 1, body + pos, length - pos);
      body[pos] = '.';
      length++;
    }
    if (upper) {
      for (int i = 0; i < length; i++) {
        if (body[i] == 'e') body[i] = 'E';
      }
    }
  }
  char sign = negative ? '-' : (directive.plus ? '+' : (directive.space ? ' ' : 0));
  int total = length + (sign ? 1 : 0);
  int width = directive.width < 0 ? 0 : Limit(directive.width);
  int pad = width > total ? width - total : 0;
  // Assemble into `out`, bounded by its room.
  int n = 0;
  int limit = static_cast<int>(room) - 1;
  auto put = [&](char c) {
    if (n < limit) out[n++] = c;
  };
  if (!directive.minus && !(directive.zero && finite)) {
    for (int i = 0; i < pad; i++) put(' ');
  }
  if (sign) put(sign);
  if (!directive.minus && directive.zero && finite) {
    for (int i = 0; i < pad; i++) put('0');
  }
  for (int i = 0; i < length; i++) put(body[i]);
  if (directive.minus) {
    for (int i = 0; i < pad; i++) put(' ');
  }
  out[n] = 0;
  return n;
}

// Where a format run takes its values: the caller's variable arguments, or one given value
// (the ConvertFrom* operations, which format a mask around a single number).
class VASOURCE {
 public:
  explicit VASOURCE(va_list* arg) : arg(arg) {}
  long long Integer(bool wide) { return wide ? va_arg(*arg, long long) : va_arg(*arg, int); }
  double Real() { return va_arg(*arg, double); }
  int Character() { return va_arg(*arg, int); }
  const XCHAR* Text() { return va_arg(*arg, const XCHAR*); }

 private:
  va_list* arg;
};

class VALUESOURCE {
 public:
  explicit VALUESOURCE(double value) : value(value) {}
  long long Integer(bool) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return LLONG_MAX;
    if (value <= -9.2e18) return LLONG_MIN;
    return static_cast<long long>(value);
  }
  double Real() { return value; }
  int Character() { return static_cast<int>(Integer(false)); }
  const XCHAR* Text() { return nullptr; }

 private:
  double value;
};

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

// The %s width of a format directive, or 0 when it has none (or anything else, such as a
// precision, which disables padding).
int FormatTextWidth(const DIRECTIVE& directive) {
  if (directive.overflow) return 0;
  XCHAR left[DIRECTIVE::KEEP + 1];
  int n = 0;
  for (int i = 0; i < directive.rawlength; i++) {
    XCHAR c = XSTRING::Character_ToUpper(directive.raw[i]);
    if (c != u'%' && c != u'S') left[n++] = c;
  }
  if (!n || !OnlyOf(left, n, "0123456789-+")) return 0;
  return ReadWidth(left, n);
}

// A padding wider than any line that is ever shown is taken as this wide.
const int MAXTEXTPAD = 1 << 20;

template <class SOURCE>
void FormatInto(PIECES& pieces, const XCHAR* mask, bool isweb, SOURCE& source) {
  bool intag = false;
  char number[NUMBEROUTPUT + 1];
  for (int r = 0; mask[r]; r++) {
    XCHAR c = mask[r];
    if (c == u'%') {
      DIRECTIVE directive;
      r = CollectDirective(mask, r, directive, IsFormatConversion);
      XCHAR conversion = directive.conversion;
      if (IsIntegerConversion(conversion)) {
        long long value = source.Integer(directive.haslong);
        pieces.Add8(number, FormatInteger(directive, value, number, sizeof(number)));
      } else if (conversion == u'f' || conversion == u'g' || conversion == u'G') {
        double value = source.Real();
        pieces.Add8(number, FormatReal(directive, value, number, sizeof(number)));
      } else if (conversion == u'c' || conversion == u'C') {
        XCHAR character = static_cast<XCHAR>(source.Character() & 0xFFFF);
        if (character) pieces.Add(character);
      } else if (conversion == u's' || conversion == u'S') {
        const XCHAR* text = source.Text();
        XDWORD length = XSTRING::GetSize(text);
        int width = FormatTextWidth(directive);
        int target = width < 0 ? -width : width;
        if (target > MAXTEXTPAD) target = MAXTEXTPAD;
        int pad = static_cast<XDWORD>(target) > length ? target - static_cast<int>(length) : 0;
        const char* blank = isweb ? "&nbsp" : " ";
        if (width > 0) pieces.Repeat(blank, pad);
        if (text) pieces.Add(text, length);
        if (width < 0) pieces.Repeat(blank, pad);
      } else if (conversion == u'%') {
        pieces.Add(u'%');
      } else if (conversion == 0) {
        return;  // the mask ended inside a directive
      }
      // 'e', 'E', 'n', 'p': no piece and no argument.
      continue;
    }
    if (c == u'<') {
      intag = true;
      pieces.Add(c);
    } else if (c == u'>') {
      intag = false;
      pieces.Add(c);
    } else if (isweb && !intag && c == 10) {
      pieces.Add8("<br />");
    } else if (isweb && !intag && c == u' ') {
      pieces.Add8("&nbsp");
    } else if (isweb && !intag && c > 128) {
      int n = std::snprintf(number, sizeof(number), "&#%d", static_cast<int>(c));
      pieces.Add8(number, static_cast<size_t>(n));
    } else {
      pieces.Add(c);
    }
  }
}

// Replaces a string's text with what a format run produced.
bool SetPieces(XSTRING& string, const PIECES& pieces) {
  if (!pieces.GetLength()) {
    string.Empty();
    return true;
  }
  return string.Set(pieces.Get(), pieces.GetLength());
}

// ---------------------------------------------------------------------------------------------
// Scanning

bool IsScanSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsNumberCharacter(XCHAR c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'+' ||
         c == u'-' || c == u'.';
}

// Copies to 8 bits the part of text[from, end) that a number conversion can read: leading
// blanks are skipped, then the characters that may belong to a number, however many (a copy
// cut short would scan as another number). Characters above 0x7F end the copy, so no letter
// outside ASCII is ever misread as a digit.
void NarrowNumber(const XCHAR* text, XDWORD from, XDWORD end, std::string& out) {
  while (from < end && text[from] <= 0x7F && IsScanSpace(text[from])) from++;
  XDWORD last = from;
  while (last < end && IsNumberCharacter(text[last])) last++;
  out.resize(last - from);
  for (XDWORD c = from; c < last; c++) out[c - from] = static_cast<char>(text[c]);
}

// The result of scanning one number.
struct NUMBER {
  bool isreal = false;
  long long integer = 0;
  double real = 0;
  long long AsInteger() const {
    if (!isreal) return integer;
    if (std::isnan(real)) return 0;
    if (real >= 9.2e18) return LLONG_MAX;
    if (real <= -9.2e18) return LLONG_MIN;
    return static_cast<long long>(real);
  }
  double AsReal() const { return isreal ? real : static_cast<double>(integer); }
};

// Reads a real number from the 8-bit text (a number's characters, no leading blanks) as
// sscanf reads it with %f (single precision) or %lf in the "C" locale: signs, exponents,
// hexadecimal reals, infinities and NaN, overflow to an infinity; text that does not match
// gives 0. The C library reads reals in the process locale, which the GUI takes from the
// user's (a decimal comma, say), so the text is handed to it in that locale's terms: its '.'
// becomes the locale's decimal point, and the locale's own point, which the "C" locale does
// not read, ends the text. The C library counts a width in bytes, so a point of several
// bytes within the width widens it by its extra bytes: the width still counts the text's own
// characters.
double ScanReal(const char* text, int width, bool single) {
  std::string local;
  const char* point = std::localeconv()->decimal_point;
  if (point && point[0] && std::strcmp(point, ".") != 0) {
    const long long extra = static_cast<long long>(std::strlen(point)) - 1;
    long long widened = width;
    int counted = 0;
    for (const char* c = text; *c && *c != point[0]; ++c, ++counted) {
      if (*c == '.') {
        local += point;
        if (counted < width) widened += extra;
      } else {
        local += *c;
      }
    }
    text = local.c_str();
    width = widened > INT_MAX ? INT_MAX : static_cast<int>(widened);
  }
  char format[16];
  if (width > 0) std::snprintf(format, sizeof(format), "%%%d%sf", width, single ? "" : "l");
  else std::snprintf(format, sizeof(format), "%%%sf", single ? "" : "l");
  double result = 0;
  if (single) {
    float value = 0;
    if (std::sscanf(text, format, &value) == 1) result = value;
  } else {
    double value = 0;
    if (std::sscanf(text, format, &value) == 1) result = value;
  }
  return result;
}

// Reads one number at text[from, end) for the directive (integer or real conversion); a real
// with single precision when `single` is set.
NUMBER ScanNumber(const DIRECTIVE& directive, const XCHAR* text, XDWORD from, XDWORD end, bool single) {
  NUMBER number;
  std::string narrow;
  NarrowNumber(text, from, end, narrow);
  if (narrow.empty()) return number;
  if (IsIntegerConversion(directive.conversion)) {
    char format[24];
    // The width as written: the text is no longer bounded by a buffer.
    int width = directive.width > 0 ? directive.width : 0;
    if (width) std::snprintf(format, sizeof(format), "%%%dll%c", width, static_cast<char>(directive.conversion));
    else std::snprintf(format, sizeof(format), "%%ll%c", static_cast<char>(directive.conversion));
    bool issigned = directive.conversion == u'd' || directive.conversion == u'i';
    if (issigned) {
      long long value = 0;
      if (std::sscanf(narrow.c_str(), format, &value) == 1) number.integer = value;
    } else {
      unsigned long long value = 0;
      if (std::sscanf(narrow.c_str(), format, &value) == 1) number.integer = static_cast<long long>(value);
    }
  } else {
    number.isreal = true;
    number.real = ScanReal(narrow.c_str(), directive.width, single);
  }
  return number;
}

bool IsScanConversion(XCHAR c) { return IsFormatConversion(c) || c == u'['; }

bool IsRealConversion(XCHAR c) {
  return c == u'f' || c == u'g' || c == u'G' || c == u'e' || c == u'E' || c == u'a' || c == u'A' || c == u'F';
}

// Stores a number into a number variable of any width; other targets take nothing.
void StoreNumber(const XSTRING_UNFORMATTARGET* target, const NUMBER& number) {
  if (!target || !target->address) return;
  switch (target->kind) {
    case XSTRING_UNFORMATTARGET::KIND_INT:
    case XSTRING_UNFORMATTARGET::KIND_UINT: {
      long long value = number.AsInteger();
      switch (target->bytes) {
        case 1: *static_cast<XBYTE*>(target->address) = static_cast<XBYTE>(value); break;
        case 2: *static_cast<XWORD*>(target->address) = static_cast<XWORD>(value); break;
        case 4: *static_cast<XDWORD*>(target->address) = static_cast<XDWORD>(value); break;
        case 8: *static_cast<XQWORD*>(target->address) = static_cast<XQWORD>(value); break;
        default: break;
      }
      break;
    }
    case XSTRING_UNFORMATTARGET::KIND_FLOAT:
      *static_cast<float*>(target->address) = static_cast<float>(number.AsReal());
      break;
    case XSTRING_UNFORMATTARGET::KIND_DOUBLE:
      *static_cast<double*>(target->address) = number.AsReal();
      break;
    default:
      break;
  }
}

// Stores `count` characters as a text; false when the target has no room for them.
bool StoreText(const XSTRING_UNFORMATTARGET* target, const XCHAR* text, XDWORD count) {
  if (!target || !target->address) return true;
  switch (target->kind) {
    case XSTRING_UNFORMATTARGET::KIND_TEXT:
    case XSTRING_UNFORMATTARGET::KIND_CHARACTER: {
      XCHAR* buffer = static_cast<XCHAR*>(target->address);
      if (target->capacity == 0) return count == 0;
      if (count >= target->capacity) {
        buffer[0] = 0;
        return false;
      }
      if (count) std::memcpy(buffer, text, count * sizeof(XCHAR));
      buffer[count] = 0;
      return true;
    }
    case XSTRING_UNFORMATTARGET::KIND_XSTRING: {
      XSTRING* string = static_cast<XSTRING*>(target->address);
      if (count == 0) {
        string->Empty();
        return true;
      }
      return string->Set(text, count);
    }
    default:
      return true;
  }
}

// One conversion of a whole mask in the manner of sscanf, for the ConvertTo* operations:
// blanks in the mask match any blanks, other characters must match, and the first number
// conversion gives the result. The text is text[from, end).
NUMBER ScanWithMask(const XCHAR* mask, const XCHAR* text, XDWORD from, XDWORD end, bool single = false) {
  NUMBER none;
  XDWORD q = from;
  for (int r = 0; mask[r]; r++) {
    XCHAR c = mask[r];
    if (c == u'%') {
      if (mask[r + 1] == u'%') {
        while (q < end && text[q] <= 0x7F && IsScanSpace(text[q])) q++;
        if (q >= end || text[q] != u'%') return none;
        q++;
        r++;
        continue;
      }
      DIRECTIVE directive;
      int j = r + 1;
      while (mask[j] && !IsIntegerConversion(mask[j]) && !IsRealConversion(mask[j])) j++;
      if (!mask[j]) return none;
      ParseDirective(directive, mask + r + 1, j - r - 1);
      directive.conversion = mask[j];
      NUMBER number = ScanNumber(directive, text, q, end, single);
      if (IsRealConversion(directive.conversion)) number.isreal = true;
      return number;
    }
    if (c <= 0x7F && IsScanSpace(c)) {
      while (q < end && text[q] <= 0x7F && IsScanSpace(text[q])) q++;
      continue;
    }
    if (q >= end || text[q] != c) return none;
    q++;
  }
  return none;
}

// One element of a scan set: a single character or a range.
bool InScanSet(const XCHAR* set, XDWORD setsize, XCHAR c) {
  XDWORD i = 0;
  bool negate = false;
  if (i < setsize && set[i] == u'^') {
    negate = true;
    i++;
  }
  bool found = false;
  for (; i < setsize; i++) {
    // "a-z" is a range; a '-' first or last stands for itself.
    if (i + 2 < setsize && set[i + 1] == u'-') {
      if (c >= set[i] && c <= set[i + 2]) found = true;
      i += 2;
      continue;
    }
    if (set[i] == c) found = true;
  }
  return negate ? !found : found;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Numbers to text

bool XSTRING::ConvertFromInt(int value, const XCHAR* mask) {
  PIECES pieces;
  VALUESOURCE source(value);
  FormatInto(pieces, mask ? mask : u"%d", false, source);
  return SetPieces(*this, pieces);
}

bool XSTRING::ConvertFromFloat(float value, const XCHAR* mask) {
  PIECES pieces;
  VALUESOURCE source(static_cast<double>(value));
  FormatInto(pieces, mask ? mask : u"%f", false, source);
  return SetPieces(*this, pieces);
}

bool XSTRING::ConvertFromDouble(double value, const XCHAR* mask) {
  PIECES pieces;
  VALUESOURCE source(value);
  FormatInto(pieces, mask ? mask : u"%g", false, source);
  return SetPieces(*this, pieces);
}

// ---------------------------------------------------------------------------------------------
// Text to numbers

namespace {

const XCHAR integerset[] = u"0123456789-+";
const XCHAR realset[] = u"0123456789-+.eE";

}  // namespace

int XSTRING::ConvertToInt(int index, const XCHAR* mask, bool check) const {
  if (IsEmpty() || index < 0 || static_cast<XDWORD>(index) >= size) return 0;
  if (check && !AreValidCharacters(integerset)) return 0;
  return static_cast<int>(ScanWithMask(mask ? mask : u"%d", text, index, size).AsInteger());
}

XDWORD XSTRING::ConvertToDWord(int index, const XCHAR* mask, bool check) const {
  if (IsEmpty() || index < 0 || static_cast<XDWORD>(index) >= size) return 0;
  if (check && !AreValidCharacters(integerset)) return 0;
  return static_cast<XDWORD>(ScanWithMask(mask ? mask : u"%d", text, index, size).AsInteger());
}

long long XSTRING::ConvertToQWord(int index, const XCHAR* mask, bool check) const {
  if (IsEmpty() || index < 0 || static_cast<XDWORD>(index) >= size) return 0;
  if (check && !AreValidCharacters(integerset)) return 0;
  return ScanWithMask(mask ? mask : u"%lld", text, index, size).AsInteger();
}

float XSTRING::ConvertToFloat(int index, const XCHAR* mask, bool check) const {
  if (IsEmpty() || index < 0 || static_cast<XDWORD>(index) >= size) return 0;
  if (check && !AreValidCharacters(realset)) return 0;
  return static_cast<float>(ScanWithMask(mask ? mask : u"%f", text, index, size, true).AsReal());
}

double XSTRING::ConvertToDouble(int index, const XCHAR* mask, bool check) const {
  if (IsEmpty() || index < 0 || static_cast<XDWORD>(index) >= size) return 0;
  if (check && !AreValidCharacters(realset)) return 0;
  return ScanWithMask(mask ? mask : u"%lf", text, index, size).AsReal();
}

bool XSTRING::ConvertToBoolean() const {
  if (Compare(u"yes", true) == 0 || Compare(u"true", true) == 0) return true;
  if (Compare(u"no", true) == 0 || Compare(u"false", true) == 0 || Compare(u"0", true) == 0) return false;
  return true;
}

bool XSTRING::ConvertHexFormatChars() {
  if (IsEmpty()) return false;
  PIECES pieces;
  XDWORD n = size;
  for (XDWORD i = 0; i < n; i++) {
    if (text[i] == u'\\' && i + 1 < n && text[i + 1] == u'x') {
      // The two hex digits, or what is left of them at the end of the text.
      XDWORD digits = n - (i + 2) < 2 ? n - (i + 2) : 2;
      XSTRING hex;
      hex.Set(text + i + 2, digits);
      int value = 0;
      hex.UnFormat(u"%02X", &value);
      XCHAR character = static_cast<XCHAR>(value & 0xFF);
      if (character) pieces.Add(character);
      i += 1 + digits;
      continue;
    }
    pieces.Add(text[i]);
  }
  if (!pieces.GetLength() || pieces.Get()[0] == 0) return false;
  return Set(pieces.Get(), pieces.GetLength());
}

// ---------------------------------------------------------------------------------------------
// UTF-8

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

// ---------------------------------------------------------------------------------------------
// Base64

bool XSTRING::ConvertToBase64(XSTRING& result) const {
  if (&result == this) {
    XSTRING source(*this);
    return source.ConvertToBase64(result);
  }
  XDWORD n = GetSize();
  result.Empty();
  if (n == 0) return true;
  XDWORD outsize = ((n + 2) / 3) * 4;
  if (n > 0x5FFFFF00u || !result.ReAllocBuffer(outsize)) return false;
  XDWORD o = 0;
  for (XDWORD i = 0; i < n; i += 3) {
    XDWORD b0 = text[i] & 0xFF;
    XDWORD b1 = i + 1 < n ? (text[i + 1] & 0xFF) : 0;
    XDWORD b2 = i + 2 < n ? (text[i + 2] & 0xFF) : 0;
    XDWORD group = (b0 << 16) | (b1 << 8) | b2;
    result.text[o++] = static_cast<XCHAR>(base64alphabet[(group >> 18) & 0x3F]);
    result.text[o++] = static_cast<XCHAR>(base64alphabet[(group >> 12) & 0x3F]);
    result.text[o++] = static_cast<XCHAR>(base64alphabet[(group >> 6) & 0x3F]);
    result.text[o++] = static_cast<XCHAR>(base64alphabet[group & 0x3F]);
  }
  if (n % 3 == 1) {
    result.text[outsize - 2] = u'=';
    result.text[outsize - 1] = u'=';
  } else if (n % 3 == 2) {
    result.text[outsize - 1] = u'=';
  }
  return true;
}

XCHAR XSTRING::GetBase64Character(int index) {
  if (index < 0 || index > 63) return 0;
  return static_cast<XCHAR>(base64alphabet[index]);
}

// ---------------------------------------------------------------------------------------------
// Formatting

bool XSTRING::FormatArg(const XCHAR* mask, va_list* arg, bool isweb) {
  if (!mask) {
    FreeBuffer();
    return false;
  }
  // The pieces are gathered apart and the text replaced at the end, so that the mask or a %s
  // argument may be this string's own text.
  PIECES pieces;
  VASOURCE source(arg);
  FormatInto(pieces, mask, isweb, source);
  SetPieces(*this, pieces);
  return true;
}

void XSTRING::Format(const XCHAR* mask, ...) {
  va_list arg;
  va_start(arg, mask);
  FormatArg(mask, &arg, false);
  va_end(arg);
}

void XSTRING::AddFormat(const XCHAR* mask, ...) {
  XSTRING piece;
  va_list arg;
  va_start(arg, mask);
  piece.FormatArg(mask, &arg, false);
  va_end(arg);
  Add(piece.Get());
}

// ---------------------------------------------------------------------------------------------
// Scanning

bool XSTRING::UnFormatTargets(const XCHAR* mask, const XSTRING_UNFORMATTARGET* targets, int ntargets) {
  if (IsEmpty() || !mask || !mask[0]) return false;
  // The text ends at its first zero character.
  XDWORD end = 0;
  while (end < size && text[end]) end++;
  int next = 0;
  auto take = [&]() -> const XSTRING_UNFORMATTARGET* {
    return next < ntargets ? &targets[next++] : nullptr;
  };
  bool result = true;
  XDWORD q = 0;
  int r = 0;
  while (mask[r]) {
    if (mask[r] != u'%') {
      r++;
      if (q < end) q++;
      continue;
    }
    DIRECTIVE directive;
    int j = CollectDirective(mask, r, directive, IsScanConversion);
    XCHAR conversion = directive.conversion;
    if (conversion == 0) break;
    const XSTRING_UNFORMATTARGET* target = nullptr;
    if (IsIntegerConversion(conversion) || conversion == u'f' || conversion == u'g' || conversion == u'G') {
      target = take();
      unformatint = IsIntegerConversion(conversion) && target ? target->address : unformatint;
      unformatreal = !IsIntegerConversion(conversion) && target ? target->address : unformatreal;
      // %f reads with single precision, as into a float.
      NUMBER number = ScanNumber(directive, text, q, end, conversion == u'f');
      StoreNumber(target, number);
    } else if (conversion == u'c' || conversion == u'C') {
      target = take();
      unformattext = target ? target->address : nullptr;
      XCHAR character = q < end ? text[q] : 0;
      if (target && target->address) {
        if (target->kind == XSTRING_UNFORMATTARGET::KIND_CHARACTER) {
          *static_cast<XCHAR*>(target->address) = character;
        } else if (target->kind == XSTRING_UNFORMATTARGET::KIND_INT || target->kind == XSTRING_UNFORMATTARGET::KIND_UINT) {
          NUMBER number;
          number.integer = character;
          StoreNumber(target, number);
        } else {
          StoreText(target, &character, character ? 1 : 0);
        }
      }
      if (q < end) q++;
    } else if (conversion == u's' || conversion == u'S') {
      target = take();
      unformattext = target ? target->address : nullptr;
      XCHAR stop = mask[j + 1];
      XDWORD k = q;
      while (k < end && text[k] != stop) k++;
      XDWORD length = k - q;
      if (directive.rawlength > 2 && !directive.overflow) {
        int w = 0;
        if (OnlyOf(directive.raw + 1, directive.rawlength - 2, "0123456789-+")) w = ReadWidth(directive.raw + 1, directive.rawlength - 2);
        XDWORD limit = static_cast<XDWORD>(w < 0 ? -static_cast<long long>(w) : w);
        if (limit && length > limit) length = limit;
      }
      if (!StoreText(target, text + q, length)) {
        result = false;
        break;
      }
      q += length;
    } else if (conversion == u'[') {
      // The set runs up to the closing ']'; a ']' right after '[' or "[^" belongs to it.
      int setstart = j + 1;
      int k = setstart;
      if (mask[k] == u'^') k++;
      if (mask[k] == u']') k++;
      while (mask[k] && mask[k] != u']') k++;
      if (!mask[k]) break;  // the mask ended inside the set: the conversion never runs
      XDWORD setsize = static_cast<XDWORD>(k - setstart);
      target = take();
      unformattext = target ? target->address : nullptr;
      bool fits = true;
      XDWORD width = directive.width > 0 ? static_cast<XDWORD>(directive.width) : 0;
      UnFormatSetBrackets(mask + setstart, setsize, width, q, target, fits);
      if (!fits) {
        result = false;
        break;
      }
      j = k;
      if (mask[j + 1] == u's' || mask[j + 1] == u'S') j++;
    }
    // '%', 'e', 'E', 'n', 'p': nothing is stored and the text stays.
    r = j + 1;
    if (mask[r] != u'%') {
      while (q < end && text[q] != mask[r]) q++;
    }
  }
  unformatint = nullptr;
  unformatreal = nullptr;
  unformattext = nullptr;
  return result;
}

bool XSTRING::UnFormatSetBrackets(const XCHAR* set, XDWORD setsize, XDWORD width, XDWORD& q,
                                  const XSTRING_UNFORMATTARGET* target, bool& fits) {
  // Matched on the 16-bit characters themselves, so a character outside 8 bits neither
  // matches by its low byte nor comes back altered.
  XDWORD end = q;
  XDWORD n = GetSize();
  while (end < n && text[end] && (!width || end - q < width) && InScanSet(set, setsize, text[end])) end++;
  fits = StoreText(target, text + q, end - q);
  if (!fits) return false;
  q = end;
  return true;
}
