// XWINDOWSDIR: existence, creation level by level, removal depth first and listings.
#include "xwindowsdir.h"

#include <new>

#include "xstring.h"
#include "xwindowsplatform.h"

namespace {

// The characters GetCurrentDirectoryW is first given room for; a longer directory is read
// again with the room it asks for.
constexpr DWORD kCurrentDirectoryRoom = 256;

bool CurrentDirectory(XSTRING& out) {
  out.Empty();
  DWORD room = kCurrentDirectoryRoom;
  for (int attempt = 0; attempt < 4; attempt++) {
    if (!out.ReAllocBuffer(room)) return false;
    const DWORD length = GetCurrentDirectoryW(room, reinterpret_cast<LPWSTR>(out.Get()));
    if (!length) {
      out.Empty();
      return false;
    }
    if (length < room) {
      out.AdjustSize();  // cut at the terminating zero
      return true;
    }
    room = length;  // the room needed, zero included: the directory changed or is long
  }
  out.Empty();
  return false;
}

bool IsDotEntry(const WIN32_FIND_DATAW* data) {
  const WCHAR* n = data->cFileName;
  return n[0] == u'.' && (n[1] == 0 || (n[1] == u'.' && n[2] == 0));
}

WIN32_FIND_DATAW* FindData(XDIRELEMENT* element) {
  return static_cast<WIN32_FIND_DATAW*>(element->GetSearchData());
}

HANDLE SearchHandle(const XDIRELEMENT* element) {
  return reinterpret_cast<HANDLE>(element->GetSearchHandle());
}

// A link to a directory is removed as what it is; its target is not ours to empty.
bool IsLink(const XCHAR* path) {
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

XWINDOWSDIR::XWINDOWSDIR() { Clean(); }

XWINDOWSDIR::~XWINDOWSDIR() { Clean(); }

void XWINDOWSDIR::CloseSearch(intptr_t handle) { FindClose(reinterpret_cast<HANDLE>(handle)); }

void XWINDOWSDIR::EndSearch(XDIRELEMENT* element) {
  if (element->GetSearchHandle() != XDIRELEMENT_NOSEARCH) FindClose(SearchHandle(element));
  element->SetSearchHandle(XDIRELEMENT_NOSEARCH);
  element->DeleteSearchData();
}

bool XWINDOWSDIR::FillElement(XDIRELEMENT* element) {
  const WIN32_FIND_DATAW* data = FindData(element);
  if (!data) return false;
  element->GetNameFile()->Set(reinterpret_cast<const XCHAR*>(data->cFileName));
  element->SetType((data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? XDIRELEMENTTYPE_DIR
                                                                       : XDIRELEMENTTYPE_FILE);
  return true;
}

bool XWINDOWSDIR::FirstSearch(const XCHAR* directory, const XCHAR* pattern, XDIRELEMENT* element) {
  if (!directory || !pattern || !element) return false;
  EndSearch(element);  // a listing still open in this element would be lost otherwise

  XBYTE* block = new (std::nothrow) XBYTE[sizeof(WIN32_FIND_DATAW)];
  if (!block) return false;
  element->SetSearchData(block);
  element->GetPathSearch()->Set(directory);

  XPATH search(directory);
  search.Slash_Add();
  search.Add(pattern);
  HANDLE handle = FindFirstFileW(reinterpret_cast<LPCWSTR>(search.Get()), FindData(element));
  if (handle == INVALID_HANDLE_VALUE) {
    EndSearch(element);
    return false;
  }
  element->SetSearchHandle(reinterpret_cast<intptr_t>(handle), CloseSearch);
  if (IsDotEntry(FindData(element))) return NextSearch(element);
  return FillElement(element);
}

bool XWINDOWSDIR::NextSearch(XDIRELEMENT* element) {
  if (!element || element->GetSearchHandle() == XDIRELEMENT_NOSEARCH || !FindData(element)) return false;
  for (;;) {
    if (!FindNextFileW(SearchHandle(element), FindData(element))) {
      EndSearch(element);
      return false;
    }
    if (!IsDotEntry(FindData(element))) return FillElement(element);
  }
}

bool XWINDOWSDIR::Exist(const XCHAR* path) {
  if (!path) return false;
  XPATH directory(path);
  directory.Slash_Delete();
  XSTRING name;
  directory.GetNamefileExt(name);
  if (name.IsEmpty()) return false;  // no entry named (a root, or nothing)
  directory.SetOnlyDriveAndPath();
  if (directory.IsEmpty() && !CurrentDirectory(directory)) return false;

  XDIRELEMENT element;
  if (!FirstSearch(directory.Get(), name.Get(), &element)) return false;
  while (NextSearch(&element)) {
  }
  return true;
}

bool XWINDOWSDIR::Make(const XCHAR* path) {
  if (!path || !path[0]) return false;
  if (Exist(path)) return true;

  XPATH work(path);
  work.Slash_Normalize(true);
  XPATH built;
  XSTRING piece;
  for (int index = 0; work.GetPathSlice(index, piece); index++) {
    built.Add(piece);
    built.Add(u'\\');
    // An empty piece is the root before a leading separator (or lies between two
    // separators): nothing to create there, as for a drive such as 'C:'.
    if (piece.IsEmpty() || piece.GetLastCharacter() == u':') continue;
    if (Exist(built.Get())) continue;
    if (!CreateDirectoryW(reinterpret_cast<LPCWSTR>(built.Get()), nullptr)) return false;
  }
  return true;
}

bool XWINDOWSDIR::ChangeTo(const XCHAR* path) {
  if (!path || !path[0]) return false;
  return SetCurrentDirectoryW(reinterpret_cast<LPCWSTR>(path)) != FALSE;
}

bool XWINDOWSDIR::Delete(const XCHAR* path, bool withcontents) {
  // An empty path would list the root of the drive below it.
  if (!path || !path[0]) return false;
  if (withcontents && !IsLink(path)) {
    XDIRELEMENT element;
    bool found = FirstSearch(path, u"*", &element);
    while (found) {
      XPATH full(path);
      full.Slash_Add();
      full.Add(*element.GetNameFile());
      if (element.GetType() == XDIRELEMENTTYPE_DIR) {
        Delete(full.Get(), true);
      } else {
        DeleteFileW(reinterpret_cast<LPCWSTR>(full.Get()));
      }
      found = NextSearch(&element);
    }
  }
  return RemoveDirectoryW(reinterpret_cast<LPCWSTR>(path)) != FALSE;
}

bool XWINDOWSDIR::GetActual(XSTRING& out) { return CurrentDirectory(out); }
