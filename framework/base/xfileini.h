// XFILEINI: an INI file held as sections of key=value pairs, read at open and written back at close.
#pragma once

#include <string>
#include <unordered_map>

#include "xbase.h"
#include "xfiletxt.h"
#include "xstring.h"
#include "xvector.h"

/// One key=value pair of a section.
class XFILEINIKEY {
 public:
  XFILEINIKEY() {}
  ~XFILEINIKEY() {}

  XSTRING* GetKey() { return &key; }
  bool SetKey(const XSTRING& newkey) { return key.Set(newkey); }
  XSTRING* GetValue() { return &value; }
  bool SetValue(const XSTRING& newvalue) { return value.Set(newvalue); }

  XFILEINIKEY(const XFILEINIKEY&) = delete;
  XFILEINIKEY& operator=(const XFILEINIKEY&) = delete;

 private:
  XSTRING key;
  XSTRING value;
};

/// A named section with its keys in the order of their addition.
class XFILEINISECTION {
 public:
  XFILEINISECTION();
  ~XFILEINISECTION();

  XSTRING* GetName() { return &name; }
  bool SetName(const XSTRING& newname) { return name.Set(newname); }
  /// The first key of that name, ASCII case ignored; null when none.
  XFILEINIKEY* FindKey(const XSTRING& key);
  /// An existing key takes the given spelling and value; otherwise the key is appended.
  bool SetKey(const XSTRING& key, const XSTRING& value);
  /// Appends the key without looking for one of that name; null when memory is short.
  XFILEINIKEY* AddKey(const XSTRING& key, const XSTRING& value);
  /// The key and value at the cursor, then the cursor moves on; false past the last key.
  bool GetNextKey(XSTRING& key, XSTRING& value);
  bool ResetSelectionKey();
  XDWORD GetNKeys() const { return keys.GetSize(); }
  /// Empties the name, resets the cursor and deletes every key.
  bool DeleteAllKeys();

  XFILEINISECTION(const XFILEINISECTION&) = delete;
  XFILEINISECTION& operator=(const XFILEINISECTION&) = delete;

 private:
  void Clean();

  XSTRING name;
  XVECTOR<XFILEINIKEY*> keys;
  XDWORD selectedkey;
};

/// An INI file. Open parses the file into sections; Close writes every section back as
/// lines (a line with one blank, "[name]", then "key=value" per key) and rewrites the whole
/// file. A line is a section line when its first non-blank character is "[" and something
/// stands between it and the next "]" (or the end); otherwise a key line when it holds "=".
/// Everything else is dropped. Names read from a file are upper case; names and keys are
/// found with ASCII case ignored.
class XFILEINI : public XFILETXT {
 public:
  XFILEINI();
  ~XFILEINI() override;

  /// Opens and parses the file; false (the sections as they were) when it cannot be opened.
  [[nodiscard]] bool Open(const XSTRING& path, bool readonly = true) override;
  /// Writes the sections back and closes. False when there is no section (the file stays
  /// as it was), when writing or closing fails, and when the last Open could not read the
  /// whole file: then nothing is written, as the sections lack what was not read.
  [[nodiscard]] bool Close() override;

  bool SelectSection(const XSTRING& name);
  bool SelectSection(const XCHAR* name);
  /// Appends and selects a new section; false when one of that name exists (it is then
  /// selected).
  bool CreateSection(const XSTRING& name);
  bool ReadValue(const XSTRING& section, const XSTRING& key, XSTRING& value);
  bool ReadValue(const XCHAR* section, const XCHAR* key, XSTRING& value);
  /// Sets the key in the section, creating the section at its first use.
  bool WriteValue(const XSTRING& section, const XSTRING& key, const XSTRING& value);
  bool WriteValue(const XCHAR* section, const XCHAR* key, const XSTRING& value);

  bool ConvertFromLines();
  bool ConvertToLines();
  bool Serialization(bool read);
  bool DeleteAllSections();

  XDWORD GetNSections() const { return sections.GetSize(); }
  XFILEINISECTION* GetSection(XDWORD index) const { return sections.Get(index); }
  /// True when the last Open stopped on a read error: the sections hold only part of the file.
  bool HaveReadFault() const { return readfault; }

  /// The name of a section line, upper case and without blanks at its ends.
  static bool GetSectionName(const XSTRING& line, XSTRING& name);
  /// The key and value of a key line, without blanks at their ends.
  static bool GetKeyAndValue(const XSTRING& line, XSTRING& key, XSTRING& value);

 private:
  XFILEINISECTION* FindSection(const XSTRING& name, XDWORD* index = nullptr) const;
  /// Appends and selects a new section without looking for one of that name.
  XFILEINISECTION* AppendSection(const XSTRING& name);
  void Clean();

  XVECTOR<XFILEINISECTION*> sections;
  /// The position of the first section of each name (ASCII letters upper-cased), as it was
  /// named when it was added: one look-up per binding, however many sections the file holds.
  std::unordered_map<std::u16string, XDWORD> sectionindex;
  XDWORD selectedsection;
  bool readfault;
};
