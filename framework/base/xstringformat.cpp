// XSTRING conversions from numbers and printf-like formatting.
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
#include <new>

#include "xstring.h"
#include "xstringdirective.h"

namespace {

using namespace xstringdirective;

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
