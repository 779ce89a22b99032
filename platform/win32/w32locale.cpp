// Only POSIX code that stands in for the Win32 locale operations: the user's language
// comes from the host's locale variables, its English name from a small table.
#include "w32locale.h"

#include <cstdlib>
#include <cstring>

#include "w32fault.h"
#include "w32kernel.h"

namespace {

// Each row serves both ways: LocaleFromName maps code to number, GetLocaleInfoW maps number to
// English name.
struct LOCALEROW {
  const char* code;     // ISO 639-1 code as the host's locale names write it
  LANGID langid;        // primary language with its default sub-language
  const WCHAR* name;    // LOCALE_SENGLANGUAGE
};

// The languages the stand-in knows, with the numbers and English names Windows gives them.
const LOCALEROW localerows[] = {
    {"af", 0x0436, u"Afrikaans"},  {"am", 0x045E, u"Amharic"},    {"ar", 0x0401, u"Arabic"},
    {"as", 0x044D, u"Assamese"},   {"az", 0x042C, u"Azerbaijani"}, {"ba", 0x046D, u"Bashkir"},
    {"be", 0x0423, u"Belarusian"}, {"bg", 0x0402, u"Bulgarian"},  {"bn", 0x0445, u"Bengali"},
    {"bo", 0x0451, u"Tibetan"},    {"br", 0x047E, u"Breton"},     {"bs", 0x141A, u"Bosnian"},
    {"ca", 0x0403, u"Catalan"},    {"co", 0x0483, u"Corsican"},   {"cs", 0x0405, u"Czech"},
    {"cy", 0x0452, u"Welsh"},      {"da", 0x0406, u"Danish"},     {"de", 0x0407, u"German"},
    {"dv", 0x0465, u"Divehi"},     {"el", 0x0408, u"Greek"},      {"en", 0x0409, u"English"},
    {"es", 0x0C0A, u"Spanish"},    {"et", 0x0425, u"Estonian"},   {"eu", 0x042D, u"Basque"},
    {"fa", 0x0429, u"Persian"},    {"fi", 0x040B, u"Finnish"},    {"fo", 0x0438, u"Faroese"},
    {"fr", 0x040C, u"French"},     {"fy", 0x0462, u"Frisian"},    {"ga", 0x083C, u"Irish"},
    {"gl", 0x0456, u"Galician"},   {"gu", 0x0447, u"Gujarati"},   {"ha", 0x0468, u"Hausa"},
    {"he", 0x040D, u"Hebrew"},     {"hi", 0x0439, u"Hindi"},      {"hr", 0x041A, u"Croatian"},
    {"hu", 0x040E, u"Hungarian"},  {"hy", 0x042B, u"Armenian"},   {"id", 0x0421, u"Indonesian"},
    {"ig", 0x0470, u"Igbo"},       {"is", 0x040F, u"Icelandic"},  {"it", 0x0410, u"Italian"},
    {"iu", 0x045D, u"Inuktitut"},  {"ja", 0x0411, u"Japanese"},   {"ka", 0x0437, u"Georgian"},
    {"kk", 0x043F, u"Kazakh"},     {"kl", 0x046F, u"Greenlandic"}, {"km", 0x0453, u"Khmer"},
    {"kn", 0x044B, u"Kannada"},    {"ko", 0x0412, u"Korean"},     {"ky", 0x0440, u"Kyrgyz"},
    {"lb", 0x046E, u"Luxembourgish"}, {"lo", 0x0454, u"Lao"},     {"lt", 0x0427, u"Lithuanian"},
    {"lv", 0x0426, u"Latvian"},    {"mi", 0x0481, u"Maori"},      {"mk", 0x042F, u"Macedonian"},
    {"ml", 0x044C, u"Malayalam"},  {"mn", 0x0450, u"Mongolian"},  {"mr", 0x044E, u"Marathi"},
    {"ms", 0x043E, u"Malay"},      {"mt", 0x043A, u"Maltese"},    {"nb", 0x0414, u"Norwegian"},
    {"ne", 0x0461, u"Nepali"},     {"nl", 0x0413, u"Dutch"},      {"nn", 0x0814, u"Norwegian Nynorsk"},
    {"no", 0x0414, u"Norwegian"},  {"oc", 0x0482, u"Occitan"},    {"or", 0x0448, u"Odia"},
    {"pa", 0x0446, u"Punjabi"},    {"pl", 0x0415, u"Polish"},     {"ps", 0x0463, u"Pashto"},
    {"pt", 0x0816, u"Portuguese"}, {"qu", 0x046B, u"Quechua"},    {"rm", 0x0417, u"Romansh"},
    {"ro", 0x0418, u"Romanian"},   {"ru", 0x0419, u"Russian"},    {"rw", 0x0487, u"Kinyarwanda"},
    {"sa", 0x044F, u"Sanskrit"},   {"se", 0x043B, u"Sami"},       {"si", 0x045B, u"Sinhala"},
    {"sk", 0x041B, u"Slovak"},     {"sl", 0x0424, u"Slovenian"},  {"sq", 0x041C, u"Albanian"},
    {"sr", 0x241A, u"Serbian"},    {"sv", 0x041D, u"Swedish"},    {"sw", 0x0441, u"Swahili"},
    {"ta", 0x0449, u"Tamil"},      {"te", 0x044A, u"Telugu"},     {"tg", 0x0428, u"Tajik"},
    {"th", 0x041E, u"Thai"},       {"tk", 0x0442, u"Turkmen"},    {"tn", 0x0432, u"Tswana"},
    {"tr", 0x041F, u"Turkish"},    {"tt", 0x0444, u"Tatar"},      {"ug", 0x0480, u"Uyghur"},
    {"uk", 0x0422, u"Ukrainian"},  {"ur", 0x0420, u"Urdu"},       {"uz", 0x0443, u"Uzbek"},
    {"vi", 0x042A, u"Vietnamese"}, {"wo", 0x0488, u"Wolof"},      {"xh", 0x0434, u"Xhosa"},
    {"yo", 0x046A, u"Yoruba"},     {"zh", 0x0804, u"Chinese"},    {"zu", 0x0435, u"Zulu"},
};

// 0x0814 matches the "nn" row exactly and gives "Norwegian Nynorsk", though its low 10 bits equal
// those of 0x0414; 0x040A has no row and falls to the second loop, where the "es" row (0x0C0A,
// same low bits) gives "Spanish". In each loop the first row in table order wins, so "nb" is found
// before "no".
const LOCALEROW* FindByLangID(LANGID langid) {
  // An exact number first, then any row of the same primary language (the low 10 bits),
  // so that a locale of another country still names its language.
  for (const LOCALEROW& row : localerows) {
    if (row.langid == langid) return &row;
  }
  for (const LOCALEROW& row : localerows) {
    if ((row.langid & 0x3FF) == (langid & 0x3FF)) return &row;
  }
  return nullptr;
}

// A variable set to the empty text is passed over as if unset; null when none has a value.
const char* HostLocaleName() {
  static const char* const variables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* variable : variables) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return nullptr;
}

}  // namespace

