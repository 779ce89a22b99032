// The translation service: current language, sentence slots, fallback text.
#include "xtranslation.h"

#include <atomic>
#include <new>

#include "xfilejson.h"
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
  // The file's texts replace built-in ones of the same id; the built-in texts stay in place
  // when the file cannot be read.
  return LoadFile();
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

bool XTRANSLATION::LoadFile() {
  XFILEJSON json;
  if (path.IsEmpty() || !json.Open(path, true)) return false;
  if (!json.ReadAllFile() || !json.DecodeAllLines()) {
    (void)json.Close();  // read only: nothing to lose
    return false;
  }
  int index = GetLanguageIndex(language);
  if (index == -1) {
    (void)json.Close();  // read only: nothing to lose
    return false;
  }

  XFILEJSONOBJECT* translations = json.GetObject(u"translations");
  XVECTOR<XFILEJSONVALUE*>* entries = translations ? translations->GetValues() : nullptr;
  for (XDWORD c = 0; entries && c < entries->GetSize(); c++) {
    XFILEJSONVALUE* entry = entries->GetUnchecked(c);
    if (!entry || !entry->GetName() || entry->GetName()->IsEmpty()) continue;
    // The member's name is the sentence id; a name holding anything but digits and signs
    // converts to 0, which AddSentence refuses. It is read at 64 bits, so that a large number
    // is passed over instead of wrapping onto a sentence below 10000.
    long long id = entry->GetName()->ConvertToQWord();
    if (id < 0 || id >= XTRANSLATION_MAXSENTENCES) continue;
    if (entry->GetType() != XFILEJSONVALUETYPE_ARRAY && entry->GetType() != XFILEJSONVALUETYPE_OBJECT) continue;
    XFILEJSONOBJECT* list = static_cast<XFILEJSONOBJECT*>(entry->GetValueObject());
    if (!list || !list->GetValues()->GetSize()) continue;
    XFILEJSONVALUE* text = list->GetValues()->Get(static_cast<XDWORD>(index) + 1);
    if (!text || text->GetType() != XFILEJSONVALUETYPE_STRING || !text->GetValueObject()) continue;
    // Element 0 is the maximum size; anything but an integer there means no limit.
    XFILEJSONVALUE* limit = list->GetValues()->Get(0);
    int maxsize = (limit->GetType() == XFILEJSONVALUETYPE_INTEGER) ? limit->GetValueInteger() : 0;
    AddSentence(static_cast<int>(id), static_cast<XSTRING*>(text->GetValueObject())->Get(), maxsize);
  }

  (void)json.Close();  // read only: nothing to lose
  return true;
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
