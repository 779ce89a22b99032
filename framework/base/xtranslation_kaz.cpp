// The built-in sentences and their store.
#include "xtranslation_kaz.h"

#include <atomic>
#include <new>

#include "xtranslation.h"

namespace {

const int LANGUAGE_ENGLISH = 40;
const int LANGUAGE_SPANISH = 149;

struct BUILTINSENTENCE {
  int id;
  const XCHAR* english;
  const XCHAR* spanish;
};

// Ids 1-12 are the months, 13 the word joining day and month in a long date, 14-20 the
// weekdays from Sunday, 21-26 the reasons an application closed. The Spanish texts are
// written without accents.
const BUILTINSENTENCE builtinsentences[] = {
    {1, u"January", u"Enero"},
    {2, u"February", u"Febrero"},
    {3, u"March", u"Marzo"},
    {4, u"April", u"Abril"},
    {5, u"May", u"Mayo"},
    {6, u"June", u"Junio"},
    {7, u"July", u"Julio"},
    {8, u"August", u"Agosto"},
    {9, u"September", u"Septiembre"},
    {10, u"October", u"Octubre"},
    {11, u"November", u"Noviembre"},
    {12, u"December", u"Diciembre"},
    {13, u"of", u"de"},
    {14, u"Sunday", u"Domingo"},
    {15, u"Monday", u"Lunes"},
    {16, u"Tuesday", u"Martes"},
    {17, u"Wednesday", u"Miercoles"},
    {18, u"Thursday", u"Jueves"},
    {19, u"Friday", u"Viernes"},
    {20, u"Saturday", u"Sabado"},
    {21, u"No closing information", u"No hay informacion de cierre"},
    {22, u"Application closed due to a serious error", u"Aplicacion cerrada debido a un error grave"},
    {23, u"Application closed by update", u"Aplicacion cerrada por actualizacion"},
    {24, u"Execution of the application concluded", u"Ejecucion de la aplicacion concluida"},
    {25, u"Application closed by the user", u"Aplicacion cerrada por el usuario"},
    {26, u"Application closed by shutdown of the operating system",
     u"Aplicacion cerrada por apagado del sistema operativo"},
};

std::atomic<XTRANSLATION_KAZ*> kazinstance{nullptr};

}  // namespace

XTRANSLATION_KAZ_SENTENCE::XTRANSLATION_KAZ_SENTENCE() { Clean(); }

XTRANSLATION_KAZ_SENTENCE::~XTRANSLATION_KAZ_SENTENCE() {
  delete[] text;
  Clean();
}

// Stores the fields and a copy of the text, which the sentence owns. The maximum size is only
// stored here; XTRANSLATION::AddSentence applies it when the text is copied into the service.
bool XTRANSLATION_KAZ_SENTENCE::Set(int newid, int newlanguage, const XCHAR* newtext, int newmaxsize) {
  if (!newtext) return false;
  size_t length = 0;
  while (newtext[length]) length++;
  XCHAR* copy = new (std::nothrow) XCHAR[length + 1];
  if (!copy) return false;
  // The loop runs to c <= length so the terminating zero is copied too. The old text is freed only
  // after the copy exists, so a failed allocation leaves the sentence unchanged.
  for (size_t c = 0; c <= length; c++) copy[c] = newtext[c];
  delete[] text;
  text = copy;
  id = newid;
  language = newlanguage;
  maxsize = newmaxsize;
  return true;
}

void XTRANSLATION_KAZ_SENTENCE::Clean() {
  id = 0;
  language = 0;
  text = nullptr;
  maxsize = 0;
}

XTRANSLATION_KAZ::XTRANSLATION_KAZ() { Clean(); }

XTRANSLATION_KAZ::~XTRANSLATION_KAZ() {
  DeleteAllSentences();
  Clean();
}

