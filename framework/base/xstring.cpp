// XSTRING storage, assignment, appending, character tests, trimming, comparison, search, extraction.
#include "xstring.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "xbuffer.h"

namespace {

// Handed out by Get for a string without storage; one writable character, always 0.
XCHAR emptytext[1] = {0};

// Characters a storage of `size` characters holds before its terminator: whole blocks of 64.
XDWORD CapacityFor(XDWORD size) { return (size / 64 + 1) * 64; }

// Storage of `count` zero characters, freed with FreeBlock. A large block comes from calloc,
// which leaves the zeroing of fresh pages to the system, so it costs no pass over memory
// before it is written; a small one from malloc, whose per-thread cache calloc passes by.
XCHAR* NewZeroed(XDWORD count) {
  const size_t bytes = static_cast<size_t>(count) * sizeof(XCHAR);
  if (bytes >= 128 * 1024) return static_cast<XCHAR*>(std::calloc(count, sizeof(XCHAR)));
  XCHAR* block = static_cast<XCHAR*>(std::malloc(bytes));
  if (block) std::memset(block, 0, bytes);
  return block;
}

void FreeBlock(XCHAR* block) { std::free(block); }

}  // namespace

XSTRING::XSTRING() { Clean(); }

XSTRING::XSTRING(XDWORD size) {
  Clean();
  ReAllocBuffer(size);
}

XSTRING::XSTRING(const char* text) {
  Clean();
  Set(text);
}

XSTRING::XSTRING(const XCHAR* text) {
  Clean();
  Set(text);
}

XSTRING::XSTRING(const XSTRING& string) {
  Clean();
  Set(string);
}

XSTRING::~XSTRING() {
  FreeBuffer();
  Clean();
}

