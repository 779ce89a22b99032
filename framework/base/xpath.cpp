// XPATH: slicing a path into drive, folder, name and extension, and its separator rules.
#include "xpath.h"

XPATH::XPATH() {}

XPATH::XPATH(const char* text) : XSTRING(text) {}

XPATH::XPATH(const XCHAR* text) : XSTRING(text) {}

XPATH::XPATH(const XSTRING& string) : XSTRING(string) {}

XPATH::XPATH(const XPATH& path) : XSTRING(path) {}

XPATH::~XPATH() {}

XPATH& XPATH::operator=(const char* text) {
  Set(text);
  return *this;
}

XPATH& XPATH::operator=(const XCHAR* text) {
  Set(text);
  return *this;
}

XPATH& XPATH::operator=(const XSTRING& string) {
  Set(string);
  return *this;
}

XPATH& XPATH::operator=(const XPATH& path) {
  Set(path);
  return *this;
}

XPATH& XPATH::operator+=(const XCHAR* text) {
  Add(text);
  return *this;
}

XPATH& XPATH::operator+=(const XSTRING& string) {
  Add(string);
  return *this;
}

// Worked case, 'C:\dir\file.txt' (15 units). The colon at index 1 gives driveend 2 and drive 'C:'.
// The dot at index 11 gives extension '.txt'. The backward scan from index 10 meets '\' at index
// 6, so name is 'file'. Folder is then indices 2 to 6, '\dir\'.
bool XPATH::GetPathInSlices(XSTRING* drive, XSTRING* path, XSTRING* name, XSTRING* extension) const {
  const int n = static_cast<int>(GetSize());
  if (!n) return false;
  const XCHAR* t = Get();

  int driveend = 0;
  // Only the first colon counts as the end of the drive; a path without a colon keeps driveend 0
  // and leaves `drive` unwritten.
  for (int c = 0; c < n; c++) {
    if (t[c] == u':') {
      driveend = c + 1;
      if (drive) drive->Set(t, static_cast<XDWORD>(driveend));
      break;
    }
  }

  int extensionstart = 0;
  // The scan stops at the first separator from the end, so a dot in a folder name ('a.b/c') is not
  // taken as an extension.
  for (int c = n - 1; c >= 0; c--) {
    if (IsSeparator(t[c])) break;
    if (t[c] == u'.') {
      extensionstart = c;
      if (extension) extension->Set(t + c, static_cast<XDWORD>(n - c));
      break;
    }
  }

  const int nameend = extensionstart > 0 ? extensionstart : n;
  int namestart = 0;
  for (int c = nameend - 1; c >= 0; c--) {
    // A colon also ends the name, so 'C:file' gives the name 'file' even though the path has no
    // separator.
    if (IsSeparator(t[c]) || t[c] == u':') {
      namestart = c + 1;
      break;
    }
  }
  if (name) {
    if (nameend > namestart) {
      name->Set(t + namestart, static_cast<XDWORD>(nameend - namestart));
    } else {
      name->Empty();
    }
  }

  // A first colon inside the extension ('a.b:c') lies beyond the folder: no folder then.
  const int directoryend = namestart;
  // The folder is written only when it has at least one unit; otherwise `path` keeps whatever the
  // caller put in it.
  if (path && directoryend > driveend) path->Set(t + driveend, static_cast<XDWORD>(directoryend - driveend));
  return true;
}

bool XPATH::GetDriveAndPath(XSTRING& out) const {
  XSTRING drive;
  XSTRING path;
  out.Empty();
  // `drive` and `path` start empty, so a slice the path lacks adds nothing to `out`.
  GetPathInSlices(&drive, &path, nullptr, nullptr);
  out.Set(drive);
  out.Add(path);
  return !out.IsEmpty();
}

bool XPATH::GetNamefileExt(XSTRING& out) const {
  XSTRING name;
  XSTRING extension;
  out.Empty();
  // For '/dir/file.txt' this yields 'file.txt'; for '/dir/' the name is empty and no extension is
  // written, so the result is false.
  GetPathInSlices(nullptr, nullptr, &name, &extension);
  out.Set(name);
  out.Add(extension);
  return !out.IsEmpty();
}

bool XPATH::SetOnlyDriveAndPath() {
  XSTRING driveandpath;
  bool result = GetDriveAndPath(driveandpath);
  // The path is replaced even when nothing is left, which makes it empty.
  Set(driveandpath);
  return result;
}

// Trace of 'C:/a/b/name' with index 1: the separator at index 2 has counter 0, so start moves to
// 3. The separator at index 4 has counter 1, so `out` becomes 'a'. An empty piece, as in 'a//b'
// with index 1, returns true with `out` empty.
bool XPATH::GetPathSlice(int index, XSTRING& out) const {
  out.Empty();
  const XDWORD n = GetSize();
  const XCHAR* t = Get();
  XDWORD start = 0;
  int counter = 0;
  for (XDWORD c = 0; c < n; c++) {
    if (!IsSeparator(t[c])) continue;
    if (counter == index) {
      if (c > start) out.Set(t + start, c - start);
      return true;
    }
    counter++;
    start = c + 1;
  }
  return false;
}

bool XPATH::Slash_HaveAtLast() const {
  const XDWORD n = GetSize();
  if (!n) return false;
  return IsSeparator(Get()[n - 1]);
}

// Normalizing after the append turns every backslash in the whole path into a slash, not just the
// new one.
bool XPATH::Slash_Add() {
  if (Slash_HaveAtLast()) return false;
  Add(u'/');
  Slash_Normalize(false);
  return true;
}

bool XPATH::Slash_Normalize(bool tobackslash) {
  const XDWORD n = GetSize();
  if (!n) return false;
  XCHAR* t = Get();
  const XCHAR from = tobackslash ? u'/' : u'\\';
  const XCHAR to = tobackslash ? u'\\' : u'/';
  for (XDWORD c = 0; c < n; c++) {
    if (t[c] == from) t[c] = to;
  }
  return true;
}

bool XPATH::Slash_Delete() {
  if (!Slash_HaveAtLast()) return false;
  // For 'dir/\' the backslash is removed first, then the slash that is now last, leaving 'dir'.
  // The reverse order would stop after the backslash.
  DeleteCharacter(u'\\', XSTRINGCONTEXT_ATEND);
  DeleteCharacter(u'/', XSTRINGCONTEXT_ATEND);
  return true;
}
