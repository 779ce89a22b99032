// XSTRING: the framework's growable, zero-terminated text of 16-bit characters.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <type_traits>

#include "xbase.h"

class XBUFFER;
class XSTRING;

/// Where DeleteCharacter / DeleteCharacters / DeleteNoCharacters work.
enum XSTRINGCONTEXT {
  XSTRINGCONTEXT_ATFIRST = 0,    ///< at the start of the text
  XSTRINGCONTEXT_ATEND = 1,      ///< at the end of the text
  XSTRINGCONTEXT_ALLSTRING = 2,  ///< everywhere in the text
};

/// One variable that UnFormat fills. It knows the kind of the variable and, for texts, the
/// room it has (in characters, terminator included), so a scan never writes past a buffer.
/// UnFormat builds these from the addresses it is given; a caller holding a plain pointer to
/// a text buffer names its room with XSTRING_UNFORMATTARGET(buffer, capacity).
class XSTRING_UNFORMATTARGET {
 public:
  enum KIND {
    KIND_NONE = 0,  ///< a null address: nothing is stored
    KIND_INT,       ///< signed integers of 8, 16, 32 or 64 bits
    KIND_UINT,      ///< unsigned integers of 8, 16, 32 or 64 bits
    KIND_FLOAT,
    KIND_DOUBLE,
    KIND_CHARACTER,  ///< one 16-bit character (%c); as a text it has room for the terminator only
    KIND_TEXT,       ///< a 16-bit text buffer with a capacity
    KIND_XSTRING,    ///< an XSTRING, which grows as needed
  };

  XSTRING_UNFORMATTARGET(std::nullptr_t) {}
  XSTRING_UNFORMATTARGET(signed char* v) : kind(KIND_INT), address(v), bytes(sizeof(*v)) {}
  XSTRING_UNFORMATTARGET(short* v) : kind(KIND_INT), address(v), bytes(sizeof(*v)) {}
  XSTRING_UNFORMATTARGET(int* v) : kind(KIND_INT), address(v), bytes(sizeof(*v)) {}
  XSTRING_UNFORMATTARGET(long* v) : kind(KIND_INT), address(v), bytes(sizeof(*v)) {}
  XSTRING_UNFORMATTARGET(long long* v) : kind(KIND_INT), address(v), bytes(sizeof(*v)) {}
  XSTRING_UNFORMATTARGET(unsigned char* v) : kind(KIND_UINT), address(v), bytes(sizeof(*v)) {}
  XSTRING_UNFORMATTARGET(unsigned short* v) : kind(KIND_UINT), address(v), bytes(sizeof(*v)) {}
  XSTRING_UNFORMATTARGET(unsigned int* v) : kind(KIND_UINT), address(v), bytes(sizeof(*v)) {}
  XSTRING_UNFORMATTARGET(unsigned long* v) : kind(KIND_UINT), address(v), bytes(sizeof(*v)) {}
  XSTRING_UNFORMATTARGET(unsigned long long* v) : kind(KIND_UINT), address(v), bytes(sizeof(*v)) {}
  XSTRING_UNFORMATTARGET(float* v) : kind(KIND_FLOAT), address(v), bytes(sizeof(*v)) {}
  XSTRING_UNFORMATTARGET(double* v) : kind(KIND_DOUBLE), address(v), bytes(sizeof(*v)) {}
  XSTRING_UNFORMATTARGET(XCHAR* c) : kind(KIND_CHARACTER), address(c), capacity(1) {}
  /// A text buffer of `capacity` characters, the terminator included.
  XSTRING_UNFORMATTARGET(XCHAR* text, XDWORD capacity) : kind(KIND_TEXT), address(text), capacity(capacity) {}
  XSTRING_UNFORMATTARGET(XSTRING* s) : kind(KIND_XSTRING), address(s) {}

  KIND kind = KIND_NONE;
  void* address = nullptr;
  XDWORD bytes = 0;     ///< size of a number variable
  XDWORD capacity = 0;  ///< characters a text target holds, terminator included
};

class XSTRING {
 public:
  XSTRING();
  /// A string of `size` zero characters: it has that size yet counts as empty (receive room).
  explicit XSTRING(XDWORD size);
  XSTRING(const char* text);
  XSTRING(const XCHAR* text);
  XSTRING(const XSTRING& string);
  virtual ~XSTRING();

