// The language table: its telling rows, the gap at id 71 and the lookup by first name.
#include <gtest/gtest.h>

#include <string>

#include "testtext.h"
#include "xlanguage_iso_639_3.h"

namespace {

using testsupport::Text;

}  // namespace

// The expected rows are a sample picked where the table is least regular: rows with one, two or
// three names, ids 70 and 72 on each side of the gap, and the first and last ids, 1 and 185. A
// name slot a row does not use must read as an empty string, compared as text.
TEST(XLanguageISO6393, TellingRows) {
  struct ROW {
    int id;
    const char16_t* code3;
    const char16_t* code2;
    const char16_t* name[3];
  };
  const ROW rows[] = {
      {1, u"aar", u"aa", {u"Afar", u"", u""}},
      {26, u"cat", u"ca", {u"Catalan", u"Valencian", u""}},
      {30, u"chu", u"cu", {u"Church Slavic", u"Old Slavonic", u"Church Slavonic"}},
      {37, u"div", u"dv", {u"Divehi", u"Dhivehi", u"Maldivian"}},
      {38, u"dut", u"nl", {u"Dutch", u"Flemish", u""}},
      {40, u"eng", u"en", {u"English", u"", u""}},
      {52, u"gla", u"gd", {u"Gaelic", u"Scottish Gaelic", u""}},
      {56, u"gre", u"el", {u"Greek Modern (1453-)", u"", u""}},
      {59, u"hat", u"ht", {u"Haitian", u"Haitian Creole", u""}},
      {70, u"iii", u"ii", {u"Sichuan Yi", u"Nuosu", u""}},
      {72, u"iku", u"iu", {u"Inuktitut", u"", u""}},
      {73, u"ile", u"ie", {u"Interlingue", u"Occidental", u""}},
      {74, u"ina", u"ia", {u"Interlingua", u"", u""}},
      {80, u"kal", u"kl", {u"Kalaallisut", u"Greenlandic", u""}},
      {86, u"kik", u"ki", {u"Kikuyu", u"Gikuyu", u""}},
      {88, u"kir", u"ky", {u"Kirghiz", u"Kyrgyz", u""}},
      {92, u"kua", u"kj", {u"Kuanyama", u"Kwanyama", u""}},
      {97, u"lim", u"li", {u"Limburgan", u"Limburger", u"Limburgish"}},
      {100, u"ltz", u"lb", {u"Luxembourgish", u"Letzeburgesch", u""}},
      {113, u"nav", u"nv", {u"Navajo", u"Navaho", u""}},
      {114, u"nbl", u"nr", {u"Ndebele South", u"South Ndebele", u""}},
      {115, u"nde", u"nd", {u"Ndebele North", u"North Ndebele", u""}},
      {118, u"nno", u"nn", {u"Norwegian Nynorsk", u"Nynorsk Norwegian", u""}},
      {119, u"nob", u"nb", {u"Bokmål Norwegian", u"Norwegian Bokmål", u""}},
      {121, u"nya", u"ny", {u"Chichewa", u"Chewa", u"Nyanja"}},
      {122, u"oci", u"oc", {u"Occitan (post 1500)", u"Provençal", u""}},
      {126, u"oss", u"os", {u"Ossetian", u"Ossetic", u""}},
      {127, u"pan", u"pa", {u"Panjabi", u"Punjabi", u""}},
      {132, u"pus", u"ps", {u"Pushto", u"Pashto", u""}},
      {135, u"rum", u"ro", {u"Romanian", u"Moldavian", u"Moldovan"}},
      {140, u"sin", u"si", {u"Sinhala", u"Sinhalese", u""}},
      {148, u"sot", u"st", {u"Sotho Southern", u"", u""}},
      {149, u"spa", u"es", {u"Spanish", u"Castilian", u""}},
      {171, u"uig", u"ug", {u"Uighur", u"Uyghur", u""}},
      {184, u"zha", u"za", {u"Zhuang", u"Chuang", u""}},
      {185, u"zul", u"zu", {u"Zulu", u"", u""}},
  };
  for (const ROW& expected : rows) {
    // SCOPED_TRACE adds the id to every failure inside the loop, so a wrong field points at its
    // row.
    SCOPED_TRACE(expected.id);
    const XLANGUAGE_ISO_639_3_ROW* row = XLANGUAGE_ISO_639_3::GetRowByID(expected.id);
    // ASSERT ends the test on a null row before the fields below are read through it.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Text(row->code3), expected.code3);
    EXPECT_EQ(Text(row->code2), expected.code2);
    for (int n = 0; n < 3; n++) EXPECT_EQ(Text(row->name[n]), expected.name[n]);
  }
}

TEST(XLanguageISO6393, RowsRunInCodeOrderAndSkipId71) {
  // 184 rows carry ids 1 to 185 because id 71 is absent. GetRow takes a zero-based index and
  // GetRowByID takes the id, so index 184 and id 186 are both one past the end.
  ASSERT_EQ(XLANGUAGE_ISO_639_3::GetNRows(), 184);
  EXPECT_EQ(XLANGUAGE_ISO_639_3::GetRowByID(71), nullptr);
  EXPECT_EQ(XLANGUAGE_ISO_639_3::GetRowByID(0), nullptr);
  EXPECT_EQ(XLANGUAGE_ISO_639_3::GetRowByID(186), nullptr);
  EXPECT_EQ(XLANGUAGE_ISO_639_3::GetRow(184), nullptr);
  EXPECT_EQ(XLANGUAGE_ISO_639_3::GetRow(-1), nullptr);
  for (int c = 0; c < XLANGUAGE_ISO_639_3::GetNRows(); c++) {
    const XLANGUAGE_ISO_639_3_ROW* row = XLANGUAGE_ISO_639_3::GetRow(c);
    ASSERT_NE(row, nullptr);
    // Indexes 0 to 69 carry ids 1 to 70, and from index 70 on, the id is the index plus 2: index
    // 70 holds id 72 and index 183 holds id 185.
    EXPECT_EQ(row->id, c < 70 ? c + 1 : c + 2);
    EXPECT_EQ(Text(row->code3).size(), 3u);
    EXPECT_EQ(Text(row->code2).size(), 2u);
    EXPECT_FALSE(Text(row->name[0]).empty());
    if (c > 0) {
      // Each three-letter code must sort strictly after the one before it, which also rules out a
      // repeated code.
      EXPECT_LT(Text(XLANGUAGE_ISO_639_3::GetRow(c - 1)->code3), Text(row->code3));
    }
  }
}

// GetIDByName matches name[0] exactly and nothing else. A different case, a trailing space, an
// alternate name ("Castilian" is name[1] of id 149) or a prefix ("Greek") all give 0, as do an
// empty name and nullptr.
TEST(XLanguageISO6393, IdByFirstNameOnly) {
  struct CASE {
    const char16_t* name;
    int id;
  };
  const CASE cases[] = {
      {u"English", 40},   {u"Spanish", 149}, {u"German", 51},       {u"French", 47},
      {u"Zulu", 185},     {u"Afar", 1},      {u"Inuktitut", 72},    {u"english", 0},
      {u"Castilian", 0},  {u"ENGLISH", 0},   {u"English ", 0},      {u"", 0},
      {u"Greek", 0},      {u"Greek Modern (1453-)", 56},
  };
  XLANGUAGE_ISO_639_3 table;
  // The case's index in the array is streamed into the message, so a failure tells which case
  // broke.
  for (const CASE& c : cases) EXPECT_EQ(table.GetIDByName(c.name), c.id) << "case " << (&c - cases);
  EXPECT_EQ(table.GetIDByName(nullptr), 0);
}
