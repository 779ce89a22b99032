// XFILEJSON: a text file decoded as JSON into a tree of objects, arrays and values, searched by name.
#pragma once

#include "xbase.h"
#include "xfiletxt.h"
#include "xstring.h"
#include "xvector.h"

class XFILEJSONOBJECT;
class XFILEJSONARRAY;

/// Kind of a JSON value.
enum XFILEJSONVALUETYPE {
  XFILEJSONVALUETYPE_NONE = 0,      ///< a value not yet set
  XFILEJSONVALUETYPE_INTEGER = 1,   ///< 32-bit signed integer
  XFILEJSONVALUETYPE_FLOATING = 2,  ///< 32-bit float
  XFILEJSONVALUETYPE_STRING = 3,    ///< an owned XSTRING, escapes kept as written
  XFILEJSONVALUETYPE_OBJECT = 4,    ///< an owned XFILEJSONOBJECT
  XFILEJSONVALUETYPE_ARRAY = 5,     ///< an owned XFILEJSONARRAY
  XFILEJSONVALUETYPE_BOOLEAN = 6,
  XFILEJSONVALUETYPE_NULL = 7,
};

/// Deepest nesting of objects and arrays a document may have. Decoding recurses once per
/// level; a deeper document fails as a whole instead of exhausting the stack.
#define XFILEJSON_MAXDEPTH 512

/// One value of the tree. Its name is the member name when the value belongs to an object
/// (empty for a member written without a quoted name), null for an array element. The
/// getters do not look at the type: callers switch on GetType first.
class XFILEJSONVALUE {
 public:
  XFILEJSONVALUE();
  virtual ~XFILEJSONVALUE();

  XBYTE GetType() const { return type; }
  XSTRING* GetName() const { return name; }
  int GetValueInteger() const { return payload.integer; }
  float GetValueFloating() const { return payload.floating; }
  bool GetValueBoolean() const { return payload.boolean != 0; }
  /// The XSTRING of a string, the object or the array.
  void* GetValueObject() const { return payload.object; }

  /// Stores a copy of the text as the name; false when the copy cannot be allocated.
  bool SetName(const XSTRING& newname);

  bool Set(int integer);
  bool Set(float floating);
  bool Set(bool boolean);
  /// Makes the value null.
  bool Set();
  /// A new copy of the text; false when it cannot be allocated.
  bool Set(const XCHAR* string);
  bool Set(const XSTRING& string);
  /// Takes ownership of the object or array; false for null, leaving the value unchanged.
  bool Set(XFILEJSONOBJECT* object);
  bool Set(XFILEJSONARRAY* array);

  /// Frees the name and an owned payload; false for a value of type none (its name is freed
  /// all the same). The type is left as it was.
  bool Delete();

  XFILEJSONVALUE(const XFILEJSONVALUE&) = delete;
  XFILEJSONVALUE& operator=(const XFILEJSONVALUE&) = delete;

 private:
  void Clean();
  void FreePayload();

  XBYTE type;
  XSTRING* name;
  union {
    int integer;
    float floating;
    XBYTE boolean;
    void* object;
  } payload;
};

/// A JSON object: its members in document order, owned.
class XFILEJSONOBJECT {
 public:
  XFILEJSONOBJECT();
  virtual ~XFILEJSONOBJECT();

  bool IsArray() const { return isarray; }
  XVECTOR<XFILEJSONVALUE*>* GetValues() { return &values; }
  /// Deletes every value and frees the vector's storage; false when there was none.
  bool DeleteAllValues();

  XFILEJSONOBJECT(const XFILEJSONOBJECT&) = delete;
  XFILEJSONOBJECT& operator=(const XFILEJSONOBJECT&) = delete;

 protected:
  bool isarray;

 private:
  void Clean();

  XVECTOR<XFILEJSONVALUE*> values;
};

/// A JSON array: the same list of values, holding its elements in document order.
class XFILEJSONARRAY : public XFILEJSONOBJECT {
 public:
  XFILEJSONARRAY();
  ~XFILEJSONARRAY() override;

  XSTRING* GetName() { return &name; }

 private:
  void Clean();

  XSTRING name;
};

/// The JSON reader. Fill the lines (Open + ReadAllFile, or DeleteAllLines + AddBufferLines),
/// then DecodeAllLines, then find values by name. It is lenient: trailing commas, objects
/// and arrays left unclosed at the end of the text and any text before the first bracket
/// are accepted, and strings keep their escapes as written. The root is always a plain
/// object; a document that begins with '[' gives a root with one empty-named array member.
class XFILEJSON : public XFILETXT {
 public:
  XFILEJSON();
  ~XFILEJSON() override;

  XFILEJSONOBJECT* GetRoot() { return root; }

  /// Joins the lines and decodes them into a new tree. The lines are deleted once joined
  /// into a non-empty text. A document decodes entirely or leaves no root.
  bool DecodeAllLines();
  /// Deletes the tree; false when there was none.
  bool DeleteAllObjects();

  /// The first scalar value (integer, float, string, boolean, null) named `name`, depth
  /// first in document order below `from` (the root when null). Names of objects and arrays
  /// are not matched.
  XFILEJSONVALUE* GetValue(const XCHAR* name, XFILEJSONOBJECT* from = nullptr);
  XFILEJSONVALUE* GetValue(const XSTRING& name, XFILEJSONOBJECT* from = nullptr);
  /// The first object or array named `name`, depth first in document order below `from`.
  XFILEJSONOBJECT* GetObject(const XCHAR* name, XFILEJSONOBJECT* from = nullptr);

 private:
  /// Character classes of the decoder.
  enum CLASS {
    CLASS_BLANK = 0,
    CLASS_OPENOBJECT = 1,
    CLASS_CLOSEOBJECT = 2,
    CLASS_OPENARRAY = 3,
    CLASS_CLOSEARRAY = 4,
    CLASS_QUOTE = 5,
    CLASS_COMMA = 6,
    CLASS_COLON = 7,
    CLASS_BACKSLASH = 8,
    CLASS_NUMBER = 9,      ///< digits and '-'
    CLASS_NUMBERMARK = 10, ///< '+', '.', 'E', 'e'
    CLASS_OTHER = 11,
  };

  static int GetCharacterClass(XCHAR character);
  /// Skips blanks from `position`; gives the class of the first other character with the
  /// position on it, or CLASS_BLANK with the position -1 when the text ends first.
  int GetNextControlCharacter(int& position);
  /// Position of the first character of `characterclass` from `position`, or -1.
  int SearchControlCharacter(int characterclass, int position);

  bool DecodeObject(int& position, bool isobject, XFILEJSONOBJECT* object, int depth);
  /// Reads a member's name (quoted, or none) and steps over its separator.
  bool DecodeName(int& position, XFILEJSONVALUE* value);
  /// Reads the value that starts at `position`, whose first character is of `characterclass`.
  bool DecodeValue(int& position, int characterclass, XFILEJSONVALUE* value, int depth);
  /// Reads the string whose opening quote is at `position` into `string`, escapes kept as
  /// written; the position moves past the closing quote. False when the text ends first.
  bool DecodeString(int& position, XSTRING& string);
  bool DecodeNumber(int& position, XFILEJSONVALUE* value);
  bool DecodeLiteral(int& position, XFILEJSONVALUE* value);

  XFILEJSONVALUE* SearchValue(const XSTRING& name, XFILEJSONOBJECT* from);
  XFILEJSONOBJECT* SearchObject(const XSTRING& name, XFILEJSONOBJECT* from);

  void Clean();

  XFILEJSONOBJECT* root;
  XSTRING text;
};