  // Storage.
  /// Makes the size exactly `size`; new characters are 0. Capacity grows in blocks of 64.
  bool ReAllocBuffer(XDWORD size);
  bool FreeBuffer();
  /// The text; never null (a string without storage gives a static empty text).
  XCHAR* Get() const;
  XDWORD GetSize() const;
  static XDWORD GetSize(const XCHAR* text);
  XDWORD GetCapacity() const { return capacity; }
  /// Grows the text to `size` with `fill` (its first character, or the whole text when
  /// `fillistext`), at the start or the end; cuts it when `size` is smaller. Without a fill and at
  /// the end it adds zero characters (room for a platform call to write into).
  bool AdjustSize(XDWORD size, bool addtostart = false, const XCHAR* fill = nullptr, bool fillistext = false);
  /// Cuts the size at the first zero character (after a platform call wrote into the room).
  bool AdjustSize();
  /// Hands out a new[]-allocated 8-bit copy (low byte of each character); the caller delete[]s it.
  bool CreateOEM(char*& text) const;

  // Set: each replaces the whole text. The source may be this string or a part of it.
  bool Set(const char* text);  ///< bytes widened as signed 8-bit numbers
  bool Set(const XCHAR* text);
  bool Set(const XCHAR* text, XDWORD size);  ///< exactly `size` characters, zeros included
  bool Set(const XSTRING& string);
  bool Set(XCHAR character);
  bool Set(const XBYTE* bytes, XDWORD size);  ///< bytes widened as unsigned 8-bit numbers
  bool Set(const XBUFFER& buffer);

  // Add: each appends at the first zero character. The source may be this string.
  bool Add(const char* text);
  bool Add(const XCHAR* text);
  bool Add(const XSTRING& string);
  bool Add(XCHAR character);

  XSTRING& operator=(const char* text);
  XSTRING& operator=(const XCHAR* text);
  XSTRING& operator=(const XSTRING& string);
  XSTRING& operator=(const XBUFFER& buffer);
  XSTRING& operator+=(const XCHAR* text);
  XSTRING& operator+=(const XSTRING& string);
  XSTRING& operator+=(XCHAR character);

  // Characters and emptiness.
  /// 0 when empty; clamps a negative index to the first and a too-large one to the last character.
  XCHAR GetCharacter(int index) const;
  XCHAR GetLastCharacter() const;
  XDWORD GetNCharacters(XCHAR character) const;
  /// Frees the storage; false (and nothing changes) when the string already counts as empty.
  bool Empty();
  /// No storage, size 0 or a first character 0.
  bool IsEmpty() const;
  bool HaveCharacters() const;
  bool HaveOnlyNumbers() const;
  bool AreValidCharacters(const XCHAR* set) const;

  // Character classes: ASCII letters and digits only.
  static bool Character_IsAlpha(XCHAR c);
  static bool Character_IsNumber(XCHAR c);
  static bool Character_IsBlank(XCHAR c);
  static XCHAR Character_ToUpper(XCHAR c);
  bool ToUpperCase();

  // Deletion and trimming (`where` is an XSTRINGCONTEXT).
  bool DeleteCharacters(XDWORD index, XDWORD count);
  bool DeleteCharacter(XCHAR character, int where);
  /// Trims tab, LF, CR and space, one pass per kind in that order.
  bool DeleteNoCharacters(int where);
  /// Removes the characters of `set`; see the returned index per `where` in the .cpp.
  int DeleteCharacters(const XCHAR* set, int start, int where);

  // Comparison (from the last character; a longer string is greater) and search.
  int Compare(const XCHAR* text, bool ignorecase = false) const;
  int Compare(const XSTRING& string, bool ignorecase = false) const;
  int Find(const XCHAR* text, bool ignorecase = false, int startindex = 0) const;
  int Find(const XSTRING& string, bool ignorecase = false, int startindex = 0) const;
  /// Index of `character` from `startindex` up, or (`fromend`) from size - startindex - 1 down.
  int FindCharacter(XCHAR character, XDWORD startindex = 0, bool fromend = false) const;

  // Extraction into `result` (emptied first). Each returns the index where a search can go on.
  int Copy(const XCHAR* startmark, const XCHAR* endmark, bool ignorecase, int startindex, XSTRING& result) const;
  int Copy(int startindex, const XCHAR* endmark, bool ignorecase, XSTRING& result) const;
  int Copy(int startindex, int endindex, XSTRING& result) const;
  int Copy(int startindex, XSTRING& result) const;

