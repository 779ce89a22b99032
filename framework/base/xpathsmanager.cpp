// XPATHSMANAGER: the process-wide table of path sections and how paths are built from it.
#include "xpathsmanager.h"

#include <new>

// Stays null until the first GetInstance call and returns to null after DelInstance, so a later
// GetInstance builds an empty table.
XPATHSMANAGER* XPATHSMANAGER::instance = nullptr;

XPATHSMANAGERSECTION::XPATHSMANAGERSECTION(XBYTE type) {
  Clean();
  this->type = type;
  // The allocation may fail and leave `path` null; callers check GetPath before using it.
  path = new (std::nothrow) XPATH();
}

XPATHSMANAGERSECTION::~XPATHSMANAGERSECTION() {
  delete path;
  Clean();
}

void XPATHSMANAGERSECTION::Clean() {
  type = 0;
  path = nullptr;
}

XPATHSMANAGER::XPATHSMANAGER() { Clean(); }

XPATHSMANAGER::~XPATHSMANAGER() {
  // Sections are owned, so destroying the manager deletes every section and, through each
  // section's destructor, its path.
  DeleteAllPathSections();
  Clean();
}

XPATHSMANAGER* XPATHSMANAGER::GetInstance() {
  if (!instance) instance = new (std::nothrow) XPATHSMANAGER();
  return instance;
}

bool XPATHSMANAGER::DelInstance() {
  if (!instance) return false;
  delete instance;
  instance = nullptr;
  return true;
}

bool XPATHSMANAGER::AddPathSection(XBYTE type, const XSTRING& path) {
  XPATHSMANAGERSECTION* section = GetPathSection(type);
  if (section) {
    XPATH* sectionpath = section->GetPath();
    if (!sectionpath) return false;
    sectionpath->Set(path);
    // An existing section gets a trailing slash even for an empty path, so setting it to empty
    // leaves "/".
    sectionpath->Slash_Add();
    sectionpath->Slash_Normalize(false);
    return true;
  }

  section = new (std::nothrow) XPATHSMANAGERSECTION(type);
  if (!section) return false;
  XPATH* sectionpath = section->GetPath();
  // If the path cannot be set or the table cannot grow, the new section is deleted, path included,
  // and the table is left unchanged.
  if (!sectionpath || !sectionpath->Set(path) || !sections.Add(section)) {
    delete section;
    return false;
  }
  // Only a non-empty path gets the slash, so a new section with an empty path stays empty and
  // GetPathOfSection adds nothing for it.
  if (!sectionpath->IsEmpty()) {
    sectionpath->Slash_Add();
    sectionpath->Slash_Normalize(false);
  }
  return true;
}

bool XPATHSMANAGER::AddPathSection(XBYTE type, const XCHAR* path) {
  XSTRING text(path ? path : u"");
  return AddPathSection(type, text);
}

XPATHSMANAGERSECTION* XPATHSMANAGER::GetPathSection(XBYTE type) const {
  for (XDWORD c = 0; c < sections.GetSize(); c++) {
    XPATHSMANAGERSECTION* section = sections.GetUnchecked(c);
    if (section && section->GetType() == type) return section;
  }
  return nullptr;
}

bool XPATHSMANAGER::GetPathOfSection(XBYTE type, XPATH& out, bool withroot) const {
  out.Empty();
  if (withroot && type != XPATHSMANAGERSECTIONTYPE_ROOT) {
    XPATHSMANAGERSECTION* root = GetPathSection(XPATHSMANAGERSECTIONTYPE_ROOT);
    if (root && root->GetPath()) {
      out.Set(*root->GetPath());
      // Root paths already end with a slash, so this normally returns false and adds nothing. With
      // root '/app/' and a section 'data/', `out` becomes '/app/data/'. A missing root just leaves
      // the section's own path.
      out.Slash_Add();
    }
  }
  XPATHSMANAGERSECTION* section = GetPathSection(type);
  if (section && section->GetPath()) out.Add(*section->GetPath());
  return !out.IsEmpty();
}

bool XPATHSMANAGER::DeleteAllPathSections() {
  if (sections.IsEmpty()) return false;
  // The sections are deleted while the vector still holds their pointers; DeleteAll then frees the
  // array. The reverse order would lose the pointers.
  sections.DeleteContents();
  sections.DeleteAll();
  return true;
}
