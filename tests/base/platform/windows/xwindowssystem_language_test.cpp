// XWINDOWSSYSTEM::GetLanguage: the user's language as an id of the language table, from the
// locale the platform reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "norvane_win32.h"
#include "w32testseams.h"
#include "xsystem.h"
#include "xwindowssystem.h"

namespace {

// Sets LANG alone for one test (the other locale variables cleared) and restores all three.
class HostLanguage {
 public:
  explicit HostLanguage(const char* lang) {
    for (int c = 0; c < 3; c++) {
      const char* old = std::getenv(names_[c]);
      had_[c] = old != nullptr;
      if (old) old_[c] = old;
      unsetenv(names_[c]);
    }
    if (lang) setenv("LANG", lang, 1);
  }
  ~HostLanguage() {
    for (int c = 0; c < 3; c++) {
      if (had_[c]) {
        setenv(names_[c], old_[c].c_str(), 1);
      } else {
        unsetenv(names_[c]);
      }
    }
  }

 private:
  const char* names_[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  bool had_[3] = {};
  std::string old_[3];
};

}  // namespace

TEST(XWindowsSystemLanguage, LanguageIdFromTheHostLocale) {
  struct CASE {
    const char* lang;
    int id;
  };
  const CASE cases[] = {
      {"en_US.UTF-8", 40}, {"es_ES.UTF-8", 149}, {"de_DE.UTF-8", 51}, {"fr_CA", 47},
      {"C", 40},           {nullptr, 40},
      {"el_GR.UTF-8", 0},  // the platform says "Greek", the table "Greek Modern (1453-)"
      {"xx_XX.UTF-8", 0},  // a language the platform does not know
  };
  XWINDOWSSYSTEM system;
  for (const CASE& c : cases) {
    HostLanguage language(c.lang);
    EXPECT_EQ(system.GetLanguage(), c.id) << (c.lang ? c.lang : "(none)");
  }
}

TEST(XWindowsSystemLanguage, FailedPlatformCallGivesNoLanguage) {
  HostLanguage language("es_ES.UTF-8");
  XWINDOWSSYSTEM system;
  w32::FailNext("GetLocaleInfoW", ERROR_INVALID_PARAMETER);
  EXPECT_EQ(system.GetLanguage(), 0);
  EXPECT_EQ(system.GetLanguage(), 149);
  XSYSTEM base;
  EXPECT_EQ(base.GetLanguage(), 0);
}
