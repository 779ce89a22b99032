// XPATHSMANAGER: the process-wide table of named path sections (type 1 is the root folder).
#pragma once

#include "xbase.h"
#include "xpath.h"
#include "xvector.h"

/// Section type of the root: the executable's folder, registered at start-up.
#define XPATHSMANAGERSECTIONTYPE_ROOT 1

/// One path section: a type and the path it names.
class XPATHSMANAGERSECTION {
 public:
  explicit XPATHSMANAGERSECTION(XBYTE type = 0);
  virtual ~XPATHSMANAGERSECTION();

  XBYTE GetType() const { return type; }
  void SetType(XBYTE newtype) { type = newtype; }
  /// The section's path; null only when it could not be allocated.
  XPATH* GetPath() const { return path; }

  XPATHSMANAGERSECTION(const XPATHSMANAGERSECTION&) = delete;
  XPATHSMANAGERSECTION& operator=(const XPATHSMANAGERSECTION&) = delete;

 private:
  void Clean();

  XBYTE type;
  XPATH* path;
};

/// The table of path sections, owned, in the order of their addition. Filled on the GUI
/// thread at start-up before anything reads it; it takes no lock.
class XPATHSMANAGER {
 public:
  /// The process-wide instance, created on first use (null only when that fails).
  static XPATHSMANAGER* GetInstance();
  /// Deletes the instance; false when there is none.
  static bool DelInstance();

  /// Sets the path of the section of `type`, adding the section when there is none. A
  /// path that is set ends with a slash and holds no backslash; a new section keeps an
  /// empty path empty, an existing one becomes "/".
  bool AddPathSection(XBYTE type, const XSTRING& path);
  bool AddPathSection(XBYTE type, const XCHAR* path);
  /// The first section of `type`, or null.
  XPATHSMANAGERSECTION* GetPathSection(XBYTE type) const;
  /// `out` = the path of the section of `type`; with `withroot` (and a type other than the
  /// root) the root's path with a separator comes first. True when `out` is not empty.
  bool GetPathOfSection(XBYTE type, XPATH& out, bool withroot = false) const;
  /// Deletes every section; false when there was none.
  bool DeleteAllPathSections();

  XPATHSMANAGER(const XPATHSMANAGER&) = delete;
  XPATHSMANAGER& operator=(const XPATHSMANAGER&) = delete;

 private:
  XPATHSMANAGER();
  virtual ~XPATHSMANAGER();
  void Clean() {}

  XVECTOR<XPATHSMANAGERSECTION*> sections;

  static XPATHSMANAGER* instance;
};
