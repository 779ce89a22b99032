// The translation service and its built-in sentences: fallback text, language changes,
// sentence slots and the first-use instances.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "testsupport.h"
#include "testtext.h"
#include "xtranslation.h"
#include "xtranslation_kaz.h"

namespace {

using testsupport::Text;

// Makes the next nothrow array allocation of this program fail, so that the paths taken
// when a copy cannot be made are exercised for real.
std::atomic<bool> failnextarray{false};

// Both singletons are dropped before and after each test. Every test therefore starts with
// language 0 and no sentences, and no loaded language carries over into the next test.
class XTranslationTest : public testing::Test {
 protected:
  void SetUp() override {
    XTRANSLATION::DelInstance();
    XTRANSLATION_KAZ::DelInstance();
  }
  void TearDown() override {
    XTRANSLATION::DelInstance();
    XTRANSLATION_KAZ::DelInstance();
  }
};

}  // namespace

// This replaces the nothrow array new for the whole program and every thread. The exchange clears
// the flag as it reads it, so exactly one call returns null. Every other call goes to the throwing
// form, and a bad_alloc from it becomes null.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (failnextarray.exchange(false)) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

// Until a language is set, every id answers "--". That holds for ids in range and for 0, negatives
// and 10000 and above.
TEST_F(XTranslationTest, EveryIdFallsBackBeforeALanguageIsChosen) {
  XTRANSLATION* translation = XTRANSLATION::GetInstance();
  ASSERT_NE(translation, nullptr);
  EXPECT_EQ(translation->GetLanguage(), 0);
  for (int id : {0, 1, 13, 20, 9999, 10000, -1, 123456}) EXPECT_EQ(Text(translation->GetSentence(id)), u"--") << id;
}

TEST_F(XTranslationTest, SetLanguageLoadsTheBuiltInTextsAndReportsTheMissingFile) {
  XTRANSLATION* translation = XTRANSLATION::GetInstance();
  // No translations file is given, so the result is false although the language changed.
  EXPECT_FALSE(translation->SetLanguage(40));
  EXPECT_EQ(translation->GetLanguage(), 40);
  EXPECT_EQ(Text(translation->GetSentence(1)), u"January");
  EXPECT_EQ(Text(translation->GetSentence(13)), u"of");
  EXPECT_EQ(Text(translation->GetSentence(14)), u"Sunday");
  // Ids 1 to 26 are built in for English, and 27 is not, so 27 falls back.
  EXPECT_EQ(Text(translation->GetSentence(26)), u"Application closed by shutdown of the operating system");
  EXPECT_EQ(Text(translation->GetSentence(27)), u"--");

  // The same language again gives false at once and changes nothing.
  translation->AddSentence(1, u"Changed", 0);
  EXPECT_FALSE(translation->SetLanguage(40));
  EXPECT_EQ(Text(translation->GetSentence(1)), u"Changed");

  // Switching to 149 replaces the English texts with the built-in Spanish ones. It is still false
  // because no file path is set.
  EXPECT_FALSE(translation->SetLanguage(149));
  EXPECT_EQ(translation->GetLanguage(), 149);
  EXPECT_EQ(Text(translation->GetSentence(1)), u"Enero");
  EXPECT_EQ(Text(translation->GetSentence(13)), u"de");
  EXPECT_EQ(Text(translation->GetSentence(17)), u"Miercoles");
  EXPECT_EQ(Text(translation->GetSentence(20)), u"Sabado");
}

TEST_F(XTranslationTest, UnknownLanguageLeavesTheTextsAlone) {
  XTRANSLATION* translation = XTRANSLATION::GetInstance();
  translation->SetLanguage(40);
  EXPECT_FALSE(translation->SetLanguage(7));  // Arabic: neither built in nor in the file languages
  EXPECT_EQ(translation->GetLanguage(), 40);
  EXPECT_EQ(Text(translation->GetSentence(1)), u"January");
}

