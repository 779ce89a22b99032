// XVARIANT: assignment, release by kind and the text form of each kind.
#include "xvariant.h"

#include <cstring>
#include <new>

#include "xdatetime.h"
#include "xstring.h"

XVARIANT::XVARIANT() { Clean(); }

XVARIANT::~XVARIANT() {
  if (data) Destroy();
  Clean();
}

int XVARIANT::GetSize() { return size; }

void* XVARIANT::GetData() { return data; }

// The old data is released first, so every early return below leaves the variant null.
bool XVARIANT::Set(XBYTE newtype, const void* bytes, int newsize) {
  Destroy();
  if (newtype == XVARIANT_TYPE_NULL) return true;
  // Kinds above 7 hold objects that Destroy deletes as XSTRING or XDATETIME. Raw bytes stored
  // under those kinds would not be such objects.
  if (newtype > XVARIANT_TYPE_RAW || newsize < 0) return false;
  if (newsize == 0) return true;
  XBYTE* block = new (std::nothrow) XBYTE[newsize];
  if (!block) return false;
  // Without source bytes, the block is zero-filled. For example, Set(2, nullptr, 4) prints as "0".
  if (bytes) std::memcpy(block, bytes, static_cast<size_t>(newsize));
  else std::memset(block, 0, static_cast<size_t>(newsize));
  type = newtype;
  size = newsize;
  data = block;
  return true;
}

bool XVARIANT::ToString(XSTRING& text) {
  const XBYTE* bytes = static_cast<const XBYTE*>(data);
  switch (type) {
    case XVARIANT_TYPE_NULL:
      text.Set(u"NULL");
      return true;
    case XVARIANT_TYPE_OBJECT:
      text.Set(u"[Object]");
      return true;
    case XVARIANT_TYPE_INTEGER: {
      // Each numeric kind checks the size before reading, so short data gives false instead of
      // reading past the block.
      if (size < 4) return false;
      int value;
      std::memcpy(&value, bytes, 4);
      text.Format(u"%d", value);
      return true;
    }
    case XVARIANT_TYPE_INTEGER64: {
      if (size < 8) return false;
      XDWORD words[2];
      std::memcpy(words, bytes, 8);
      // Word 0 is the low half and word 1 the high half. For example, words {5, 1} give (1 << 32)
      // | 5 = 4294967301.
      long long value = static_cast<long long>((static_cast<XQWORD>(words[1]) << 32) | words[0]);
      text.Format(u"%lld", value);
      return true;
    }
    case XVARIANT_TYPE_FLOAT: {
      if (size < 4) return false;
      float value;
      std::memcpy(&value, bytes, 4);
      text.Format(u"%f", static_cast<double>(value));
      return true;
    }
    case XVARIANT_TYPE_DOUBLE: {
      if (size < 8) return false;
      double value;
      std::memcpy(&value, bytes, 8);
      text.Format(u"%lf", value);
      return true;
    }
    case XVARIANT_TYPE_CHAR: {
      // Two bytes or more hold a 16-bit character; a single byte is the character itself.
      int character = bytes[0];
      if (size >= 2) {
        XCHAR wide;
        std::memcpy(&wide, bytes, 2);
        character = wide;
      }
      text.Format(u"%c", character);
      return true;
    }
    case XVARIANT_TYPE_STRING:
      text.Format(u"%s", static_cast<XSTRING*>(data)->Get());
      return true;
    case XVARIANT_TYPE_DATE:
      // Each date-time kind passes its own format value to XDATETIME, and that call's result is
      // returned as this method's result.
      return static_cast<XDATETIME*>(data)->GetDateTimeToString(0x42, text);
    case XVARIANT_TYPE_TIME:
      return static_cast<XDATETIME*>(data)->GetDateTimeToString(0x201, text);
    case XVARIANT_TYPE_DATETIME:
      return static_cast<XDATETIME*>(data)->GetDateTimeToString(0x213, text);
    default:
      return false;
  }
}

// The object kinds must be deleted as their own class. Every other kind with data was allocated by
// Set as a byte array.
bool XVARIANT::Destroy() {
  if (data) {
    switch (type) {
      case XVARIANT_TYPE_STRING:
        delete static_cast<XSTRING*>(data);
        break;
      case XVARIANT_TYPE_DATE:
      case XVARIANT_TYPE_TIME:
      case XVARIANT_TYPE_DATETIME:
        delete static_cast<XDATETIME*>(data);
        break;
      default:
        delete[] static_cast<XBYTE*>(data);
        break;
    }
  }
  Clean();
  return true;
}

XVARIANT& XVARIANT::operator=(int value) {
  // Copies the 4 bytes of the int as kind 2, which is what ToString reads back.
  Set(XVARIANT_TYPE_INTEGER, &value, 4);
  return *this;
}

XVARIANT& XVARIANT::operator=(const XCHAR* text) {
  SetText(text);
  return *this;
}

bool XVARIANT::SetInteger64(XDWORD low, XDWORD high) {
  const XDWORD words[2] = {low, high};
  return Set(XVARIANT_TYPE_INTEGER64, words, 8);
}

bool XVARIANT::SetText(const XCHAR* text) {
  Destroy();
  // A null or empty text still gives kind 8, with an empty XSTRING.
  XSTRING* string = new (std::nothrow) XSTRING();
  if (!string) return false;
  // A text that could not be stored leaves the variant null, not holding an empty text.
  if (text && text[0] && !string->Set(text)) {
    delete string;
    return false;
  }
  type = XVARIANT_TYPE_STRING;
  // The size is that of the object, as GetSize documents, not the text length.
  size = static_cast<int>(sizeof(XSTRING));
  data = string;
  return true;
}

bool XVARIANT::SetDateTime(XBYTE newtype, const XDATETIME& datetime) {
  Destroy();
  // Destroy has already run, so a kind outside 9 to 11 leaves the variant null.
  if (newtype < XVARIANT_TYPE_DATE || newtype > XVARIANT_TYPE_DATETIME) return false;
  XDATETIME* copy = new (std::nothrow) XDATETIME();
  if (!copy) return false;
  copy->CopyFrom(&datetime);
  type = newtype;
  size = static_cast<int>(sizeof(XDATETIME));
  data = copy;
  return true;
}

// This only resets the fields and frees nothing. It is called in the constructor or after Destroy
// has released the data.
void XVARIANT::Clean() {
  type = XVARIANT_TYPE_NULL;
  size = 0;
  data = nullptr;
}