namespace w32 {

LCID LocaleFromName(const char* name) {
  // No setting at all means the C locale, whose messages are English.
  if (!name || !*name) return 0x0409;
  // The language code is the part before the first '_', '.' or '@', lowercased: "es_ES.UTF-8"
  // gives "es" and so 0x0C0A, "C.UTF-8" gives "c" and so 0x0409.
  char language[8] = {};
  size_t length = 0;
  while (name[length] && name[length] != '_' && name[length] != '.' && name[length] != '@') {
    // A code of 8 or more characters is in no row; it is refused before the copy would overwrite
    // the buffer's last zero.
    if (length + 1 >= sizeof(language)) return LOCALE_CUSTOM_UNSPECIFIED;
    char c = name[length];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    language[length++] = c;
  }
  // "POSIX" arrives here lowercased, as "posix".
  if (!std::strcmp(language, "c") || !std::strcmp(language, "posix")) return 0x0409;
  // Only the language is matched, not the country: "pt_BR" gives the "pt" row's number, 0x0816.
  for (const LOCALEROW& row : localerows) {
    if (!std::strcmp(row.code, language)) return row.langid;
  }
  return LOCALE_CUSTOM_UNSPECIFIED;
}

}  // namespace w32

LCID GetUserDefaultLCID() { return w32::LocaleFromName(HostLocaleName()); }

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
  if (w32::InjectedFault("GetLocaleInfoW")) return 0;
  // LOCALE_NOUSEROVERRIDE is accepted and has no effect; any other item fails.
  if ((type & ~LOCALE_NOUSEROVERRIDE) != LOCALE_SENGLANGUAGE) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // data may be null only when size is 0, which asks for the room needed.
  if (size < 0 || (size > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Both pseudo-locales become the user's locale; the host has no separate system setting.
  if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT) locale = GetUserDefaultLCID();
  // Only the low 16 bits, the language number, are looked up; a zero number or
  // LOCALE_CUSTOM_UNSPECIFIED has no row.
  const LOCALEROW* row = (locale == LOCALE_CUSTOM_UNSPECIFIED || (locale & 0xFFFF) == 0)
                             ? nullptr
                             : FindByLangID(static_cast<LANGID>(locale & 0xFFFF));
  if (!row) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // needed counts the terminator: "English" (7 letters) gives 8.
  int needed = 1;
  while (row->name[needed - 1]) needed++;
  // With size 0 nothing is written; only the room is reported.
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int c = 0; c < needed; c++) data[c] = row->name[c];
  return needed;
}