TEST_F(XTranslationTest, AddSentenceSlots) {
  XTRANSLATION* translation = XTRANSLATION::GetInstance();
  struct CASE {
    int id;
    const char16_t* text;
    int maxsize;
    bool result;
    const char16_t* stored;
  };
  // A positive maximum shorter than the text cuts it: "Mayo" with 2 gives "Ma". A maximum of 0, or
  // one at least the text's length, keeps the whole text. An empty text is stored as empty, not
  // "--". Ids 0, 10000 and -3, and a null text, are refused, and those slots keep "--". 9999 is
  // the last slot accepted.
  const CASE cases[] = {
      {5, u"Mayo", 2, true, u"Ma"},      {6, u"Junio", 0, true, u"Junio"}, {7, u"Julio", 5, true, u"Julio"},
      {8, u"Agosto", 99, true, u"Agosto"}, {9, u"", 0, true, u""},        {0, u"x", 0, false, u"--"},
      {9999, u"last", 0, true, u"last"},  {10000, u"x", 0, false, u"--"}, {-3, u"x", 0, false, u"--"},
      {4, nullptr, 0, false, u"--"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(translation->AddSentence(c.id, c.text, c.maxsize), c.result);
    EXPECT_EQ(Text(translation->GetSentence(c.id)), c.stored);
  }
  // A later text replaces the slot's text.
  EXPECT_TRUE(translation->AddSentence(5, u"May", 0));
  EXPECT_EQ(Text(translation->GetSentence(5)), u"May");
  // DeleteAllSentences empties every slot, so each one falls back again.
  translation->DeleteAllSentences();
  EXPECT_EQ(Text(translation->GetSentence(5)), u"--");
}

TEST_F(XTranslationTest, AddSentenceReportsACopyThatCannotBeMade) {
  XTRANSLATION* translation = XTRANSLATION::GetInstance();
  ASSERT_TRUE(translation->AddSentence(3, u"March", 0));
  // The next nothrow new[] fails. AddSentence must then report false and leave the earlier "March"
  // in place.
  failnextarray = true;
  EXPECT_FALSE(translation->AddSentence(3, u"Marzo", 0));
  EXPECT_EQ(Text(translation->GetSentence(3)), u"March");

  // A local instance, not the singleton. With the allocation failing, no sentence is added at all.
  XTRANSLATION_KAZ kaz;
  failnextarray = true;
  EXPECT_FALSE(kaz.AddSentence(3, 149, u"Marzo", 0));
  EXPECT_EQ(kaz.FindSentence(3, 149), nullptr);
}

TEST_F(XTranslationTest, FileLanguagesMakeALanguageAvailable) {
  XTRANSLATION* translation = XTRANSLATION::GetInstance();
  translation->GetFileLanguages()->Add(51);
  translation->GetFileLanguages()->Add(40);
  EXPECT_TRUE(translation->IsLanguageAvailable(40));
  // The index is the position in the file languages list: 51 is 0, 40 is 1, and 149 is not listed,
  // so -1.
  EXPECT_EQ(translation->GetLanguageIndex(40), 1);
  EXPECT_EQ(translation->GetLanguageIndex(149), -1);
  // German has no built-in texts: the language changes, and every id falls back.
  EXPECT_FALSE(translation->SetLanguage(51));
  EXPECT_EQ(translation->GetLanguage(), 51);
  EXPECT_EQ(Text(translation->GetSentence(1)), u"--");
  // After DeleteAll the service no longer reports 40 as available, although it has built-in texts.
  // Its own check looks only at the file languages list.
  translation->DeleteAll();
  EXPECT_FALSE(translation->IsLanguageAvailable(40));
}

TEST_F(XTranslationTest, BuiltInSentences) {
  XTRANSLATION_KAZ* kaz = XTRANSLATION_KAZ::GetInstance();
  ASSERT_NE(kaz, nullptr);
  EXPECT_TRUE(kaz->IsLanguageAvailable(40));
  EXPECT_TRUE(kaz->IsLanguageAvailable(149));
  EXPECT_FALSE(kaz->IsLanguageAvailable(47));
  // 52 built-in entries for languages 40 and 149, ordered by id. 47 has none.
  ASSERT_EQ(kaz->GetSentences()->GetSize(), 52u);
  // English before Spanish within each id.
  EXPECT_EQ(kaz->GetSentences()->Get(0)->GetLanguage(), 40);
  EXPECT_EQ(kaz->GetSentences()->Get(1)->GetLanguage(), 149);
  EXPECT_EQ(Text(kaz->FindSentence(22, 149)->GetText()), u"Aplicacion cerrada debido a un error grave");
  EXPECT_EQ(kaz->FindSentence(27, 40), nullptr);

  // A second sentence of the same id and language, id 0, language 0 or no text are refused.
  EXPECT_FALSE(kaz->AddSentence(1, 40, u"Jan", 0));
  EXPECT_FALSE(kaz->AddSentence(0, 40, u"x", 0));
  EXPECT_FALSE(kaz->AddSentence(30, 0, u"x", 0));
  EXPECT_FALSE(kaz->AddSentence(30, 40, nullptr, 0));
  // The maximum size is applied when the text reaches the translation service.
  EXPECT_TRUE(kaz->AddSentence(30, 40, u"Abbreviated", 4));
  EXPECT_EQ(Text(kaz->FindSentence(30, 40)->GetText()), u"Abbreviated");
  EXPECT_TRUE(kaz->LoadLanguage(40));
  // LoadLanguage pushes the English sentences into the singleton service. The stored maximum of 4
  // is applied there, so "Abbreviated" becomes "Abbr". A language with no built-in sentences gives
  // false.
  EXPECT_EQ(Text(XTRANSLATION::GetInstance()->GetSentence(30)), u"Abbr");
  EXPECT_FALSE(kaz->LoadLanguage(47));

  EXPECT_TRUE(kaz->DeleteAllSentences());
  // The second call finds nothing left to delete and gives false.
  EXPECT_FALSE(kaz->DeleteAllSentences());
}

// Four threads race on the first GetInstance of both services, 20 times over. Each round must
// yield a single pointer per service. The sentence store must be complete, with 52 entries, and
// not half built.
TEST_F(XTranslationTest, FirstUseFromTwoThreadsGivesOneInstance) {
  for (int round = 0; round < 20; round++) {
    XTRANSLATION::DelInstance();
    XTRANSLATION_KAZ::DelInstance();
    std::vector<XTRANSLATION*> translations(4, nullptr);
    std::vector<XTRANSLATION_KAZ*> kazs(4, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
      threads.emplace_back([&, t] {
        translations[t] = XTRANSLATION::GetInstance();
        kazs[t] = XTRANSLATION_KAZ::GetInstance();
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 1; t < 4; t++) {
      EXPECT_EQ(translations[t], translations[0]);
      EXPECT_EQ(kazs[t], kazs[0]);
    }
    EXPECT_EQ(kazs[0]->GetSentences()->GetSize(), 52u);
  }
}

// DelInstance is true only when an instance existed. A new instance starts again at language 0
// with every id falling back.
TEST_F(XTranslationTest, GetInstanceAfterDelInstanceMakesANewOne) {
  XTRANSLATION* first = XTRANSLATION::GetInstance();
  first->SetLanguage(40);
  EXPECT_TRUE(XTRANSLATION::DelInstance());
  EXPECT_FALSE(XTRANSLATION::DelInstance());
  XTRANSLATION* second = XTRANSLATION::GetInstance();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetLanguage(), 0);
  EXPECT_EQ(Text(second->GetSentence(1)), u"--");
  EXPECT_TRUE(XTRANSLATION_KAZ::DelInstance());
  EXPECT_FALSE(XTRANSLATION_KAZ::DelInstance());
}

namespace {

using testsupport::Spit;

}  // namespace

TEST_F(XTranslationTest, TranslationsFileReplacesBuiltInTexts) {
  testsupport::TempDir folder;
  // "translations" maps id strings either to [max, first, second] or to {"max", "en", "es"}. The
  // text positions follow the file languages added below, 40 then 149. Entries that must be
  // skipped include ids with letters, ids out of range (0, 10000, -5) and ids that wrap to 13 if
  // cut down to 32 bits: 2^32+13, -2^32+13 and 2^64+13. A missing or non-string text, a value that
  // is not a list and an empty list are skipped too. A non-numeric max, "big", is treated as no
  // limit.
  Spit(folder.File("translations.json"),
            "{\n"
            "  \"name\": \"sample\",\n"
            "  \"translations\": {\n"
            "    \"13\": [0, \"of\", \"de\"],\n"
            "    \"4294967309\": [0, \"x\", \"wrapped\"],\n"
            "    \"-4294967283\": [0, \"x\", \"wrapped\"],\n"
            "    \"18446744073709551629\": [0, \"x\", \"wrapped\"],\n"
            "    \"1\": [3, \"January\", \"Enero\"],\n"
            "    \"30\": {\"max\": 0, \"en\": \"Thirty\", \"es\": \"Treinta\"},\n"
            "    \"1a\": [0, \"x\", \"letter\"],\n"
            "    \"10000\": [0, \"x\", \"too large\"],\n"
            "    \"-5\": [0, \"x\", \"negative\"],\n"
            "    \"31\": [0, \"only English\"],\n"
            "    \"32\": [0, \"x\", 7],\n"
            "    \"33\": \"not a list\",\n"
            "    \"34\": [],\n"
            "    \"35\": [\"big\", \"x\", \"no limit\"],\n"
            "    \"0\": [0, \"x\", \"zero\"]\n"
            "  }\n"
            "}\n");
  XTRANSLATION* translation = XTRANSLATION::GetInstance();
  translation->GetPath()->Set(folder.File("translations.json").c_str());
  translation->GetFileLanguages()->Add(40);
  translation->GetFileLanguages()->Add(149);

  // The file is read, so SetLanguage gives true. File texts are laid over the built-in ones, and
  // ids the file lacks keep their built-in text.
  EXPECT_TRUE(translation->SetLanguage(149));
  EXPECT_EQ(Text(translation->GetSentence(13)), u"de");
  // The file's maximum of 3 cuts "Enero" to "Ene", and later cuts "January" to "Jan".
  EXPECT_EQ(Text(translation->GetSentence(1)), u"Ene");  // the file's maximum size applies
  EXPECT_EQ(Text(translation->GetSentence(30)), u"Treinta");
  EXPECT_EQ(Text(translation->GetSentence(2)), u"Febrero");  // built in, not in the file
  EXPECT_EQ(Text(translation->GetSentence(31)), u"--");
  EXPECT_EQ(Text(translation->GetSentence(32)), u"--");
  EXPECT_EQ(Text(translation->GetSentence(33)), u"--");
  EXPECT_EQ(Text(translation->GetSentence(34)), u"--");
  EXPECT_EQ(Text(translation->GetSentence(35)), u"no limit");
  EXPECT_EQ(Text(translation->GetSentence(0)), u"--");
  // Every slot is scanned, so a skipped entry that landed on some other id would show up.
  for (int id = 0; id < XTRANSLATION_MAXSENTENCES; id++) {
    EXPECT_NE(Text(translation->GetSentence(id)), u"letter");
    EXPECT_NE(Text(translation->GetSentence(id)), u"negative");
    EXPECT_NE(Text(translation->GetSentence(id)), u"wrapped");  // 2^32 + 13 is not sentence 13
  }

  // Switching to 40 reads the file again and takes the English position. Id 31's single text is
  // now used.
  EXPECT_TRUE(translation->SetLanguage(40));
  EXPECT_EQ(Text(translation->GetSentence(1)), u"Jan");
  EXPECT_EQ(Text(translation->GetSentence(31)), u"only English");
  EXPECT_EQ(Text(translation->GetSentence(30)), u"Thirty");
}

TEST_F(XTranslationTest, UnreadableTranslationsFileKeepsTheBuiltInTexts) {
  testsupport::TempDir folder;
  XTRANSLATION* translation = XTRANSLATION::GetInstance();
  translation->GetFileLanguages()->Add(40);
  translation->GetFileLanguages()->Add(149);

  // Missing file: the language changes, the built-in texts are there, and the result is false.
  translation->GetPath()->Set(folder.File("missing.json").c_str());
  EXPECT_FALSE(translation->SetLanguage(149));
  EXPECT_EQ(translation->GetLanguage(), 149);
  EXPECT_EQ(Text(translation->GetSentence(13)), u"de");

  // A file that does not decode.
  Spit(folder.File("broken.json"), "{\"translations\": {\"13\": [0, \"of\", \"x\"],,}}");
  translation->GetPath()->Set(folder.File("broken.json").c_str());
  // The double comma breaks the JSON. The result is false, but the built-in English texts are
  // still loaded.
  EXPECT_FALSE(translation->SetLanguage(40));
  EXPECT_EQ(Text(translation->GetSentence(13)), u"of");

  // A file without "translations" is read without complaint.
  Spit(folder.File("other.json"), "{\"something\": [1, 2]}");
  translation->GetPath()->Set(folder.File("other.json").c_str());
  // The file is read without error, so the result is true even though it supplies no texts.
  EXPECT_TRUE(translation->SetLanguage(149));
  EXPECT_EQ(Text(translation->GetSentence(13)), u"de");

  // A built-in language that the file languages do not list cannot be read from the file.
  translation->GetFileLanguages()->DeleteAll();
  translation->GetFileLanguages()->Add(149);
  EXPECT_FALSE(translation->SetLanguage(40));
  EXPECT_EQ(Text(translation->GetSentence(13)), u"of");
}
