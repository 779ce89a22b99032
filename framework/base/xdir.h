// XDIR: the abstract directory made through XFACTORY, and XDIRELEMENT, the state of one listing.
#pragma once

#include <cstdint>

#include "xbase.h"
#include "xpath.h"

class XSTRING;

/// What a listing found.
enum XDIRELEMENTTYPE {
  XDIRELEMENTTYPE_NONE = 0,
  XDIRELEMENTTYPE_FILE = 1,
  XDIRELEMENTTYPE_DIR = 2,
};

/// The value of the search handle while no listing is open.
#define XDIRELEMENT_NOSEARCH (static_cast<intptr_t>(-1))

/// Closes a platform listing that was left before its end; the directory kind that opens a
/// listing gives its own.
typedef void (*XDIRELEMENT_CLOSESEARCH)(intptr_t handle);

/// One listing of a directory: the directory searched, the entry found last and the
/// platform's listing state. An element destroyed in the middle of a listing closes it.
class XDIRELEMENT {
 public:
  XDIRELEMENT();
  virtual ~XDIRELEMENT();

  XBYTE GetType() const { return type; }
  void SetType(XBYTE newtype) { type = newtype; }
  /// The directory being listed.
  XPATH* GetPathSearch() { return &pathsearch; }
  /// The name of the entry found, without its directory.
  XPATH* GetNameFile() { return &namefile; }

  intptr_t GetSearchHandle() const { return searchhandle; }
  /// `close` is what closes the listing should the element go before the listing ends.
  void SetSearchHandle(intptr_t handle, XDIRELEMENT_CLOSESEARCH close = nullptr);

  /// The buffer that receives the platform's record of the entry found; null when none.
  void* GetSearchData() const { return searchdata; }
  /// The element takes over `data`, a block of bytes made with new XBYTE[]; a buffer it
  /// held before is freed.
  void SetSearchData(void* data);
  /// Frees the buffer; false when there was none.
  bool DeleteSearchData();

  XDIRELEMENT(const XDIRELEMENT&) = delete;
  XDIRELEMENT& operator=(const XDIRELEMENT&) = delete;

 private:
  void Clean();

  XBYTE type;
  XPATH pathsearch;
  XPATH namefile;
  intptr_t searchhandle;
  XDIRELEMENT_CLOSESEARCH closesearch;
  void* searchdata;
};

/// Directory operations. Paths are zero-terminated 16-bit texts in which the backslash and
/// the slash both separate. Listings never report the entries "." and "..".
class XDIR {
 public:
  XDIR();
  virtual ~XDIR();

  /// True when an entry of that name, file or directory, is in its directory (a trailing
  /// separator is ignored; a name without a directory is looked for in the current one).
  virtual bool Exist(const XCHAR* path) = 0;
  /// Creates every missing level of the path that a separator follows: 'a/b/' makes 'a' and
  /// 'a/b', 'a/b/file.rtf' makes the same and no 'file.rtf'. Levels made before a failed one
  /// stay.
  virtual bool Make(const XCHAR* path) = 0;
  /// Makes the path the process's current directory (for every thread).
  virtual bool ChangeTo(const XCHAR* path) = 0;
  /// Removes the directory; `withcontents` first removes everything in it, depth first.
  virtual bool Delete(const XCHAR* path, bool withcontents) = 0;
  /// The process's current directory.
  virtual bool GetActual(XSTRING& out) = 0;
  /// Starts a listing of the entries of `directory` that match `pattern` (the platform's
  /// wildcards, for example "*") and fills the element with the first; false when none.
  virtual bool FirstSearch(const XCHAR* directory, const XCHAR* pattern, XDIRELEMENT* element) = 0;
  /// The next entry; false at the end, which closes the listing.
  virtual bool NextSearch(XDIRELEMENT* element) = 0;

  bool Make(const XPATH& path) { return Make(path.Get()); }

  XDIR(const XDIR&) = delete;
  XDIR& operator=(const XDIR&) = delete;

 private:
  void Clean() {}
};
