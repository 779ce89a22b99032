// The translation service: current language, sentence slots, fallback text.
#include "xtranslation.h"

#include <atomic>
#include <new>

#include "xtranslation_kaz.h"

namespace {

std::atomic<XTRANSLATION*> translationinstance{nullptr};

}  // namespace

XTRANSLATION::XTRANSLATION() {
  Clean();
  fallback.Set(u"--");
}

XTRANSLATION::~XTRANSLATION() {
  DeleteAll();
  Clean();
}

XTRANSLATION* XTRANSLATION::GetInstance() {
  XTRANSLATION* current = translationinstance.load(std::memory_order_acquire);
  if (current) return current;
  XTRANSLATION* created = new (std::nothrow) XTRANSLATION();
  if (!created) return nullptr;
  // Two threads may both get here: the first to publish wins, the other drops its copy.
  if (!translationinstance.compare_exchange_strong(current, created, std::memory_order_acq_rel)) {
    delete created;
    return current;
  }
  return created;
}

bool XTRANSLATION::DelInstance() {
  XTRANSLATION* current = translationinstance.exchange(nullptr, std::memory_order_acq_rel);
  if (!current) return false;
  delete current;
  return true;
}

bool XTRANSLATION::SetLanguage(int newlanguage) {
  if (newlanguage == language) return false;
  if (!IsLanguageAvailable(newlanguage)) {
    XTRANSLATION_KAZ* kaz = XTRANSLATION_KAZ::GetInstance();
    if (!kaz || !kaz->IsLanguageAvailable(newlanguage)) return false;
  }
  language = newlanguage;
  DeleteAllSentences();
  XTRANSLATION_KAZ* kaz = XTRANSLATION_KAZ::GetInstance();
  if (kaz) kaz->LoadLanguage(newlanguage);
  return false;
}

bool XTRANSLATION::AddSentence(int id, const XCHAR* text, int maxsize) {
  if (id <= 0 || id >= XTRANSLATION_MAXSENTENCES || !text) return false;
  XDWORD length = XSTRING::GetSize(text);
  if (maxsize > 0 && length > static_cast<XDWORD>(maxsize)) length = static_cast<XDWORD>(maxsize);
  XCHAR* copy = new (std::nothrow) XCHAR[length + 1];
  if (!copy) return false;
  for (XDWORD c = 0; c < length; c++) copy[c] = text[c];
  copy[length] = 0;
  delete[] sentences[id];
  sentences[id] = copy;
  return true;
}

const XCHAR* XTRANSLATION::GetSentence(int id) {
  if (id < 0 || id >= XTRANSLATION_MAXSENTENCES || !sentences[id]) return fallback.Get();
  return sentences[id];
}

bool XTRANSLATION::IsLanguageAvailable(int lang) { return GetLanguageIndex(lang) != -1; }

int XTRANSLATION::GetLanguageIndex(int lang) {
  for (XDWORD c = 0; c < filelanguages.GetSize(); c++) {
    if (filelanguages.GetUnchecked(c) == static_cast<unsigned int>(lang)) return static_cast<int>(c);
  }
  return -1;
}

void XTRANSLATION::DeleteAllSentences() {
  for (int c = 0; c < XTRANSLATION_MAXSENTENCES; c++) {
    delete[] sentences[c];
    sentences[c] = nullptr;
  }
}

void XTRANSLATION::DeleteAll() {
  filelanguages.DeleteAll();
  DeleteAllSentences();
}

void XTRANSLATION::Clean() {
  language = 0;
  for (int c = 0; c < XTRANSLATION_MAXSENTENCES; c++) sentences[c] = nullptr;
}