  // Numbers to text (locale-independent: '.' is always the decimal point).
  bool ConvertFromInt(int value, const XCHAR* mask = nullptr);        ///< default "%d"
  bool ConvertFromFloat(float value, const XCHAR* mask = nullptr);    ///< default "%f"
  bool ConvertFromDouble(double value, const XCHAR* mask = nullptr);  ///< default "%g"

  // Text to numbers from `index`; with `check`, a character of the whole string outside the
  // number's set gives 0. Text that does not parse gives 0.
  int ConvertToInt(int index = 0, const XCHAR* mask = nullptr, bool check = true) const;
  XDWORD ConvertToDWord(int index = 0, const XCHAR* mask = nullptr, bool check = true) const;
  long long ConvertToQWord(int index = 0, const XCHAR* mask = nullptr, bool check = true) const;
  float ConvertToFloat(int index = 0, const XCHAR* mask = nullptr, bool check = true) const;
  double ConvertToDouble(int index = 0, const XCHAR* mask = nullptr, bool check = true) const;
  /// "no", "false" and "0" give false (case ignored); anything else true.
  bool ConvertToBoolean() const;
  /// Replaces every "\xHH" by the character HH (00 adds nothing).
  bool ConvertHexFormatChars();

  // UTF-8 and Base64.
  bool ConvertFromUTF8(const XBYTE* data, XDWORD count);
  /// Writes the UTF-8 form and a 0 byte; `buffer` must hold 3 bytes per character plus one.
  bool ConvertToUTF8(XBYTE* buffer, int& count) const;
  /// As above into a buffer of `capacity` bytes; false, with nothing written, when it would not fit.
  bool ConvertToUTF8(XBYTE* buffer, XDWORD capacity, int& count) const;
  bool ConvertToBase64(XSTRING& result) const;
  static XCHAR GetBase64Character(int index);

  // Formatting in the manner of printf ('l' anywhere in a number directive takes 64 bits;
  // %s takes a 16-bit text, null formats as empty; %c takes a character).
  bool FormatArg(const XCHAR* mask, va_list* arg, bool isweb = false);
  void Format(const XCHAR* mask, ...);
  void AddFormat(const XCHAR* mask, ...);

  /// Scans this text with `mask` into the given variables: int* / unsigned* (and the other
  /// integer widths), float* / double*, XCHAR* (one character, %c), XCHAR arrays (their size is
  /// their capacity), an XSTRING (or its address), or XSTRING_UNFORMATTARGET(buffer, capacity)
  /// for a buffer known by a pointer.
  /// A text field longer than its target fails the scan: the target gets an empty text, the scan
  /// stops and the result is false.
  template <class... T>
  bool UnFormat(const XCHAR* mask, T&&... targets) {
    if constexpr (sizeof...(T) == 0) {
      return UnFormatTargets(mask, nullptr, 0);
    } else {
      const XSTRING_UNFORMATTARGET list[] = {MakeUnFormatTarget(static_cast<T&&>(targets))...};
      return UnFormatTargets(mask, list, static_cast<int>(sizeof...(T)));
    }
  }
  /// UnFormat over an explicit list of targets.
  bool UnFormatTargets(const XCHAR* mask, const XSTRING_UNFORMATTARGET* targets, int ntargets);

 private:
  template <class T>
  static XSTRING_UNFORMATTARGET MakeUnFormatTarget(T&& target) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_extent_t<U>, XCHAR>) {
      return XSTRING_UNFORMATTARGET(target, static_cast<XDWORD>(std::extent_v<U>));
    } else if constexpr (std::is_same_v<U, XSTRING>) {
      return XSTRING_UNFORMATTARGET(&target);
    } else {
      return XSTRING_UNFORMATTARGET(target);
    }
  }

  bool UnFormatSetBrackets(const XCHAR* set, XDWORD setsize, XDWORD width, XDWORD& q,
                           const XSTRING_UNFORMATTARGET* target, bool& fits);
  bool AddCharacters(const XCHAR* source, XDWORD count);
  /// The text for reading inside the class (an empty text without storage). Unlike Get, it
  /// leaves the append shortcut alone: nobody writes through it.
  const XCHAR* Characters() const;
  void Clean();

  XCHAR* text;
  XDWORD size;
  XDWORD capacity;
  // True only while the text is known to hold no zero character within its size: set by an
  // Add that checked what it wrote, cleared by every other change and by Get (whose pointer
  // a caller may write through). Atomic because Get is const and may run on several threads.
  mutable std::atomic<bool> zerofree;
  // The variables UnFormat is filling; meaningless outside UnFormat.
  void* unformatint;
  void* unformatreal;
  void* unformattext;
};
