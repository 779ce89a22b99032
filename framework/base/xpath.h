// XPATH: a text that holds a file or folder path, with its slices and separator rules.
#pragma once

#include "xstring.h"

/// A path held as an XSTRING. The backslash and the slash are both separators everywhere;
/// the colon ends a drive, the last full stop of the last piece starts the extension.
class XPATH : public XSTRING {
 public:
  XPATH();
  XPATH(const char* text);
  XPATH(const XCHAR* text);
  XPATH(const XSTRING& string);
  XPATH(const XPATH& path);
  ~XPATH() override;

  XPATH& operator=(const char* text);
  XPATH& operator=(const XCHAR* text);
  XPATH& operator=(const XSTRING& string);
  XPATH& operator=(const XPATH& path);
  XPATH& operator+=(const XCHAR* text);
  XPATH& operator+=(const XSTRING& string);

  static bool IsSeparator(XCHAR c) { return c == u'\\' || c == u'/'; }

  /// Splits 'C:\dir\file.txt' into 'C:', '\dir\', 'file' and '.txt'. Each output may be
  /// null; a slice the path lacks is not written (the name always is). False only for an
  /// empty path.
  bool GetPathInSlices(XSTRING* drive, XSTRING* path, XSTRING* name, XSTRING* extension) const;
  /// Drive followed by folder; true when that is not empty.
  bool GetDriveAndPath(XSTRING& out) const;
  /// Name followed by extension; true when that is not empty.
  bool GetNamefileExt(XSTRING& out) const;
  /// Keeps only the drive and folder; true when something is left.
  bool SetOnlyDriveAndPath();
  /// The piece before the separator number `index` ('C:/a/b/name': 0 'C:', 1 'a', 2 'b');
  /// the piece after the last separator does not count. False with `out` empty when there
  /// is no such piece.
  bool GetPathSlice(int index, XSTRING& out) const;

  bool Slash_HaveAtLast() const;
  /// Appends one separator unless the path ends with one (then false, nothing changes);
  /// after appending every backslash becomes a slash.
  bool Slash_Add();
  /// Every slash becomes a backslash (`tobackslash`) or every backslash a slash. False
  /// for an empty path.
  bool Slash_Normalize(bool tobackslash);
  /// Removes the backslashes at the end, then the slashes at the new end. False when the
  /// path does not end with a separator.
  bool Slash_Delete();
};
