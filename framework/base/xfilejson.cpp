// The JSON tree (values, objects, arrays) and the lenient decoder and searches of XFILEJSON.
#include "xfilejson.h"

#include <charconv>
#include <cfloat>
#include <cmath>
#include <memory>
#include <new>

namespace {

// Where the bracket search of DecodeAllLines puts a bracket that the text does not hold.
const int NOBRACKET = 100000000;

// Numbers up to this length are converted from a buffer on the stack.
const int MAXNUMBERCHARACTERS = 64;

// Reads a decimal integer as "%d" would (an optional sign, then digits, up to the first
// other character), but checked: `overflow` tells that the digits do not fit 32 bits.
int ReadInteger(const char* text, int length, bool& overflow) {
  overflow = false;
  int c = 0;
  bool negative = false;
  if (c < length && (text[c] == '-' || text[c] == '+')) {
    negative = text[c] == '-';
    c++;
  }
  long long value = 0;
  for (; c < length && text[c] >= '0' && text[c] <= '9'; c++) {
    value = value * 10 + (text[c] - '0');
    if (value > 2147483648LL) {
      overflow = true;
      return 0;
    }
  }
  if (negative) value = -value;
  if (value > 2147483647LL) {
    overflow = true;
    return 0;
  }
  return static_cast<int>(value);
}

// Reads the longest floating-point number at the start of the text, whatever the process's
// locale (the decimal point is always '.'); 0 when nothing parses. Values beyond the range
// of a float become infinite, values below it zero.
float ReadFloating(const char* text, int length) {
  const char* end = text + length;
  double value = 0;
  std::from_chars_result result = std::from_chars(text, end, value);
  if (result.ec == std::errc()) {
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return static_cast<float>(value);
  }
  if (result.ec != std::errc::result_out_of_range) return 0;
  long double wide = 0;
  result = std::from_chars(text, end, wide);
  bool negative = length > 0 && text[0] == '-';
  if (result.ec == std::errc()) {
    if (wide > FLT_MAX) return INFINITY;
    if (wide < -FLT_MAX) return -INFINITY;
    return static_cast<float>(wide);
  }
  // Beyond even a long double: the sign of the exponent tells overflow from underflow.
  bool smallexponent = false;
  for (int c = 0; c + 1 < length; c++) {
    if ((text[c] == 'e' || text[c] == 'E') && text[c + 1] == '-') smallexponent = true;
  }
  if (smallexponent) return negative ? -0.0f : 0.0f;
  return negative ? -INFINITY : INFINITY;
}

}  // namespace

//---------------------------------------------------------------------------------------------
// XFILEJSONVALUE

XFILEJSONVALUE::XFILEJSONVALUE() { Clean(); }

XFILEJSONVALUE::~XFILEJSONVALUE() {
  Delete();
  Clean();
}

bool XFILEJSONVALUE::SetName(const XSTRING& newname) {
  XSTRING* copy = new (std::nothrow) XSTRING();
  if (!copy) return false;
  if (!newname.IsEmpty() && !copy->Set(newname)) {
    delete copy;
    return false;
  }
  delete name;
  name = copy;
  return true;
}

bool XFILEJSONVALUE::Set(int integer) {
  FreePayload();
  type = XFILEJSONVALUETYPE_INTEGER;
  payload.integer = integer;
  return true;
}

bool XFILEJSONVALUE::Set(float floating) {
  FreePayload();
  type = XFILEJSONVALUETYPE_FLOATING;
  payload.floating = floating;
  return true;
}

bool XFILEJSONVALUE::Set(bool boolean) {
  FreePayload();
  type = XFILEJSONVALUETYPE_BOOLEAN;
  payload.boolean = boolean ? 1 : 0;
  return true;
}

bool XFILEJSONVALUE::Set() {
  FreePayload();
  type = XFILEJSONVALUETYPE_NULL;
  return true;
}

