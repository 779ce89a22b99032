// XWINDOWSREGISTRYKEY: registry values to and from variants, by their registry type.
#include "xwindowsregistrykey.h"

#include "xstring.h"
#include "xvariant.h"

namespace {

const DWORD READROOM = 256;

XDWORD LittleEndian32(const BYTE* b) {
  return static_cast<XDWORD>(b[0]) | static_cast<XDWORD>(b[1]) << 8 | static_cast<XDWORD>(b[2]) << 16 |
         static_cast<XDWORD>(b[3]) << 24;
}

XDWORD BigEndian32(const BYTE* b) {
  return static_cast<XDWORD>(b[0]) << 24 | static_cast<XDWORD>(b[1]) << 16 | static_cast<XDWORD>(b[2]) << 8 |
         static_cast<XDWORD>(b[3]);
}

}  // namespace

bool XWINDOWSREGISTRYKEY::ReadValue(const XCHAR* name, XVARIANT& value) {
  if (!handle) return false;

  // One byte more than the room asked for stays zero, so a text that fills the room ends.
  BYTE buffer[READROOM + 2] = {};
  DWORD size = READROOM;
  DWORD type = valuetype;
  LSTATUS status = RegQueryValueExW(handle, WinText(name), nullptr, &type, buffer, &size);
  // The platform writes the type also when the value is too long for the room.
  valuetype = type;
  if (status != ERROR_SUCCESS) return false;

  switch (valuetype) {
    case REG_NONE:
      return false;
    case REG_SZ: {
      XDWORD characters = size / 2;
      const XCHAR* text = reinterpret_cast<const XCHAR*>(buffer);
      XDWORD length = 0;
      while (length < characters && text[length]) length++;
      XSTRING copy;
      copy.Set(text, length);
      return value.SetText(copy.Get());
    }
    case REG_BINARY:
    case REG_MULTI_SZ:
      return value.Set(XVARIANT_TYPE_OBJECT, buffer, static_cast<int>(size));
    case REG_DWORD:
      value = static_cast<int>(LittleEndian32(buffer));
      return true;
    case REG_DWORD_BIG_ENDIAN:
      value = static_cast<int>(BigEndian32(buffer));
      return true;
    case REG_QWORD:
      return value.SetInteger64(LittleEndian32(buffer), LittleEndian32(buffer + 4));
    default:
      // REG_EXPAND_SZ, REG_LINK and the resource lists are read but not taken over.
      return valuetype <= REG_QWORD;
  }
}

bool XWINDOWSREGISTRYKEY::WriteValue(const XCHAR* name, XVARIANT& value) {
  if (!handle) return false;

  DWORD type = valuetype;
  if (type == REG_NONE) {
    switch (value.GetType()) {
      case XVARIANT_TYPE_INTEGER:
        type = REG_DWORD;
        break;
      case XVARIANT_TYPE_INTEGER64:
      case XVARIANT_TYPE_DOUBLE:
        type = REG_QWORD;
        break;
      case XVARIANT_TYPE_CHAR:
      case XVARIANT_TYPE_RAW:
      case XVARIANT_TYPE_STRING:
        type = REG_SZ;
        break;
      default:
        break;
    }
  }

  const BYTE* bytes = nullptr;
  DWORD size = 0;
  switch (value.GetType()) {
    case XVARIANT_TYPE_STRING: {
      XSTRING* text = static_cast<XSTRING*>(value.GetData());
      bytes = reinterpret_cast<const BYTE*>(text->Get());
      size = (text->GetSize() + 1) * 2;
      break;
    }
    case XVARIANT_TYPE_DATE:
    case XVARIANT_TYPE_TIME:
    case XVARIANT_TYPE_DATETIME:
      return false;  // the object's memory is no value anybody could read back
    default:
      bytes = static_cast<const BYTE*>(value.GetData());
      size = static_cast<DWORD>(value.GetSize());
      break;
  }
  return RegSetValueExW(handle, WinText(name), 0, type, bytes, size) == ERROR_SUCCESS;
}

bool XWINDOWSREGISTRYKEY::DeleteValue(const XCHAR* name) {
  if (!handle) return false;
  return RegDeleteValueW(handle, WinText(name)) == ERROR_SUCCESS;
}
