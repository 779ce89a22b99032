// The framework's base types, shared by every layer.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t XBYTE;    ///< 8-bit unsigned
typedef uint16_t XWORD;   ///< 16-bit unsigned
typedef uint32_t XDWORD;  ///< 32-bit unsigned
typedef uint64_t XQWORD;  ///< 64-bit unsigned
typedef char16_t XCHAR;   ///< one UTF-16 code unit