// Ini fills the store before it is published, so another thread never sees a partly filled store.
// Ini's own result is not checked.
XTRANSLATION_KAZ* XTRANSLATION_KAZ::GetInstance() {
  XTRANSLATION_KAZ* current = kazinstance.load(std::memory_order_acquire);
  if (current) return current;
  XTRANSLATION_KAZ* created = new (std::nothrow) XTRANSLATION_KAZ();
  if (!created) return nullptr;
  created->Ini();
  // Two threads may both get here: the first to publish wins, the other drops its copy.
  if (!kazinstance.compare_exchange_strong(current, created, std::memory_order_acq_rel)) {
    // The losing copy is deleted, and its destructor frees the sentences that Ini gave it.
    delete created;
    return current;
  }
  return created;
}

bool XTRANSLATION_KAZ::DelInstance() {
  XTRANSLATION_KAZ* current = kazinstance.exchange(nullptr, std::memory_order_acq_rel);
  if (!current) return false;
  delete current;
  return true;
}

// Emptying the languages first keeps a repeated call from listing English and Spanish twice. The
// sentences are not emptied, so on a second call AddSentence refuses every one as already held and
// the result is false.
bool XTRANSLATION_KAZ::Ini() {
  languages.DeleteAll();
  languages.Add(LANGUAGE_ENGLISH);
  languages.Add(LANGUAGE_SPANISH);
  bool status = true;
  for (const BUILTINSENTENCE& sentence : builtinsentences) {
    if (!AddSentence(sentence.id, LANGUAGE_ENGLISH, sentence.english, 0)) status = false;
    if (!AddSentence(sentence.id, LANGUAGE_SPANISH, sentence.spanish, 0)) status = false;
  }
  return status;
}

// Unlike XTRANSLATION::AddSentence, a sentence already held for the same id and language is
// refused, not replaced. Each check scans the list, so filling the 52 built-in sentences (26 rows
// times 2 languages) is quadratic in the count.
bool XTRANSLATION_KAZ::AddSentence(int id, int language, const XCHAR* text, int maxsize) {
  if (!id || !language || !text) return false;
  if (FindSentence(id, language)) return false;
  XTRANSLATION_KAZ_SENTENCE* sentence = new (std::nothrow) XTRANSLATION_KAZ_SENTENCE();
  if (!sentence) return false;
  // If either the text copy or the vector's growth fails, the new sentence is deleted, which frees
  // any text it copied.
  if (!sentence->Set(id, language, text, maxsize) || !sentences.Add(sentence)) {
    delete sentence;
    return false;
  }
  return true;
}

XTRANSLATION_KAZ_SENTENCE* XTRANSLATION_KAZ::FindSentence(int id, int language) {
  for (XDWORD c = 0; c < sentences.GetSize(); c++) {
    XTRANSLATION_KAZ_SENTENCE* sentence = sentences.GetUnchecked(c);
    if (sentence && sentence->GetID() == id && sentence->GetLanguage() == language) return sentence;
  }
  return nullptr;
}

bool XTRANSLATION_KAZ::IsLanguageAvailable(int language) {
  // The language is cast to unsigned for the search, so a negative id becomes a large value that
  // is never found.
  return languages.Find(static_cast<unsigned int>(language)) != -1;
}

// SetLanguage calls this right after clearing the service's slots, so these texts fill empty slots
// before the translations file overrides them. For a language with no built-in sentences, nothing
// is copied and the result is false.
bool XTRANSLATION_KAZ::LoadLanguage(int language) {
  XTRANSLATION* translation = XTRANSLATION::GetInstance();
  if (!translation) return false;
  bool copied = false;
  for (XDWORD c = 0; c < sentences.GetSize(); c++) {
    XTRANSLATION_KAZ_SENTENCE* sentence = sentences.GetUnchecked(c);
    if (!sentence || sentence->GetLanguage() != language) continue;
    if (translation->AddSentence(sentence->GetID(), sentence->GetText(), sentence->GetMaxSize())) copied = true;
  }
  return copied;
}

// DeleteContents deletes each sentence, and each destructor frees its text. The language list is
// kept.
bool XTRANSLATION_KAZ::DeleteAllSentences() {
  return sentences.DeleteContents();
}

void XTRANSLATION_KAZ::Clean() {}