void XSTRING::Clean() {
  text = nullptr;
  size = 0;
  capacity = 0;
  zerofree.store(false, std::memory_order_relaxed);
  unformatint = nullptr;
  unformatreal = nullptr;
  unformattext = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Storage

bool XSTRING::ReAllocBuffer(XDWORD newsize) {
  if (newsize == 0) {
    FreeBuffer();
    return true;
  }
  // A size that would wrap the block computation cannot be held.
  if (newsize > 0x7FFFFF00u) return false;
  XDWORD newcapacity = CapacityFor(newsize);
  if (!text) {
    XCHAR* block = NewZeroed(newcapacity + 1);
    if (!block) return false;
    text = block;
    capacity = newcapacity;
  } else if (newsize >= capacity) {
    XCHAR* block = NewZeroed(newcapacity + 1);
    if (!block) return false;
    XDWORD keep = newsize < size ? newsize : size;
    std::memcpy(block, text, keep * sizeof(XCHAR));
    FreeBlock(text);
    text = block;
    capacity = newcapacity;
  } else {
    std::memset(text + newsize, 0, (capacity + 1 - newsize) * sizeof(XCHAR));
  }
  size = newsize;
  zerofree.store(false, std::memory_order_relaxed);
  return true;
}

bool XSTRING::FreeBuffer() {
  if (!text) return false;
  FreeBlock(text);
  text = nullptr;
  size = 0;
  capacity = 0;
  zerofree.store(false, std::memory_order_relaxed);
  return true;
}

XCHAR* XSTRING::Get() const {
  // A caller may write through the pointer, zeros included: the next Add scans again.
  if (zerofree.load(std::memory_order_relaxed)) zerofree.store(false, std::memory_order_relaxed);
  if (!text) {
    // Only a caller's stray write can make it non-zero; reading first keeps threads off it.
    if (emptytext[0]) emptytext[0] = 0;
    return emptytext;
  }
  return text;
}

const XCHAR* XSTRING::Characters() const {
  static const XCHAR none[1] = {0};
  return text ? text : none;
}

XDWORD XSTRING::GetSize() const { return text ? size : 0; }

XDWORD XSTRING::GetSize(const XCHAR* string) {
  if (!string) return 0;
  XDWORD n = 0;
  while (string[n]) n++;
  return n;
}

bool XSTRING::AdjustSize(XDWORD newsize, bool addtostart, const XCHAR* fill, bool fillistext) {
  XDWORD oldsize = GetSize();
  if (newsize == oldsize) return false;
  if (newsize < oldsize) {
    DeleteCharacters(newsize, oldsize - newsize);
    return true;
  }
  XDWORD d = newsize - oldsize;
  XDWORD filllength = fill ? GetSize(fill) : 0;
  if (filllength) {
    XDWORD unit = fillistext ? filllength : 1;
    // A fill text of several characters multiplies the growth: a result that a string
    // cannot hold fails before anything is allocated.
    const XQWORD padsize = static_cast<XQWORD>(d) * unit;
    if (padsize + oldsize > 0xFFFFFFFFull) return false;
    const XDWORD padlength = static_cast<XDWORD>(padsize);
    XSTRING pad;
    if (!pad.ReAllocBuffer(padlength)) return false;
    for (XDWORD i = 0; i < d; i++) std::memcpy(pad.text + static_cast<size_t>(i) * unit, fill, unit * sizeof(XCHAR));
    if (addtostart) {
      if (!pad.ReAllocBuffer(padlength + oldsize)) return false;
      if (oldsize) std::memcpy(pad.text + padlength, text, oldsize * sizeof(XCHAR));
      return Set(pad);
    }
    XDWORD at = oldsize;
    if (!ReAllocBuffer(oldsize + padlength)) return false;
    std::memcpy(text + at, pad.text, static_cast<size_t>(padlength) * sizeof(XCHAR));
    return true;
  }
  // Growing at the start without a fill is asked for by nobody: the text is left as it is.
  if (addtostart) return false;
  return ReAllocBuffer(newsize);
}

bool XSTRING::AdjustSize() {
  XDWORD n = GetSize();
  XDWORD i = 0;
  while (i < n && text[i]) i++;
  if (i == 0) {
    FreeBuffer();
    return true;
  }
  AdjustSize(i);
  return true;
}

bool XSTRING::CreateOEM(char*& out) const {
  XDWORD n = GetSize();
  char* block = new (std::nothrow) char[n + 1];
  if (!block) {
    out = nullptr;
    return false;
  }
  for (XDWORD i = 0; i < n; i++) block[i] = static_cast<char>(text[i] & 0xFF);
  block[n] = 0;
  out = block;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Set

bool XSTRING::Set(const char* string) {
  if (!string) {
    FreeBuffer();
    return false;
  }
  XDWORD n = static_cast<XDWORD>(std::strlen(string));
  if (n == 0) {
    FreeBuffer();
    return true;
  }
  // Empty first, as the string's own storage is never the source of an 8-bit text.
  FreeBuffer();
  if (!ReAllocBuffer(n)) return false;
  for (XDWORD i = 0; i < n; i++) {
    text[i] = static_cast<XCHAR>(static_cast<XWORD>(static_cast<short>(static_cast<signed char>(string[i]))));
  }
  return true;
}

bool XSTRING::Set(const XCHAR* string) {
  if (!string) {
    FreeBuffer();
    return false;
  }
  return Set(string, GetSize(string));
}

bool XSTRING::Set(const XCHAR* string, XDWORD n) {
  if (!string) {
    FreeBuffer();
    return false;
  }
  if (n == 0) {
    FreeBuffer();
    return true;
  }
  // The source may lie in this string's own storage: move it inside the storage, which already
  // holds it, instead of freeing it first.
  if (text && string >= text && string <= text + capacity) {
    XDWORD available = static_cast<XDWORD>(text + capacity + 1 - string);
    if (n > available) n = available;
    std::memmove(text, string, n * sizeof(XCHAR));
    return ReAllocBuffer(n);
  }
  FreeBuffer();
  if (!ReAllocBuffer(n)) return false;
  std::memcpy(text, string, n * sizeof(XCHAR));
  return true;
}

bool XSTRING::Set(const XSTRING& string) {
  if (&string == this) return true;
  if (!string.text || string.size == 0) {
    FreeBuffer();
    return true;
  }
  return Set(string.text, string.size);
}

bool XSTRING::Set(XCHAR character) {
  if (character == 0) {
    FreeBuffer();
    return true;
  }
  XCHAR one[2] = {character, 0};
  return Set(one, 1);
}

bool XSTRING::Set(const XBYTE* bytes, XDWORD n) {
  FreeBuffer();
  if (!bytes) return false;
  if (n == 0) return true;
  if (!ReAllocBuffer(n)) return false;
  for (XDWORD i = 0; i < n; i++) text[i] = static_cast<XCHAR>(bytes[i]);
  return true;
}

bool XSTRING::Set(const XBUFFER& buffer) {
  return Set(const_cast<XBUFFER&>(buffer).Get(), const_cast<XBUFFER&>(buffer).GetSize());
}

// ---------------------------------------------------------------------------------------------
// Add

bool XSTRING::AddCharacters(const XCHAR* source, XDWORD m) {
  XDWORD s = GetSize();
  if (m > 0x7FFFFF00u - s) return false;
  // The append point is the first zero character; a text known to hold none is not scanned.
  XDWORD p = s;
  if (text && !zerofree.load(std::memory_order_relaxed)) {
    p = 0;
    while (p < s && text[p]) p++;
  }
  XDWORD n = s + m;
  XCHAR* old = nullptr;
  if (!text || n >= capacity) {
    // A growing text reserves half its size again, still in whole blocks of 64 with a zero
    // tail, so that many Adds copy it a bounded number of times.
    XDWORD ahead = n / 2;
    if (ahead > 0x7FFFFF00u - n) ahead = 0x7FFFFF00u - n;
    XDWORD newcapacity = CapacityFor(n + ahead);
    XCHAR* block = NewZeroed(newcapacity + 1);
    if (!block) return false;
    if (text) std::memcpy(block, text, s * sizeof(XCHAR));
    // The old storage is freed only after the copy below: the source may lie in it.
    old = text;
    text = block;
    capacity = newcapacity;
  }
  // The characters from s to the capacity are already 0: only the m new ones are written.
  std::memmove(text + p, source, m * sizeof(XCHAR));
  FreeBlock(old);
  size = n;
  bool zeros = p < s;
  for (XDWORD i = 0; i < m && !zeros; i++) zeros = text[p + i] == 0;
  zerofree.store(!zeros, std::memory_order_relaxed);
  return true;
}

bool XSTRING::Add(const char* string) {
  if (!string || !string[0]) return false;
  XSTRING widened(string);
  if (widened.IsEmpty()) return false;
  return AddCharacters(widened.text, widened.size);
}

bool XSTRING::Add(const XCHAR* string) {
  if (!string || !string[0]) return false;
  return AddCharacters(string, GetSize(string));
}

bool XSTRING::Add(const XSTRING& string) {
  if (string.IsEmpty()) return false;
  return AddCharacters(string.text, string.size);
}

bool XSTRING::Add(XCHAR character) {
  if (character == 0) return false;
  XCHAR one[2] = {character, 0};
  return AddCharacters(one, 1);
}

XSTRING& XSTRING::operator=(const char* string) {
  Set(string);
  return *this;
}

XSTRING& XSTRING::operator=(const XCHAR* string) {
  Set(string);
  return *this;
}

XSTRING& XSTRING::operator=(const XSTRING& string) {
  Set(string);
  return *this;
}

XSTRING& XSTRING::operator=(const XBUFFER& buffer) {
  Set(buffer);
  return *this;
}

XSTRING& XSTRING::operator+=(const XCHAR* string) {
  Add(string);
  return *this;
}

XSTRING& XSTRING::operator+=(const XSTRING& string) {
  Add(string);
  return *this;
}

XSTRING& XSTRING::operator+=(XCHAR character) {
  Add(character);
  return *this;
}

// ---------------------------------------------------------------------------------------------
// Characters and emptiness

XCHAR XSTRING::GetCharacter(int index) const {
  if (IsEmpty()) return 0;
  if (index < 0) return text[0];
  if (static_cast<XDWORD>(index) >= size) return text[size - 1];
  return text[index];
}

XCHAR XSTRING::GetLastCharacter() const {
  if (IsEmpty()) return 0;
  XDWORD i = 0;
  while (i < size && text[i]) i++;
  return text[i - 1];
}

XDWORD XSTRING::GetNCharacters(XCHAR character) const {
  XDWORD n = 0;
  for (XDWORD i = 0; i < GetSize(); i++) {
    if (text[i] == character) n++;
  }
  return n;
}

bool XSTRING::Empty() {
  if (IsEmpty()) return false;
  FreeBuffer();
  return true;
}

bool XSTRING::IsEmpty() const { return !text || size == 0 || text[0] == 0; }

bool XSTRING::HaveCharacters() const {
  if (IsEmpty()) return false;
  for (XDWORD i = 0; i < size && text[i]; i++) {
    if (!Character_IsBlank(text[i])) return true;
  }
  return false;
}

bool XSTRING::HaveOnlyNumbers() const {
  if (IsEmpty()) return false;
  for (XDWORD i = 0; i < size && text[i]; i++) {
    if (!Character_IsNumber(text[i])) return false;
  }
  return true;
}

bool XSTRING::AreValidCharacters(const XCHAR* set) const {
  if (!set) return false;
  for (XDWORD i = 0; i < GetSize(); i++) {
    bool found = false;
    for (const XCHAR* c = set; *c; c++) {
      if (*c == text[i]) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

bool XSTRING::Character_IsAlpha(XCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool XSTRING::Character_IsNumber(XCHAR c) { return c >= u'0' && c <= u'9'; }

bool XSTRING::Character_IsBlank(XCHAR c) { return c == 0 || c == 9 || c == 10 || c == 13 || c == 32; }

XCHAR XSTRING::Character_ToUpper(XCHAR c) {
  if (c >= u'a' && c <= u'z') return static_cast<XCHAR>(c - 32);
  return c;
}

bool XSTRING::ToUpperCase() {
  if (IsEmpty()) return false;
  for (XDWORD i = 0; i < size; i++) {
    if (Character_IsAlpha(text[i])) text[i] = Character_ToUpper(text[i]);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Deletion and trimming

bool XSTRING::DeleteCharacters(XDWORD index, XDWORD count) {
  if (count == 0) return true;
  if (IsEmpty() || index >= size) return false;
  if (count > size - index) count = size - index;
  // Move the rest left, up to and including the terminator after index + count.
  XDWORD from = index + count;
  XDWORD end = from;
  while (end < size && text[end]) end++;
  std::memmove(text + index, text + from, (end - from + 1) * sizeof(XCHAR));
  return ReAllocBuffer(size - count);
}

bool XSTRING::DeleteCharacter(XCHAR character, int where) {
  if (IsEmpty()) return false;
  switch (where) {
    case XSTRINGCONTEXT_ATFIRST: {
      XDWORD n = 0;
      while (n < size && text[n] == character) n++;
      DeleteCharacters(0, n);
      break;
    }
    case XSTRINGCONTEXT_ATEND: {
      XDWORD keep = size;
      while (keep > 0 && text[keep - 1] == character) keep--;
      ReAllocBuffer(keep);
      break;
    }
    case XSTRINGCONTEXT_ALLSTRING: {
      XDWORD kept = 0;
      for (XDWORD i = 0; i < size && text[i]; i++) {
        if (text[i] != character) text[kept++] = text[i];
      }
      ReAllocBuffer(kept);
      break;
    }
    default:
      break;
  }
  return true;
}

bool XSTRING::DeleteNoCharacters(int where) {
  static const XCHAR blanks[] = {9, 10, 13, 32};
  bool result = false;
  for (XCHAR blank : blanks) {
    result = DeleteCharacter(blank, where);
    if (!result) break;
  }
  return result;
}

int XSTRING::DeleteCharacters(const XCHAR* set, int start, int where) {
  if (GetSize() == 0) return 0;
  auto inset = [set](XCHAR c) {
    if (!set) return false;
    for (const XCHAR* s = set; *s; s++) {
      if (*s == c) return true;
    }
    return false;
  };
  if (start < 0) start = 0;
  switch (where) {
    case XSTRINGCONTEXT_ATFIRST: {
      XDWORD i = static_cast<XDWORD>(start);
      while (i < size && inset(text[i])) i++;
      if (i > size) i = size;
      DeleteCharacters(0, i);
      return static_cast<int>(i);
    }
    case XSTRINGCONTEXT_ATEND: {
      int i = static_cast<int>(size) - start - 1;
      if (i < -1) i = -1;
      while (i >= 0 && inset(text[i])) i--;
      ReAllocBuffer(static_cast<XDWORD>(i + 1));
      return i;
    }
    case XSTRINGCONTEXT_ALLSTRING: {
      XDWORD kept = 0;
      for (XDWORD i = static_cast<XDWORD>(start); i < size && text[i]; i++) {
        if (!inset(text[i])) text[kept++] = text[i];
      }
      text[kept] = 0;
      AdjustSize();
      return 1;
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Comparison and search

namespace {

int CompareCharacters(const XCHAR* mine, XDWORD n, const XCHAR* other, XDWORD m, bool ignorecase) {
  if (n > m) return 1;
  if (n < m) return -1;
  if (n == 0) return 0;
  for (XDWORD i = n; i-- > 0;) {
    XCHAR a = mine[i];
    XCHAR b = other[i];
    if (ignorecase && XSTRING::Character_IsAlpha(b)) {
      a = XSTRING::Character_ToUpper(a);
      b = XSTRING::Character_ToUpper(b);
    }
    if (a != b) return a > b ? 1 : -1;
  }
  return 0;
}

int FindCharacters(const XCHAR* mine, XDWORD n, const XCHAR* other, XDWORD m, bool ignorecase, int start) {
  if (n == 0 || m == 0 || mine[0] == 0 || other[0] == 0) return -1;
  if (m > n || start < 0 || static_cast<XDWORD>(start) > n - m) return -1;
  for (XDWORD a = static_cast<XDWORD>(start); a <= n - m; a++) {
    XDWORD j = 0;
    for (; j < m; j++) {
      XCHAR x = mine[a + j];
      XCHAR y = other[j];
      if (ignorecase && XSTRING::Character_IsAlpha(y)) {
        x = XSTRING::Character_ToUpper(x);
        y = XSTRING::Character_ToUpper(y);
      }
      if (x != y) break;
    }
    if (j == m) return static_cast<int>(a);
  }
  return -1;
}

}  // namespace

// Comparisons and searches only read: they leave both strings' append shortcut in place, so
// Adds between reads stay linear.
int XSTRING::Compare(const XCHAR* string, bool ignorecase) const {
  return CompareCharacters(Characters(), GetSize(), string ? string : emptytext, GetSize(string), ignorecase);
}

int XSTRING::Compare(const XSTRING& string, bool ignorecase) const {
  return CompareCharacters(Characters(), GetSize(), string.Characters(), string.GetSize(), ignorecase);
}

int XSTRING::Find(const XCHAR* string, bool ignorecase, int startindex) const {
  if (!string) return -1;
  return FindCharacters(Characters(), GetSize(), string, GetSize(string), ignorecase, startindex);
}

int XSTRING::Find(const XSTRING& string, bool ignorecase, int startindex) const {
  return FindCharacters(Characters(), GetSize(), string.Characters(), string.GetSize(), ignorecase, startindex);
}

int XSTRING::FindCharacter(XCHAR character, XDWORD startindex, bool fromend) const {
  XDWORD n = GetSize();
  if (startindex >= n) return -1;
  if (!fromend) {
    for (XDWORD i = startindex; i < n; i++) {
      if (text[i] == character) return static_cast<int>(i);
    }
    return -1;
  }
  for (XDWORD i = n - startindex; i-- > 0;) {
    if (text[i] == character) return static_cast<int>(i);
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Extraction

namespace {

// The copies between marks append the range character by character, and appending a zero
// character adds nothing: the result holds the range without its zeros.
void AddWithoutZeros(const XCHAR* from, XDWORD count, XSTRING& result) {
  XDWORD kept = 0;
  for (XDWORD c = 0; c < count; c++) kept += from[c] ? 1 : 0;
  if (kept == count) {
    result.Set(from, count);
    return;
  }
  if (!kept || !result.ReAllocBuffer(kept)) return;
  XCHAR* to = result.Get();
  for (XDWORD c = 0; c < count; c++) {
    if (from[c]) *to++ = from[c];
  }
}

}  // namespace

int XSTRING::Copy(const XCHAR* startmark, const XCHAR* endmark, bool ignorecase, int startindex,
                  XSTRING& result) const {
  // The result may be this string: work from a copy of the text.
  if (&result == this) {
    XSTRING source(*this);
    return source.Copy(startmark, endmark, ignorecase, startindex, result);
  }
  result.Empty();
  int n = static_cast<int>(GetSize());
  int begin = 0;
  int end = n;
  int endlength = 0;
  if (startmark) {
    int position = Find(startmark, ignorecase, startindex);
    if (position == -1) return -1;
    begin = position + static_cast<int>(GetSize(startmark));
  }
  if (endmark) {
    int position = Find(endmark, ignorecase, begin);
    end = position == -1 ? n : position;
    endlength = static_cast<int>(GetSize(endmark));
  }
  if (end > begin) AddWithoutZeros(text + begin, static_cast<XDWORD>(end - begin), result);
  int next = end + endlength;
  return next > n ? n : next;
}

int XSTRING::Copy(int startindex, const XCHAR* endmark, bool ignorecase, XSTRING& result) const {
  if (&result == this) {
    XSTRING source(*this);
    return source.Copy(startindex, endmark, ignorecase, result);
  }
  result.Empty();
  int n = static_cast<int>(GetSize());
  int end = n;
  int endlength = 0;
  if (endmark) {
    int position = Find(endmark, ignorecase, startindex);
    end = position == -1 ? n : position;
    endlength = static_cast<int>(GetSize(endmark));
  }
  if (startindex < 0) startindex = 0;
  if (startindex >= end) return -1;
  AddWithoutZeros(text + startindex, static_cast<XDWORD>(end - startindex), result);
  int next = end + endlength;
  return next > n ? n : next;
}

int XSTRING::Copy(int startindex, int endindex, XSTRING& result) const {
  if (&result == this) {
    XSTRING source(*this);
    return source.Copy(startindex, endindex, result);
  }
  result.Empty();
  int n = static_cast<int>(GetSize());
  // Callers keep within the string; a range outside it is clipped so nothing is read past it.
  if (startindex < 0) startindex = 0;
  if (endindex > n) endindex = n;
  if (startindex >= endindex) return -1;
  result.Set(text + startindex, static_cast<XDWORD>(endindex - startindex));
  return n;
}

int XSTRING::Copy(int startindex, XSTRING& result) const {
  return Copy(startindex, static_cast<int>(GetSize()), result);
}
