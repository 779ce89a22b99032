// XFILEINI: parsing lines into sections and keys, and turning them back into lines.
#include "xfileini.h"

#include <new>
#include <string>
#include <unordered_map>

namespace {

// A name with ASCII letters upper-cased: the key under which sections and keys that compare
// equal with ASCII case ignored meet.
std::u16string Folded(const XSTRING& name) {
  std::u16string folded(name.Get() ? name.Get() : u"", name.GetSize());
  for (char16_t& c : folded)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
  return folded;
}

bool IsLineBlank(XCHAR c) { return c == u' ' || c == u'\t'; }

void TrimBlanks(XSTRING& text) {
  text.DeleteCharacter(u' ', XSTRINGCONTEXT_ATFIRST);
  text.DeleteCharacter(u' ', XSTRINGCONTEXT_ATEND);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// XFILEINISECTION

XFILEINISECTION::XFILEINISECTION() { Clean(); }

XFILEINISECTION::~XFILEINISECTION() {
  DeleteAllKeys();
  Clean();
}

void XFILEINISECTION::Clean() { selectedkey = 0; }

XFILEINIKEY* XFILEINISECTION::FindKey(const XSTRING& key) {
  for (XDWORD c = 0; c < keys.GetSize(); c++) {
    XFILEINIKEY* entry = keys.GetUnchecked(c);
    if (entry && !entry->GetKey()->Compare(key, true)) return entry;
  }
  return nullptr;
}

bool XFILEINISECTION::SetKey(const XSTRING& key, const XSTRING& value) {
  XFILEINIKEY* entry = FindKey(key);
  if (entry) return entry->SetKey(key) && entry->SetValue(value);
  return AddKey(key, value) != nullptr;
}

XFILEINIKEY* XFILEINISECTION::AddKey(const XSTRING& key, const XSTRING& value) {
  XFILEINIKEY* entry = new (std::nothrow) XFILEINIKEY();
  if (!entry) return nullptr;
  if (!entry->SetKey(key) || !entry->SetValue(value) || !keys.Add(entry)) {
    delete entry;
    return nullptr;
  }
  return entry;
}

bool XFILEINISECTION::GetNextKey(XSTRING& key, XSTRING& value) {
  XFILEINIKEY* entry = keys.Get(selectedkey);
  if (!entry) return false;
  key.Set(*entry->GetKey());
  value.Set(*entry->GetValue());
  selectedkey++;
  return true;
}

bool XFILEINISECTION::ResetSelectionKey() {
  selectedkey = 0;
  return true;
}

bool XFILEINISECTION::DeleteAllKeys() {
  name.Empty();
  selectedkey = 0;
  if (keys.IsEmpty()) return false;
  keys.DeleteContents();
  keys.DeleteAll();
  return true;
}

// ---------------------------------------------------------------------------------------------
// XFILEINI

XFILEINI::XFILEINI() { Clean(); }

XFILEINI::~XFILEINI() {
  // A holder that needs to know whether the sections reached the disk closes before this.
  if (IsOpen()) (void)Close();
  DeleteAllSections();
  Clean();
}

void XFILEINI::Clean() {
  selectedsection = 0;
  readfault = false;
}

bool XFILEINI::Open(const XSTRING& path, bool readonly) {
  if (!XFILETXT::Open(path, readonly)) return false;
  Serialization(true);
  return true;
}

bool XFILEINI::Close() {
  bool written = false;
  if (readfault) {
    // The sections hold only what was read before the error: writing them would replace
    // the rest of the file with nothing.
    readfault = false;
  } else {
    written = Serialization(false);
  }
  bool closed = XFILETXT::Close();
  return written && closed;
}

XFILEINISECTION* XFILEINI::FindSection(const XSTRING& name, XDWORD* index) const {
  auto found = sectionindex.find(Folded(name));
  if (found == sectionindex.end()) return nullptr;
  XFILEINISECTION* section = sections.Get(found->second);
  if (!section) return nullptr;
  if (index) *index = found->second;
  return section;
}

bool XFILEINI::SelectSection(const XSTRING& name) {
  XDWORD index = 0;
  XFILEINISECTION* section = FindSection(name, &index);
  if (!section) return false;
  selectedsection = index;
  section->ResetSelectionKey();
  return true;
}

bool XFILEINI::SelectSection(const XCHAR* name) {
  XSTRING text(name ? name : u"");
  return SelectSection(text);
}

bool XFILEINI::CreateSection(const XSTRING& name) {
  if (SelectSection(name)) return false;
  return AppendSection(name) != nullptr;
}

XFILEINISECTION* XFILEINI::AppendSection(const XSTRING& name) {
  XFILEINISECTION* section = new (std::nothrow) XFILEINISECTION();
  if (!section) return nullptr;
  if ((name.GetSize() && !section->SetName(name)) || !sections.Add(section)) {
    delete section;
    return nullptr;
  }
  selectedsection = sections.GetSize() - 1;
  // A later section of a name already met is never found: the first one keeps its place.
  sectionindex.emplace(Folded(name), selectedsection);
  return section;
}

bool XFILEINI::ReadValue(const XSTRING& section, const XSTRING& key, XSTRING& value) {
  value.Empty();
  if (!SelectSection(section)) return false;
  XFILEINISECTION* selected = sections.Get(selectedsection);
  XFILEINIKEY* entry = selected ? selected->FindKey(key) : nullptr;
  if (!entry) return false;
  value.Set(*entry->GetValue());
  return true;
}

bool XFILEINI::ReadValue(const XCHAR* section, const XCHAR* key, XSTRING& value) {
  XSTRING sectiontext(section ? section : u"");
  XSTRING keytext(key ? key : u"");
  return ReadValue(sectiontext, keytext, value);
}

bool XFILEINI::WriteValue(const XSTRING& section, const XSTRING& key, const XSTRING& value) {
  if (!SelectSection(section)) {
    CreateSection(section);
    if (!SelectSection(section)) return false;
  }
  XFILEINISECTION* selected = sections.Get(selectedsection);
  return selected && selected->SetKey(key, value);
}

bool XFILEINI::WriteValue(const XCHAR* section, const XCHAR* key, const XSTRING& value) {
  XSTRING sectiontext(section ? section : u"");
  XSTRING keytext(key ? key : u"");
  return WriteValue(sectiontext, keytext, value);
}

bool XFILEINI::GetSectionName(const XSTRING& line, XSTRING& name) {
  name.Empty();
  const XDWORD size = line.GetSize();
  const XCHAR* text = line.Get();
  XDWORD start = 0;
  while (start < size && IsLineBlank(text[start])) start++;
  // Only a line that starts with "[" names a section: a value such as a filter text
  // "[192.168.001.020]" keeps its key in the section it belongs to.
  if (start >= size || text[start] != u'[') return false;
  start++;
  XDWORD end = start;
  while (end < size && text[end] != u']') end++;
  if (end == start) return false;
  name.Set(text + start, end - start);
  name.ToUpperCase();
  TrimBlanks(name);
  return true;
}

bool XFILEINI::GetKeyAndValue(const XSTRING& line, XSTRING& key, XSTRING& value) {
  key.Empty();
  value.Empty();
  const int equal = line.FindCharacter(u'=');
  if (equal < 0) return false;
  if (equal == 0) return false;  // no key text at all
  const XCHAR* text = line.Get();
  key.Set(text, static_cast<XDWORD>(equal));
  const XDWORD rest = line.GetSize() - static_cast<XDWORD>(equal) - 1;
  if (rest) value.Set(text + equal + 1, rest);
  TrimBlanks(key);
  TrimBlanks(value);
  return true;
}

bool XFILEINI::ConvertFromLines() {
  DeleteAllSections();
  // The sections and, for each, its keys are found through indexes built while reading, so
  // that reading stays linear in the lines; what they find is what FindSection and FindKey
  // would (every section and key read is the first of its name).
  struct INDEXEDSECTION {
    XFILEINISECTION* section;
    std::unordered_map<std::u16string, XFILEINIKEY*> keys;
  };
  std::unordered_map<std::u16string, INDEXEDSECTION> index;
  INDEXEDSECTION* currentsection = nullptr;  // the section of `current`, once it exists
  XSTRING current;
  XSTRING name;
  XSTRING key;
  XSTRING value;
  // The section of that name, appended when there is none yet; null when memory is short.
  auto sectionof = [&](const XSTRING& sectionname) -> INDEXEDSECTION* {
    std::u16string folded = Folded(sectionname);
    auto found = index.find(folded);
    if (found != index.end()) return &found->second;
    XFILEINISECTION* made = AppendSection(sectionname);
    if (!made) return nullptr;
    return &index.emplace(std::move(folded), INDEXEDSECTION{made, {}}).first->second;
  };
  for (int c = 0; c < GetNLines(); c++) {
    XSTRING* line = GetLine(c);
    if (!line) continue;
    if (GetSectionName(*line, name)) {
      currentsection = sectionof(name);
      current.Set(name);
    } else if (GetKeyAndValue(*line, key, value)) {
      if (!currentsection) currentsection = sectionof(current);
      if (!currentsection) continue;
      std::u16string folded = Folded(key);
      auto found = currentsection->keys.find(folded);
      if (found != currentsection->keys.end()) {
        found->second->SetKey(key);
        found->second->SetValue(value);
      } else if (XFILEINIKEY* entry = currentsection->section->AddKey(key, value)) {
        currentsection->keys.emplace(std::move(folded), entry);
      }
    }
  }
  selectedsection = 0;
  return true;
}

bool XFILEINI::ConvertToLines() {
  if (sections.IsEmpty()) return false;
  XSTRING line;
  for (XDWORD c = 0; c < sections.GetSize(); c++) {
    XFILEINISECTION* section = sections.GetUnchecked(c);
    if (!section) continue;
    AddLine(u" ");
    line.Set(u"[");
    line.Add(*section->GetName());
    line.Add(u"]");
    AddLine(line);
    XSTRING key;
    XSTRING value;
    section->ResetSelectionKey();
    while (section->GetNextKey(key, value)) {
      line.Set(key);
      line.Add(u"=");
      line.Add(value);
      AddLine(line);
    }
    section->ResetSelectionKey();
  }
  return true;
}

bool XFILEINI::Serialization(bool read) {
  XFILE* primary = GetPrimaryFile();
  if (primary) primary->SetPosition(0);
  DeleteAllLines();

  bool result;
  if (read) {
    readfault = !ReadAllFile();
    result = ConvertFromLines();
  } else {
    result = ConvertToLines();
    // A write that did not reach the disk is reported: the caller must not take the
    // file for saved.
    if (result) result = WriteAllFile();
  }
  DeleteAllLines();
  return result;
}

bool XFILEINI::DeleteAllSections() {
  selectedsection = 0;
  sectionindex.clear();
  if (sections.IsEmpty()) return false;
  sections.DeleteContents();
  sections.DeleteAll();
  return true;
}