bool XFILEJSONVALUE::Set(const XCHAR* string) {
  XSTRING* copy = new (std::nothrow) XSTRING();
  if (!copy) return false;
  if (string && string[0] && !copy->Set(string)) {
    delete copy;
    return false;
  }
  FreePayload();
  type = XFILEJSONVALUETYPE_STRING;
  payload.object = copy;
  return true;
}

bool XFILEJSONVALUE::Set(const XSTRING& string) {
  XSTRING* copy = new (std::nothrow) XSTRING();
  if (!copy) return false;
  if (string.GetSize() && !copy->Set(string)) {
    delete copy;
    return false;
  }
  FreePayload();
  type = XFILEJSONVALUETYPE_STRING;
  payload.object = copy;
  return true;
}

bool XFILEJSONVALUE::Set(XFILEJSONOBJECT* object) {
  if (!object) return false;
  if (payload.object != object) FreePayload();
  type = XFILEJSONVALUETYPE_OBJECT;
  payload.object = object;
  return true;
}

bool XFILEJSONVALUE::Set(XFILEJSONARRAY* array) {
  if (!array) return false;
  if (payload.object != array) FreePayload();
  type = XFILEJSONVALUETYPE_ARRAY;
  payload.object = array;
  return true;
}

bool XFILEJSONVALUE::Delete() {
  delete name;
  name = nullptr;
  if (type == XFILEJSONVALUETYPE_NONE) return false;
  FreePayload();
  return true;
}

void XFILEJSONVALUE::FreePayload() {
  // Only types 3 to 5 own what the payload points to.
  switch (type) {
    case XFILEJSONVALUETYPE_STRING:
      delete static_cast<XSTRING*>(payload.object);
      break;
    case XFILEJSONVALUETYPE_OBJECT:
      delete static_cast<XFILEJSONOBJECT*>(payload.object);
      break;
    case XFILEJSONVALUETYPE_ARRAY:
      delete static_cast<XFILEJSONARRAY*>(payload.object);
      break;
    default:
      break;
  }
  payload.object = nullptr;
}

void XFILEJSONVALUE::Clean() {
  type = XFILEJSONVALUETYPE_NONE;
  name = nullptr;
  payload.object = nullptr;
}

//---------------------------------------------------------------------------------------------
// XFILEJSONOBJECT, XFILEJSONARRAY

XFILEJSONOBJECT::XFILEJSONOBJECT() { Clean(); }

XFILEJSONOBJECT::~XFILEJSONOBJECT() {
  DeleteAllValues();
  Clean();
}

bool XFILEJSONOBJECT::DeleteAllValues() {
  if (!values.GetSize() && !values.GetCapacity()) return false;
  values.DeleteContents();
  values.DeleteAll();
  return true;
}

void XFILEJSONOBJECT::Clean() { isarray = false; }

XFILEJSONARRAY::XFILEJSONARRAY() {
  Clean();
  isarray = true;
}

XFILEJSONARRAY::~XFILEJSONARRAY() { Clean(); }

void XFILEJSONARRAY::Clean() {}

//---------------------------------------------------------------------------------------------
// XFILEJSON

XFILEJSON::XFILEJSON() { Clean(); }

XFILEJSON::~XFILEJSON() {
  DeleteAllLines();
  DeleteAllObjects();
  Clean();
}

bool XFILEJSON::DecodeAllLines() {
  DeleteAllObjects();

  if (!GetAllInOneLine(text, 0, 0x80000000)) {
    text.Empty();
    return false;
  }
  DeleteAllLines();

  // Text before the first bracket is ignored. An object's members are read from just after
  // its brace; an array is read from its bracket as the one member of a plain root object.
  int positionarray = SearchControlCharacter(CLASS_OPENARRAY, 0);
  int positionobject = SearchControlCharacter(CLASS_OPENOBJECT, 0);
  if (positionarray == -1) positionarray = NOBRACKET;
  if (positionobject == -1) positionobject = NOBRACKET;
  int position = (positionobject < positionarray) ? positionobject + 1 : positionarray;

  bool status = false;
  root = new (std::nothrow) XFILEJSONOBJECT();
  if (root) status = DecodeObject(position, true, root, 1);

  text.Empty();
  if (!status) DeleteAllObjects();
  return status;
}

