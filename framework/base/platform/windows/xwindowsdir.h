// XWINDOWSDIR: the Windows kind of XDIR, on the platform's find, directory and file calls.
#pragma once

#include "xdir.h"

/// Directory operations on the platform's calls. The element of a listing holds the
/// platform's find record and search handle; an element left in the middle of a listing,
/// or started on again, closes the listing it held.
class XWINDOWSDIR : public XDIR {
 public:
  XWINDOWSDIR();
  ~XWINDOWSDIR() override;

  using XDIR::Make;

  bool Exist(const XCHAR* path) override;
  bool Make(const XCHAR* path) override;
  bool ChangeTo(const XCHAR* path) override;
  /// A symbolic link met on the way (or named) is removed as an entry: what it leads to is
  /// never emptied. False for a null or empty path.
  bool Delete(const XCHAR* path, bool withcontents) override;
  bool GetActual(XSTRING& out) override;
  bool FirstSearch(const XCHAR* directory, const XCHAR* pattern, XDIRELEMENT* element) override;
  bool NextSearch(XDIRELEMENT* element) override;

 private:
  /// Name and kind of the entry in the element's find record.
  bool FillElement(XDIRELEMENT* element);
  /// Closes the element's listing and frees its record.
  static void EndSearch(XDIRELEMENT* element);
  static void CloseSearch(intptr_t handle);
  void Clean() {}
};
