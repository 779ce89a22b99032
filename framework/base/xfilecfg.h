// XFILECFG: binding of program variables to the keys of an INI file, loaded and saved as a whole.
#pragma once

#include "xbase.h"
#include "xfiletxt.h"
#include "xpath.h"
#include "xstring.h"
#include "xvector.h"

class XFILEINI;

/// What a bound variable is, and so how it reads and writes.
enum XFILECFG_VALUETYPE : XBYTE {
  XFILECFG_VALUETYPE_UNKNOWN = 0,
  XFILECFG_VALUETYPE_INT = 1,      ///< int (signed 32-bit), "%d"
  XFILECFG_VALUETYPE_MASK = 2,     ///< XWORD (16-bit), "%04X" both ways
  XFILECFG_VALUETYPE_FLOAT = 3,    ///< float, "%f"
  XFILECFG_VALUETYPE_STRING = 4,   ///< XSTRING, as it is
  XFILECFG_VALUETYPE_BOOLEAN = 5,  ///< bool, "yes" / "no"
};

/// One binding: a section, a key, a kind and the address of the variable (the caller's,
/// which must outlive the binding).
class XFILECFGVALUE {
 public:
  XFILECFGVALUE();
  virtual ~XFILECFGVALUE();

  XFILECFG_VALUETYPE GetType() const { return type; }
  bool SetType(XFILECFG_VALUETYPE newtype) {
    type = newtype;
    return true;
  }
  /// The section name.
  XSTRING* GetGroup() { return &group; }
  /// The key name.
  XSTRING* GetID() { return &id; }
  void* GetValue() const { return value; }
  bool SetValue(void* newvalue) {
    value = newvalue;
    return true;
  }

  XFILECFGVALUE(const XFILECFGVALUE&) = delete;
  XFILECFGVALUE& operator=(const XFILECFGVALUE&) = delete;

 private:
  void Clean();

  XFILECFG_VALUETYPE type;
  XSTRING group;
  XSTRING id;
  void* value;
};

/// A configuration file named after the configuration in the root path section. A derived
/// configuration binds its variables, sets their defaults and calls Ini: Load takes what
/// the file holds, Save writes every binding back, in the order of binding, so a missing or
/// partial file is completed at once.
///
/// A save writes the whole file aside and then puts it in place of the old one, so a full
/// disk or a crash never leaves half a configuration. A file that exists but could not be
/// read whole (refused open, read error) is never saved over until a later Load reads it.
class XFILECFG {
 public:
  /// `namefile` may be null or empty: there is then no file, and Ini, Load and Save fail.
  explicit XFILECFG(const XCHAR* namefile);
  virtual ~XFILECFG();

  /// Load and then Save on the configuration's own path; true when both succeed.
  virtual bool Ini();
  /// Fills the bound variables from the file; a key the file lacks leaves its variable as
  /// it was. The file is then written back in the INI form.
  virtual bool Load(const XPATH& path);
  /// Writes the file anew from the bound variables: exactly the bound keys.
  [[nodiscard]] virtual bool Save(const XPATH& path);
  virtual bool End();

  bool Load();
  [[nodiscard]] bool Save();

  /// Binds a variable; the same key may be bound twice (both are read and written).
  bool AddValue(XFILECFG_VALUETYPE type, const XCHAR* group, const XCHAR* id, void* value);
  /// Deletes every binding (not the variables); false when there was none.
  bool DeleteAllValues();
  XDWORD GetNValues() const { return values.GetSize(); }

  /// Opens the file (parsed into sections); a file that does not exist is created empty.
  /// A file that exists but cannot be opened is left untouched: false.
  bool OpenFile(const XPATH& path);
  /// Writes the sections held (aside, then in place of the file) and closes; false when
  /// there is no section or writing fails (the file then stays as it was).
  bool CloseFile();

  const XPATH& GetPathFile() const { return xpathfile; }
  const XSTRING& GetNameFile() const { return namefile; }
  /// True while Save refuses `path`: the last Load found the file there but could not
  /// read it whole.
  bool IsSaveBlocked(const XPATH& path) const;

  /// The journal of saves written in place (where the file's folder takes no new file): a
  /// file in a folder the user can write that holds the old content while the new one is
  /// written over it, and is deleted once it is. A journal found at the next OpenFile tells
  /// that such a save was cut: the old content is put back before the file is read, so a
  /// start reads the old settings or the new ones, never a mix. Without a journal, a file is
  /// never written in place.
  void SetJournalPath(const XPATH& path) { journalpath.Set(path); }
  const XPATH& GetJournalPath() const { return journalpath; }

  XFILECFG(const XFILECFG&) = delete;
  XFILECFG& operator=(const XFILECFG&) = delete;

 protected:
  XPATH xpathfile;
  XSTRING namefile;
  XFILEINI* fileini;
  XVECTOR<XFILECFGVALUE*> values;

 private:
  /// What WriteSections needs to write the sections into a file.
  struct WRITE {
    XFILEINI* fileini;
    XFILETXTFORMATCHAR format;
    XFILE* replacer;       ///< the file object replacing: it tells a write in place
    const XPATH* target;   ///< the configuration's path, as the journal names it
    const XPATH* journal;  ///< where the old content is kept while the file is written in place
  };
  static bool WriteSections(const XPATH& path, void* param);
  static bool WriteInPlace(const XPATH& path, WRITE* write);
  /// Puts back the content a journal of `path` holds, then deletes the journal; false when
  /// a journal of `path` is there and cannot be applied (the file must then stay unread).
  bool Recover(const XPATH& path);

  void CloseWithoutWriting();
  bool ReadBinding(XFILECFGVALUE* binding);
  bool WriteBinding(XFILECFGVALUE* binding);
  void Clean();

  bool unreadable;      ///< the last OpenFile met a file it could not read whole
  XPATH unreadablepath;  ///< the file Save leaves alone until a Load reads it
  XPATH journalpath;     ///< see SetJournalPath; empty: no save in place
};