bool XFILEJSON::DeleteAllObjects() {
  if (!root) return false;
  delete root;
  root = nullptr;
  return true;
}

XFILEJSONVALUE* XFILEJSON::GetValue(const XCHAR* name, XFILEJSONOBJECT* from) {
  if (!name) return nullptr;
  XSTRING search(name);
  return GetValue(search, from);
}

XFILEJSONVALUE* XFILEJSON::GetValue(const XSTRING& name, XFILEJSONOBJECT* from) {
  if (!from) from = root;
  if (!from) return nullptr;
  return SearchValue(name, from);
}

XFILEJSONOBJECT* XFILEJSON::GetObject(const XCHAR* name, XFILEJSONOBJECT* from) {
  if (!name) return nullptr;
  if (!from) from = root;
  if (!from) return nullptr;
  XSTRING search(name);
  return SearchObject(search, from);
}

int XFILEJSON::GetCharacterClass(XCHAR character) {
  switch (character) {
    case u'\t':
    case u'\n':
    case u'\r':
    case u' ':
      return CLASS_BLANK;
    case u'{':
      return CLASS_OPENOBJECT;
    case u'}':
      return CLASS_CLOSEOBJECT;
    case u'[':
      return CLASS_OPENARRAY;
    case u']':
      return CLASS_CLOSEARRAY;
    case u'"':
      return CLASS_QUOTE;
    case u',':
      return CLASS_COMMA;
    case u':':
      return CLASS_COLON;
    case u'\\':
      return CLASS_BACKSLASH;
    case u'-':
      return CLASS_NUMBER;
    case u'+':
    case u'.':
    case u'E':
    case u'e':
      return CLASS_NUMBERMARK;
    default:
      break;
  }
  if (character >= u'0' && character <= u'9') return CLASS_NUMBER;
  return CLASS_OTHER;
}

int XFILEJSON::GetNextControlCharacter(int& position) {
  int size = static_cast<int>(text.GetSize());
  const XCHAR* characters = text.Get();
  if (position < 0) {
    position = -1;
    return CLASS_BLANK;
  }
  for (; position < size; position++) {
    int characterclass = GetCharacterClass(characters[position]);
    if (characterclass != CLASS_BLANK) return characterclass;
  }
  position = -1;
  return CLASS_BLANK;
}

int XFILEJSON::SearchControlCharacter(int characterclass, int position) {
  int size = static_cast<int>(text.GetSize());
  const XCHAR* characters = text.Get();
  if (position < 0) return -1;
  for (; position < size; position++) {
    if (GetCharacterClass(characters[position]) == characterclass) return position;
  }
  return -1;
}

bool XFILEJSON::DecodeObject(int& position, bool isobject, XFILEJSONOBJECT* object, int depth) {
  // Every nested object or array costs one level of recursion here: a document nested more
  // deeply than the limit fails as a whole instead of exhausting the stack.
  if (depth > XFILEJSON_MAXDEPTH) return false;

  int closeclass = isobject ? CLASS_CLOSEOBJECT : CLASS_CLOSEARRAY;

  while (true) {
    // The value is held here until the object's list takes it: a step that fails drops it.
    std::unique_ptr<XFILEJSONVALUE> value(new (std::nothrow) XFILEJSONVALUE());
    if (!value) return false;
    if (isobject && !DecodeName(position, value.get())) return false;

    int found = GetNextControlCharacter(position);
    // An empty object or array, or a trailing comma, adds nothing: the bracket is judged below.
    if (found != CLASS_CLOSEOBJECT && found != CLASS_CLOSEARRAY) {
      if (!DecodeValue(position, found, value.get(), depth)) return false;
      if (!object->GetValues()->Add(value.get())) return false;
      value.release();
    }

    // The end of the text closes this level and every one that encloses it.
    int next = GetNextControlCharacter(position);
    if (next == CLASS_BLANK) return true;
    if (next == closeclass) {
      position++;
      return true;
    }
    if (next != CLASS_COMMA) return false;
    position++;

    next = GetNextControlCharacter(position);
    if (next == closeclass) {
      position++;
      return true;
    }
    if (next == CLASS_BLANK) return false;
  }
}

