// XTRANSLATION_KAZ: the built-in sentences (month and weekday names, closing reasons) in
// English and Spanish, copied into the translation service when a language is chosen.
#pragma once

#include "xbase.h"
#include "xvector.h"

/// One built-in sentence: its id, its language id, an owned copy of its text and the
/// maximum size (in characters, 0 for no limit) applied when it is copied into XTRANSLATION.
class XTRANSLATION_KAZ_SENTENCE {
 public:
  XTRANSLATION_KAZ_SENTENCE();
  virtual ~XTRANSLATION_KAZ_SENTENCE();

  int GetID() const { return id; }
  int GetLanguage() const { return language; }
  const XCHAR* GetText() const { return text; }
  int GetMaxSize() const { return maxsize; }

  /// Stores the fields and a copy of `text`; false, leaving the sentence as it was, when
  /// the copy cannot be allocated.
  bool Set(int id, int language, const XCHAR* text, int maxsize);

  XTRANSLATION_KAZ_SENTENCE(const XTRANSLATION_KAZ_SENTENCE&) = delete;
  XTRANSLATION_KAZ_SENTENCE& operator=(const XTRANSLATION_KAZ_SENTENCE&) = delete;

 private:
  void Clean();

  int id;
  int language;
  XCHAR* text;
  int maxsize;
};

/// The process-wide store of built-in sentences, filled by Ini on first use.
class XTRANSLATION_KAZ {
 public:
  XTRANSLATION_KAZ();
  virtual ~XTRANSLATION_KAZ();

  /// The process-wide instance, created and filled on the first call (safe when two
  /// threads ask at once); null only when it cannot be allocated.
  static XTRANSLATION_KAZ* GetInstance();
  /// Deletes the process-wide instance; the next GetInstance makes a new one. False when
  /// there was none.
  static bool DelInstance();

  /// Empties the built-in languages, adds English (40) and Spanish (149) and the built-in
  /// sentences, English before Spanish within each id. False when a sentence could not be
  /// stored.
  bool Ini();

  /// Stores a new sentence; false for id or language 0, no text, a sentence already held
  /// for the same id and language, or a copy that cannot be allocated.
  bool AddSentence(int id, int language, const XCHAR* text, int maxsize);
  /// The sentence of that id and language, or null.
  XTRANSLATION_KAZ_SENTENCE* FindSentence(int id, int language);
  /// True when the language is one of the built-in languages.
  bool IsLanguageAvailable(int language);
  /// Copies every built-in sentence of the language into XTRANSLATION; true when at least
  /// one was copied.
  bool LoadLanguage(int language);
  /// Deletes every sentence; false when there was none.
  bool DeleteAllSentences();

  XVECTOR<unsigned int>* GetLanguages() { return &languages; }
  XVECTOR<XTRANSLATION_KAZ_SENTENCE*>* GetSentences() { return &sentences; }

  XTRANSLATION_KAZ(const XTRANSLATION_KAZ&) = delete;
  XTRANSLATION_KAZ& operator=(const XTRANSLATION_KAZ&) = delete;

 private:
  void Clean();

  XVECTOR<unsigned int> languages;
  XVECTOR<XTRANSLATION_KAZ_SENTENCE*> sentences;
};
