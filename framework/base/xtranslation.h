// XTRANSLATION: the process-wide table of the current language's sentences, looked up by id.
#pragma once

#include "xbase.h"
#include "xlanguage_iso_639_3.h"
#include "xpath.h"
#include "xstring.h"
#include "xvector.h"

#define XTRANSLATION_MAXSENTENCES 10000

/// The texts of one current language, in 10000 slots indexed by sentence id (slot 0 is
/// never filled). A slot without a text gives the fallback text "--". The texts come from
/// the built-in sentences (XTRANSLATION_KAZ) and an optional translations file.
/// No locks: SetLanguage frees texts whose pointers GetSentence handed out, so callers keep
/// SetLanguage apart from other threads' use of the service.
class XTRANSLATION {
 public:
  XTRANSLATION();
  virtual bool SetLanguage(int language);
  virtual ~XTRANSLATION();

  /// The process-wide instance, created on the first call (safe when two threads ask at
  /// once); null only when it cannot be allocated.
  static XTRANSLATION* GetInstance();
  /// Deletes the process-wide instance; the next GetInstance makes a new one. False when
  /// there was none.
  static bool DelInstance();

  int GetLanguage() const { return language; }

  /// Stores a copy of `text` under the id, cut to its first `maxsize` characters when
  /// `maxsize` is not 0. False for id 0, an id of 10000 or more, no text, or a copy that
  /// cannot be allocated (the slot then keeps its text).
  bool AddSentence(int id, const XCHAR* text, int maxsize);
  /// The text stored under the id, or the fallback text "--". The pointer stays valid until
  /// the texts are deleted or replaced.
  const XCHAR* GetSentence(int id);

  /// The translations file (JSON): under a member "translations", one member per sentence
  /// named by its id, whose value lists the maximum size and then one text per file
  /// language. Empty until the holder of the service sets it.
  XPATH* GetPath() { return &path; }
  /// Reads the current language's texts from the translations file over the slots; false
  /// when the file cannot be read or decoded or does not hold the current language.
  bool LoadFile();

  /// The language ids whose texts the translations file holds, in the order of the texts of
  /// each entry. The holder of the service fills it before choosing a language.
  XVECTOR<unsigned int>* GetFileLanguages() { return &filelanguages; }
  bool IsLanguageAvailable(int language);
  /// Index of the language in the file languages, or -1.
  int GetLanguageIndex(int language);

  XLANGUAGE_ISO_639_3* GetLanguageTable() { return &languagetable; }

  /// Frees all 10000 texts.
  void DeleteAllSentences();
  /// Empties the file languages and frees all texts.
  void DeleteAll();

  XTRANSLATION(const XTRANSLATION&) = delete;
  XTRANSLATION& operator=(const XTRANSLATION&) = delete;

 private:
  void Clean();

  XPATH path;
  int language;
  XLANGUAGE_ISO_639_3 languagetable;
  XVECTOR<unsigned int> filelanguages;
  XSTRING fallback;
  XCHAR* sentences[XTRANSLATION_MAXSENTENCES];
};