bool XFILEJSON::DecodeName(int& position, XFILEJSONVALUE* value) {
  XSTRING name;
  int peek = position;
  bool quotedname = GetNextControlCharacter(peek) == CLASS_QUOTE;
  if (quotedname) {
    position = peek;
    if (!DecodeString(position, name)) return false;
  }
  if (!value->SetName(name)) return false;
  // The separator after a quoted name is stepped over without being checked. An empty
  // quoted name ("") has its separator too, so such a member reads like any other.
  if (quotedname) {
    if (GetNextControlCharacter(position) == CLASS_BLANK) return false;
    position++;
  }
  return true;
}

bool XFILEJSON::DecodeValue(int& position, int characterclass, XFILEJSONVALUE* value, int depth) {
  switch (characterclass) {
    case CLASS_OPENOBJECT:
    case CLASS_OPENARRAY: {
      // The value owns its child from here on, decoded or not.
      bool isobject = characterclass == CLASS_OPENOBJECT;
      XFILEJSONOBJECT* child = isobject ? new (std::nothrow) XFILEJSONOBJECT() : new (std::nothrow) XFILEJSONARRAY();
      if (!child) return false;
      if (isobject) value->Set(child);
      else value->Set(static_cast<XFILEJSONARRAY*>(child));
      position++;
      return DecodeObject(position, isobject, child, depth + 1);
    }
    case CLASS_QUOTE: {
      XSTRING string;
      return DecodeString(position, string) && value->Set(string);
    }
    case CLASS_NUMBER:
      return DecodeNumber(position, value);
    case CLASS_OTHER:
      return DecodeLiteral(position, value);
    default:
      return false;
  }
}

bool XFILEJSON::DecodeString(int& position, XSTRING& string) {
  string.Empty();
  int size = static_cast<int>(text.GetSize());
  const XCHAR* characters = text.Get();
  if (position < 0 || position >= size || characters[position] != u'"') return false;

  // Escapes stay as written: a backslash and the character after it are both kept.
  int start = position + 1;
  int c = start;
  while (c < size) {
    if (characters[c] == u'\\') {
      c += 2;
      continue;
    }
    if (characters[c] == u'"') break;
    c++;
  }
  // A string without its closing quote would leave the reader inside its content: the
  // document fails instead.
  if (c >= size) return false;
  if (c > start && !string.Set(&characters[start], static_cast<XDWORD>(c - start))) return false;
  position = c + 1;
  return true;
}

bool XFILEJSON::DecodeNumber(int& position, XFILEJSONVALUE* value) {
  int size = static_cast<int>(text.GetSize());
  const XCHAR* characters = text.Get();
  int start = position;
  bool isfloating = false;
  for (; position < size; position++) {
    int characterclass = GetCharacterClass(characters[position]);
    if (characterclass != CLASS_NUMBER && characterclass != CLASS_NUMBERMARK) break;
    if (characterclass == CLASS_NUMBERMARK) isfloating = true;
  }
  int length = position - start;
  if (position >= size) position = -1;

  // The number's characters are all ASCII, so a narrow copy converts them unchanged.
  char small[MAXNUMBERCHARACTERS + 1];
  char* number = small;
  if (length > MAXNUMBERCHARACTERS) {
    number = new (std::nothrow) char[length + 1];
    if (!number) return false;
  }
  for (int c = 0; c < length; c++) number[c] = static_cast<char>(characters[start + c]);
  number[length] = 0;

  bool status;
  bool overflow = false;
  int integer = isfloating ? 0 : ReadInteger(number, length, overflow);
  if (!isfloating && !overflow) {
    status = value->Set(integer);
  } else {
    // An integer beyond 32 bits keeps its magnitude as a float instead of wrapping.
    status = value->Set(ReadFloating(number, length));
  }
  if (number != small) delete[] number;
  return status;
}

