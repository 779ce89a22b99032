// XVARIANT: a tagged value that owns its data and prints itself as text.
#pragma once

#include "xbase.h"

class XSTRING;
class XDATETIME;

/// The kinds of value a variant holds; the numbers are those the registry classes and the
/// text forms rely on.
enum XVARIANT_TYPE {
  XVARIANT_TYPE_NULL = 0,       ///< no data; prints "NULL"
  XVARIANT_TYPE_OBJECT = 1,     ///< raw bytes; prints "[Object]"
  XVARIANT_TYPE_INTEGER = 2,    ///< 32-bit signed integer
  XVARIANT_TYPE_INTEGER64 = 3,  ///< 64-bit integer as two 32-bit words, low word first
  XVARIANT_TYPE_FLOAT = 4,
  XVARIANT_TYPE_DOUBLE = 5,
  XVARIANT_TYPE_CHAR = 6,       ///< a character in the first bytes of the data
  XVARIANT_TYPE_RAW = 7,        ///< scalar data without a text form
  XVARIANT_TYPE_STRING = 8,     ///< an owned XSTRING
  XVARIANT_TYPE_DATE = 9,       ///< an owned XDATETIME, printed as a date
  XVARIANT_TYPE_TIME = 10,      ///< an owned XDATETIME, printed as a time
  XVARIANT_TYPE_DATETIME = 11,  ///< an owned XDATETIME, printed as date and time
};

/// A value of one of the kinds above. It owns its data from an assignment until Destroy, the
/// next assignment or its destruction; every assignment first releases what it held. A failed
/// allocation leaves the variant null.
class XVARIANT {
 public:
  XVARIANT();
  virtual ~XVARIANT();

  /// Bytes of data for the raw kinds 1 to 7 (4 for an integer, 8 for a 64-bit one); for the
  /// object kinds 8 to 11 the size of the object, not a text length.
  virtual int GetSize();
  /// The data; for a text the XSTRING, for the date-time kinds the XDATETIME; null when null.
  virtual void* GetData();
  /// Holds `size` bytes of one of the raw kinds 1 to 7 (copied when `bytes` is given, else
  /// zeros). Kind 0 gives the null value and true, and so does a size of 0. False, leaving the
  /// variant null, when the memory cannot be had, for a negative size and for the object
  /// kinds 8 to 11 and unknown kinds, whose data would not be the object they stand for.
  virtual bool Set(XBYTE type, const void* bytes, int size);
  /// The value as text (see XVARIANT_TYPE); false, leaving `text` untouched, for kind 7,
  /// unknown kinds and data too short for its kind.
  virtual bool ToString(XSTRING& text);
  /// Frees the data and makes the variant null; always true.
  virtual bool Destroy();

  XBYTE GetType() const { return type; }

  XVARIANT& operator=(int value);
  XVARIANT& operator=(const XCHAR* text);
  /// A 64-bit integer given as its two 32-bit words (kind 3).
  bool SetInteger64(XDWORD low, XDWORD high);
  /// A text (kind 8) held in an XSTRING of its own; false when that cannot be made.
  bool SetText(const XCHAR* text);
  /// A copy of `datetime` as kind 9, 10 or 11; false for any other kind.
  bool SetDateTime(XBYTE type, const XDATETIME& datetime);

  XVARIANT(const XVARIANT&) = delete;
  XVARIANT& operator=(const XVARIANT&) = delete;

 private:
  void Clean();

  XBYTE type;
  int size;
  void* data;
};
