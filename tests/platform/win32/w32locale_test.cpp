// Contract of the stand-in's locale operations: the user's language from the host's locale
// variables and its English name through GetLocaleInfoW.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "norvane_win32.h"
#include "w32testseams.h"

namespace {

// Sets the three locale variables for one test and puts the old values back afterwards.
class LocaleVariables {
 public:
  // Each of the three calls takes one of the three slots of saved_; a null argument unsets the
  // variable for the test instead of setting it.
  LocaleVariables(const char* lcall, const char* lcmessages, const char* lang) {
    Save("LC_ALL", lcall);
    Save("LC_MESSAGES", lcmessages);
    Save("LANG", lang);
  }
  // Restores every variable Save recorded: one that existed gets its copied old value back, and
  // one that did not is removed again.
  ~LocaleVariables() {
    for (int c = 0; c < count_; c++) {
      if (saved_[c].had) {
        setenv(saved_[c].name, saved_[c].value.c_str(), 1);
      } else {
        unsetenv(saved_[c].name);
      }
    }
  }

 private:
  // The old value is copied into a std::string before setenv runs, because the text getenv pointed
  // at may be overwritten by setenv. A variable that was unset is recorded with had false and an
  // empty value.
  void Save(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_[count_++] = {name, old != nullptr, old ? old : ""};
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  struct SAVED {
    const char* name;
    bool had;
    std::string value;
  };
  SAVED saved_[3];
  int count_ = 0;
};

// GetLocaleInfoW counts the terminator in its result, so n - 1 characters are kept: for English it
// returns 8 and the string holds 7. Any failure, meaning n of zero or less, gives an empty string,
// which is how the cases without a language are checked.
std::u16string EnglishName(LCID locale) {
  WCHAR buffer[256] = {};
  int n = GetLocaleInfoW(locale, LOCALE_SENGLANGUAGE, buffer, 256);
  if (n <= 0) return u"";
  return std::u16string(buffer, static_cast<size_t>(n - 1));
}

}  // namespace

TEST(W32Locale, UserLanguageFollowsTheFirstNonEmptyVariable) {
  struct CASE {
    const char* lcall;
    const char* lcmessages;
    const char* lang;
    LCID lcid;
    const char16_t* name;
  };
  const CASE cases[] = {
      {nullptr, nullptr, "es_ES.UTF-8", 0x0C0A, u"Spanish"},
      {nullptr, "de_DE.UTF-8", "es_ES.UTF-8", 0x0407, u"German"},
      {"fr_FR", "de_DE.UTF-8", "es_ES.UTF-8", 0x040C, u"French"},
      {"", "", "en_GB.UTF-8", 0x0409, u"English"},  // empty values count as unset
      {nullptr, nullptr, "pt_BR@euro", 0x0816, u"Portuguese"},
      {nullptr, nullptr, "C.UTF-8", 0x0409, u"English"},
      {nullptr, nullptr, "POSIX", 0x0409, u"English"},
      {nullptr, nullptr, nullptr, 0x0409, u"English"},  // nothing set: the C locale
      {nullptr, nullptr, "xx_YY.UTF-8", LOCALE_CUSTOM_UNSPECIFIED, u""},
      {nullptr, nullptr, "ast_ES.UTF-8", LOCALE_CUSTOM_UNSPECIFIED, u""},
  };
  for (const CASE& c : cases) {
    // Built inside the loop, so each case sets its own variables, and the destructor puts the
    // host's values back before the next case.
    LocaleVariables variables(c.lcall, c.lcmessages, c.lang);
    SCOPED_TRACE(c.lang ? c.lang : "(no LANG)");
    EXPECT_EQ(GetUserDefaultLCID(), c.lcid);
    EXPECT_EQ(EnglishName(GetUserDefaultLCID()), c.name);
    // LOCALE_USER_DEFAULT must name the same language as the LCID that GetUserDefaultLCID
    // returned.
    EXPECT_EQ(EnglishName(LOCALE_USER_DEFAULT), c.name);
  }
}

TEST(W32Locale, AnotherCountryStillNamesItsLanguage) {
  EXPECT_EQ(EnglishName(0x0809), u"English");  // English (United Kingdom)
  EXPECT_EQ(EnglishName(0x080A), u"Spanish");  // Spanish (Mexico)
  SetLastError(0);
  EXPECT_EQ(EnglishName(0x0000), u"");
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(W32Locale, BufferSizesAndRefusedItems) {
  WCHAR buffer[8] = {};
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SENGLANGUAGE, nullptr, 0), 8);  // "English" + 0
  SetLastError(0);
  // Seven characters hold the name but not its terminator, so the call fails instead of
  // truncating.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SENGLANGUAGE, buffer, 7), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The LOCALE_NOUSEROVERRIDE flag rides along with the item and is accepted; a buffer of exactly
  // 8 succeeds.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SENGLANGUAGE | LOCALE_NOUSEROVERRIDE, buffer, 8), 8);
  EXPECT_EQ(std::u16string(buffer), u"English");
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(0x0409, 0x0002, buffer, 8), 0);  // an item the stand-in does not know
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST(W32Locale, FaultSeamFailsTheCall) {
  WCHAR buffer[256] = {};
  // Armed without a skip count, the fault hits only the very next GetLocaleInfoW call: the second
  // call below answers normally.
  w32::FailNext("GetLocaleInfoW", ERROR_NOT_ENOUGH_MEMORY);
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SENGLANGUAGE, buffer, 256), 0);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SENGLANGUAGE, buffer, 256), 8);
}