bool XFILEJSON::DecodeLiteral(int& position, XFILEJSONVALUE* value) {
  int size = static_cast<int>(text.GetSize());
  const XCHAR* characters = text.Get();
  // Only the words TRUE and FALSE (in any case) matter; a longer literal is null whatever
  // it holds, so only its first characters are kept.
  XCHAR word[8];
  int length = 0;
  bool toolong = false;
  for (; position < size; position++) {
    int characterclass = GetCharacterClass(characters[position]);
    if (characterclass != CLASS_OTHER && characterclass != CLASS_NUMBERMARK) break;
    if (length < 6) {
      word[length++] = XSTRING::Character_ToUpper(characters[position]);
    } else {
      toolong = true;
    }
  }
  if (position >= size) position = -1;
  word[length] = 0;

  value->Set();
  if (toolong) return true;
  XSTRING literal(word);
  if (!literal.Compare(u"TRUE")) return value->Set(true);
  if (!literal.Compare(u"FALSE")) return value->Set(false);
  return true;
}

XFILEJSONVALUE* XFILEJSON::SearchValue(const XSTRING& name, XFILEJSONOBJECT* from) {
  XVECTOR<XFILEJSONVALUE*>* values = from->GetValues();
  for (XDWORD c = 0; c < values->GetSize(); c++) {
    XFILEJSONVALUE* value = values->GetUnchecked(c);
    if (!value) continue;
    switch (value->GetType()) {
      case XFILEJSONVALUETYPE_OBJECT:
      case XFILEJSONVALUETYPE_ARRAY: {
        XFILEJSONOBJECT* child = static_cast<XFILEJSONOBJECT*>(value->GetValueObject());
        if (!child) break;
        XFILEJSONVALUE* found = SearchValue(name, child);
        if (found) return found;
        break;
      }
      case XFILEJSONVALUETYPE_INTEGER:
      case XFILEJSONVALUETYPE_FLOATING:
      case XFILEJSONVALUETYPE_STRING:
      case XFILEJSONVALUETYPE_BOOLEAN:
      case XFILEJSONVALUETYPE_NULL:
        if (value->GetName() && !value->GetName()->Compare(name)) return value;
        break;
      default:
        break;
    }
  }
  return nullptr;
}

XFILEJSONOBJECT* XFILEJSON::SearchObject(const XSTRING& name, XFILEJSONOBJECT* from) {
  XVECTOR<XFILEJSONVALUE*>* values = from->GetValues();
  for (XDWORD c = 0; c < values->GetSize(); c++) {
    XFILEJSONVALUE* value = values->GetUnchecked(c);
    if (!value) continue;
    XBYTE type = value->GetType();
    if (type != XFILEJSONVALUETYPE_OBJECT && type != XFILEJSONVALUETYPE_ARRAY) continue;
    XFILEJSONOBJECT* child = static_cast<XFILEJSONOBJECT*>(value->GetValueObject());
    if (!child) continue;
    if (value->GetName() && !value->GetName()->Compare(name)) return child;
    if (type == XFILEJSONVALUETYPE_OBJECT) {
      XFILEJSONOBJECT* found = SearchObject(name, child);
      if (found) return found;
      continue;
    }
    // An array: the search goes on inside each element that is itself an object or array.
    XVECTOR<XFILEJSONVALUE*>* elements = child->GetValues();
    for (XDWORD e = 0; e < elements->GetSize(); e++) {
      XFILEJSONVALUE* element = elements->GetUnchecked(e);
      if (!element) continue;
      XBYTE elementtype = element->GetType();
      if (elementtype != XFILEJSONVALUETYPE_OBJECT && elementtype != XFILEJSONVALUETYPE_ARRAY) continue;
      XFILEJSONOBJECT* inner = static_cast<XFILEJSONOBJECT*>(element->GetValueObject());
      if (!inner) continue;
      XFILEJSONOBJECT* found = SearchObject(name, inner);
      if (found) return found;
    }
  }
  return nullptr;
}

void XFILEJSON::Clean() { root = nullptr; }
