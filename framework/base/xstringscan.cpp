// XSTRING conversions to numbers and sscanf-like scanning with masks.
//
// Numbers are scanned as in the "C" locale, whatever the process locale (see xstringformat.cpp).
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "xstring.h"
#include "xstringdirective.h"

namespace {

using namespace xstringdirective;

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
