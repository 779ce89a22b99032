// The INI reader on hostile bytes in each of the four character formats. What it reads must have
// the shape the format gives (section names upper case and trimmed, no two sections or two keys
// of a section equal ignoring ASCII case, keys and values trimmed), and the sections written
// back as lines must read back the same, except what the format cannot carry: a key without a
// name, a section with an empty name after the first (its "[]" line names no section) and
// texts holding a zero character.
#include <string>
#include <utility>
#include <vector>

#include "fuzzsupport.h"
#include "testtext.h"
#include "xfileini.h"
#include "xstring.h"

namespace {

using KEYS = std::vector<std::pair<std::u16string, std::u16string>>;
using MODEL = std::vector<std::pair<std::u16string, KEYS>>;

using testsupport::Text;

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameFolded(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

/// Trimmed of blanks at both ends. A text holding a zero character (a NUL byte of the file) is
/// a text only up to it, and the trimming rules say nothing about it.
bool Trimmed(const std::u16string& s) {
  if (s.find(u'\0') != std::u16string::npos) return true;
  return s.empty() || (s.front() != u' ' && s.back() != u' ');
}

MODEL Read(XFILEINI& ini) {
  MODEL model;
  for (XDWORD i = 0; i < ini.GetNSections(); i++) {
    XFILEINISECTION* section = ini.GetSection(i);
    FUZZ_CHECK(section);
    KEYS keys;
    XSTRING key, value;
    section->ResetSelectionKey();
    while (section->GetNextKey(key, value)) keys.emplace_back(Text(key), Text(value));
    FUZZ_CHECK(keys.size() == section->GetNKeys());
    model.emplace_back(Text(*section->GetName()), std::move(keys));
  }
  return model;
}

void CheckShape(const MODEL& model) {
  for (size_t i = 0; i < model.size(); i++) {
    const std::u16string& name = model[i].first;
    FUZZ_CHECK(Trimmed(name));
    // Upper case, unless it holds a zero character (see Trimmed).
    if (name.find(u'\0') == std::u16string::npos)
      for (char16_t c : name) FUZZ_CHECK(!(c >= u'a' && c <= u'z'));
    for (size_t j = 0; j < i; j++) FUZZ_CHECK(!SameFolded(model[j].first, name));
    const KEYS& keys = model[i].second;
    for (size_t k = 0; k < keys.size(); k++) {
      FUZZ_CHECK(Trimmed(keys[k].first));
      FUZZ_CHECK(Trimmed(keys[k].second));
      for (size_t m = 0; m < k; m++) FUZZ_CHECK(!SameFolded(keys[m].first, keys[k].first));
    }
  }
}

/// What a rewrite keeps of `model`: keys without a name go, and so does the section with the
/// empty name when no key is left in it (its "[]" line alone makes no section).
MODEL Representable(const MODEL& model) {
  MODEL kept;
  for (size_t i = 0; i < model.size(); i++) {
    KEYS keys;
    for (const auto& key : model[i].second)
      if (!key.first.empty()) keys.push_back(key);
    if (model[i].first.empty() && keys.empty()) continue;
    kept.emplace_back(model[i].first, std::move(keys));
  }
  return kept;
}

/// A section with an empty name after the first, or a text holding a zero character (a 0xF8
/// to 0xFF byte reads as one, and texts are written only up to it): not carried by a rewrite.
bool Unwritable(const MODEL& model) {
  const auto zero = [](const std::u16string& s) { return s.find(u'\0') != std::u16string::npos; };
  for (size_t i = 0; i < model.size(); i++) {
    if ((i > 0 && model[i].first.empty()) || zero(model[i].first)) return true;
    for (const auto& key : model[i].second)
      if (zero(key.first) || zero(key.second)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallKinds();
  FUZZREADER in(data, size);
  XFILEINI ini;
  FuzzAddLines(in, ini);
  FUZZ_CHECK(ini.ConvertFromLines());
  ini.DeleteAllLines();
  const MODEL first = Read(ini);
  CheckShape(first);

  if (first.empty()) {
    FUZZ_CHECK(!ini.ConvertToLines());
    return 0;
  }
  FUZZ_CHECK(ini.ConvertToLines());
  FUZZ_CHECK(ini.ConvertFromLines());
  ini.DeleteAllLines();
  const MODEL second = Read(ini);
  CheckShape(second);
  if (!Unwritable(first)) FUZZ_CHECK(Representable(second) == Representable(first));
  ini.DeleteAllSections();
  return 0;
}
