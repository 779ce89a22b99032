// Only the Win32 locale operations that the Windows kinds call, standing in on POSIX.
#pragma once

#include "w32types.h"

typedef DWORD LCID;
typedef DWORD LCTYPE;
typedef WORD LANGID;

#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_CUSTOM_UNSPECIFIED 0x1000u
#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_SENGLANGUAGE 0x00001001u

/// The user's locale. The host has no such number: it is derived from the first non-empty
/// of LC_ALL, LC_MESSAGES and LANG (the order in which POSIX picks the message language).
/// "C" and "POSIX" count as English (United States), 0x0409; a language the stand-in does
/// not know gives LOCALE_CUSTOM_UNSPECIFIED, whose information GetLocaleInfoW refuses.
LCID GetUserDefaultLCID();

/// Copies one item of a locale's information into `data` (room for `size` characters,
/// terminator included) and gives the characters written with the terminator, or with
/// `size` 0 the room needed. Only LOCALE_SENGLANGUAGE (the language's English name) is
/// known; other items fail with ERROR_INVALID_FLAGS, an unknown locale with
/// ERROR_INVALID_PARAMETER, a short buffer with ERROR_INSUFFICIENT_BUFFER (each giving 0).
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);

namespace w32 {

/// The locale that a locale-name text such as "es_ES.UTF-8" or "de" stands for, as
/// GetUserDefaultLCID would derive it.
LCID LocaleFromName(const char* name);

}  // namespace w32
