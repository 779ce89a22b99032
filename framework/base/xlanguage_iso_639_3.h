// XLANGUAGE_ISO_639_3: the constant table of languages that names a language by a small id.
#pragma once

#include "xbase.h"

/// One language of the table: its id, its ISO 639-2/B and ISO 639-1 codes and up to three
/// English names (an absent name is an empty text).
struct XLANGUAGE_ISO_639_3_ROW {
  int id;
  const XCHAR* code3;
  const XCHAR* code2;
  const XCHAR* name[3];
};

/// The language table: 184 rows in the order of their three-letter code. Ids count the rows
/// from 1, but 71 is not used, so they run 1-70 and 72-185 (English is 40, Spanish 149).
class XLANGUAGE_ISO_639_3 {
 public:
  XLANGUAGE_ISO_639_3();
  virtual ~XLANGUAGE_ISO_639_3();

  /// Id of the first row whose first English name equals `name` exactly (no case folding);
  /// 0 when no row has that first name or `name` is null.
  int GetIDByName(const XCHAR* name);

  /// Number of rows.
  static int GetNRows();
  /// The row at an index from 0, or null outside 0 to GetNRows - 1.
  static const XLANGUAGE_ISO_639_3_ROW* GetRow(int index);
  /// The row with the given id, or null when no row has it.
  static const XLANGUAGE_ISO_639_3_ROW* GetRowByID(int id);

 private:
  void Clean();
};
