// The language table and its lookups.
#include "xlanguage_iso_639_3.h"

namespace {

// The English names are those of the ISO 639-2 list, at most three, written without the
// list's commas. Id 71 is left out on purpose: stored language ids depend on the gap.
const XLANGUAGE_ISO_639_3_ROW languagerows[] = {
  {  1, u"aar", u"aa", {u"Afar", u"", u""}},
  {  2, u"abk", u"ab", {u"Abkhazian", u"", u""}},
  {  3, u"afr", u"af", {u"Afrikaans", u"", u""}},
  {  4, u"aka", u"ak", {u"Akan", u"", u""}},
  {  5, u"alb", u"sq", {u"Albanian", u"", u""}},
  {  6, u"amh", u"am", {u"Amharic", u"", u""}},
  {  7, u"ara", u"ar", {u"Arabic", u"", u""}},
  {  8, u"arg", u"an", {u"Aragonese", u"", u""}},
  {  9, u"arm", u"hy", {u"Armenian", u"", u""}},
  { 10, u"asm", u"as", {u"Assamese", u"", u""}},
  { 11, u"ava", u"av", {u"Avaric", u"", u""}},
  { 12, u"ave", u"ae", {u"Avestan", u"", u""}},
  { 13, u"aym", u"ay", {u"Aymara", u"", u""}},
  { 14, u"aze", u"az", {u"Azerbaijani", u"", u""}},
  { 15, u"bak", u"ba", {u"Bashkir", u"", u""}},
  { 16, u"bam", u"bm", {u"Bambara", u"", u""}},
  { 17, u"baq", u"eu", {u"Basque", u"", u""}},
  { 18, u"bel", u"be", {u"Belarusian", u"", u""}},
  { 19, u"ben", u"bn", {u"Bengali", u"", u""}},
  { 20, u"bih", u"bh", {u"Bihari languages", u"", u""}},
  { 21, u"bis", u"bi", {u"Bislama", u"", u""}},
  { 22, u"bos", u"bs", {u"Bosnian", u"", u""}},
  { 23, u"bre", u"br", {u"Breton", u"", u""}},
  { 24, u"bul", u"bg", {u"Bulgarian", u"", u""}},
  { 25, u"bur", u"my", {u"Burmese", u"", u""}},
  { 26, u"cat", u"ca", {u"Catalan", u"Valencian", u""}},
  { 27, u"cha", u"ch", {u"Chamorro", u"", u""}},
  { 28, u"che", u"ce", {u"Chechen", u"", u""}},
  { 29, u"chi", u"zh", {u"Chinese", u"", u""}},
  { 30, u"chu", u"cu", {u"Church Slavic", u"Old Slavonic", u"Church Slavonic"}},
  { 31, u"chv", u"cv", {u"Chuvash", u"", u""}},
  { 32, u"cor", u"kw", {u"Cornish", u"", u""}},
  { 33, u"cos", u"co", {u"Corsican", u"", u""}},
  { 34, u"cre", u"cr", {u"Cree", u"", u""}},
  { 35, u"cze", u"cs", {u"Czech", u"", u""}},
  { 36, u"dan", u"da", {u"Danish", u"", u""}},
  { 37, u"div", u"dv", {u"Divehi", u"Dhivehi", u"Maldivian"}},
  { 38, u"dut", u"nl", {u"Dutch", u"Flemish", u""}},
  { 39, u"dzo", u"dz", {u"Dzongkha", u"", u""}},
  { 40, u"eng", u"en", {u"English", u"", u""}},
  { 41, u"epo", u"eo", {u"Esperanto", u"", u""}},
  { 42, u"est", u"et", {u"Estonian", u"", u""}},
  { 43, u"ewe", u"ee", {u"Ewe", u"", u""}},
  { 44, u"fao", u"fo", {u"Faroese", u"", u""}},
  { 45, u"fij", u"fj", {u"Fijian", u"", u""}},
  { 46, u"fin", u"fi", {u"Finnish", u"", u""}},
  { 47, u"fre", u"fr", {u"French", u"", u""}},
  { 48, u"fry", u"fy", {u"Western Frisian", u"", u""}},
  { 49, u"ful", u"ff", {u"Fulah", u"", u""}},
  { 50, u"geo", u"ka", {u"Georgian", u"", u""}},
  { 51, u"ger", u"de", {u"German", u"", u""}},
  { 52, u"gla", u"gd", {u"Gaelic", u"Scottish Gaelic", u""}},
  { 53, u"gle", u"ga", {u"Irish", u"", u""}},
  { 54, u"glg", u"gl", {u"Galician", u"", u""}},
  { 55, u"glv", u"gv", {u"Manx", u"", u""}},
  { 56, u"gre", u"el", {u"Greek Modern (1453-)", u"", u""}},
  { 57, u"grn", u"gn", {u"Guarani", u"", u""}},
  { 58, u"guj", u"gu", {u"Gujarati", u"", u""}},
  { 59, u"hat", u"ht", {u"Haitian", u"Haitian Creole", u""}},
  { 60, u"hau", u"ha", {u"Hausa", u"", u""}},
  { 61, u"heb", u"he", {u"Hebrew", u"", u""}},
  { 62, u"her", u"hz", {u"Herero", u"", u""}},
  { 63, u"hin", u"hi", {u"Hindi", u"", u""}},
  { 64, u"hmo", u"ho", {u"Hiri Motu", u"", u""}},
  { 65, u"hrv", u"hr", {u"Croatian", u"", u""}},
  { 66, u"hun", u"hu", {u"Hungarian", u"", u""}},
  { 67, u"ibo", u"ig", {u"Igbo", u"", u""}},
  { 68, u"ice", u"is", {u"Icelandic", u"", u""}},
  { 69, u"ido", u"io", {u"Ido", u"", u""}},
  { 70, u"iii", u"ii", {u"Sichuan Yi", u"Nuosu", u""}},
  { 72, u"iku", u"iu", {u"Inuktitut", u"", u""}},
  { 73, u"ile", u"ie", {u"Interlingue", u"Occidental", u""}},
  { 74, u"ina", u"ia", {u"Interlingua", u"", u""}},
  { 75, u"ind", u"id", {u"Indonesian", u"", u""}},
  { 76, u"ipk", u"ik", {u"Inupiaq", u"", u""}},
  { 77, u"ita", u"it", {u"Italian", u"", u""}},
  { 78, u"jav", u"jv", {u"Javanese", u"", u""}},
  { 79, u"jpn", u"ja", {u"Japanese", u"", u""}},
  { 80, u"kal", u"kl", {u"Kalaallisut", u"Greenlandic", u""}},
  { 81, u"kan", u"kn", {u"Kannada", u"", u""}},
  { 82, u"kas", u"ks", {u"Kashmiri", u"", u""}},
  { 83, u"kau", u"kr", {u"Kanuri", u"", u""}},
  { 84, u"kaz", u"kk", {u"Kazakh", u"", u""}},
  { 85, u"khm", u"km", {u"Central Khmer", u"", u""}},
  { 86, u"kik", u"ki", {u"Kikuyu", u"Gikuyu", u""}},
  { 87, u"kin", u"rw", {u"Kinyarwanda", u"", u""}},
  { 88, u"kir", u"ky", {u"Kirghiz", u"Kyrgyz", u""}},
  { 89, u"kom", u"kv", {u"Komi", u"", u""}},
  { 90, u"kon", u"kg", {u"Kongo", u"", u""}},
  { 91, u"kor", u"ko", {u"Korean", u"", u""}},
  { 92, u"kua", u"kj", {u"Kuanyama", u"Kwanyama", u""}},
  { 93, u"kur", u"ku", {u"Kurdish", u"", u""}},
  { 94, u"lao", u"lo", {u"Lao", u"", u""}},
  { 95, u"lat", u"la", {u"Latin", u"", u""}},
  { 96, u"lav", u"lv", {u"Latvian", u"", u""}},
  { 97, u"lim", u"li", {u"Limburgan", u"Limburger", u"Limburgish"}},
  { 98, u"lin", u"ln", {u"Lingala", u"", u""}},
  { 99, u"lit", u"lt", {u"Lithuanian", u"", u""}},
  {100, u"ltz", u"lb", {u"Luxembourgish", u"Letzeburgesch", u""}},
  {101, u"lub", u"lu", {u"Luba-Katanga", u"", u""}},
  {102, u"lug", u"lg", {u"Ganda", u"", u""}},
  {103, u"mac", u"mk", {u"Macedonian", u"", u""}},
  {104, u"mah", u"mh", {u"Marshallese", u"", u""}},
  {105, u"mal", u"ml", {u"Malayalam", u"", u""}},
  {106, u"mao", u"mi", {u"Maori", u"", u""}},
  {107, u"mar", u"mr", {u"Marathi", u"", u""}},
  {108, u"may", u"ms", {u"Malay", u"", u""}},
  {109, u"mlg", u"mg", {u"Malagasy", u"", u""}},
  {110, u"mlt", u"mt", {u"Maltese", u"", u""}},
  {111, u"mon", u"mn", {u"Mongolian", u"", u""}},
  {112, u"nau", u"na", {u"Nauru", u"", u""}},
  {113, u"nav", u"nv", {u"Navajo", u"Navaho", u""}},
  {114, u"nbl", u"nr", {u"Ndebele South", u"South Ndebele", u""}},
  {115, u"nde", u"nd", {u"Ndebele North", u"North Ndebele", u""}},
  {116, u"ndo", u"ng", {u"Ndonga", u"", u""}},
  {117, u"nep", u"ne", {u"Nepali", u"", u""}},
  {118, u"nno", u"nn", {u"Norwegian Nynorsk", u"Nynorsk Norwegian", u""}},
  {119, u"nob", u"nb", {u"Bokmål Norwegian", u"Norwegian Bokmål", u""}},
  {120, u"nor", u"no", {u"Norwegian", u"", u""}},
  {121, u"nya", u"ny", {u"Chichewa", u"Chewa", u"Nyanja"}},
  {122, u"oci", u"oc", {u"Occitan (post 1500)", u"Provençal", u""}},
  {123, u"oji", u"oj", {u"Ojibwa", u"", u""}},
  {124, u"ori", u"or", {u"Oriya", u"", u""}},
  {125, u"orm", u"om", {u"Oromo", u"", u""}},
  {126, u"oss", u"os", {u"Ossetian", u"Ossetic", u""}},
  {127, u"pan", u"pa", {u"Panjabi", u"Punjabi", u""}},
  {128, u"per", u"fa", {u"Persian", u"", u""}},
  {129, u"pli", u"pi", {u"Pali", u"", u""}},
  {130, u"pol", u"pl", {u"Polish", u"", u""}},
  {131, u"por", u"pt", {u"Portuguese", u"", u""}},
  {132, u"pus", u"ps", {u"Pushto", u"Pashto", u""}},
  {133, u"que", u"qu", {u"Quechua", u"", u""}},
  {134, u"roh", u"rm", {u"Romansh", u"", u""}},
  {135, u"rum", u"ro", {u"Romanian", u"Moldavian", u"Moldovan"}},
  {136, u"run", u"rn", {u"Rundi", u"", u""}},
  {137, u"rus", u"ru", {u"Russian", u"", u""}},
  {138, u"sag", u"sg", {u"Sango", u"", u""}},
  {139, u"san", u"sa", {u"Sanskrit", u"", u""}},
  {140, u"sin", u"si", {u"Sinhala", u"Sinhalese", u""}},
  {141, u"slo", u"sk", {u"Slovak", u"", u""}},
  {142, u"slv", u"sl", {u"Slovenian", u"", u""}},
  {143, u"sme", u"se", {u"Northern Sami", u"", u""}},
  {144, u"smo", u"sm", {u"Samoan", u"", u""}},
  {145, u"sna", u"sn", {u"Shona", u"", u""}},
  {146, u"snd", u"sd", {u"Sindhi", u"", u""}},
  {147, u"som", u"so", {u"Somali", u"", u""}},
  {148, u"sot", u"st", {u"Sotho Southern", u"", u""}},
  {149, u"spa", u"es", {u"Spanish", u"Castilian", u""}},
  {150, u"srd", u"sc", {u"Sardinian", u"", u""}},
  {151, u"srp", u"sr", {u"Serbian", u"", u""}},
  {152, u"ssw", u"ss", {u"Swati", u"", u""}},
  {153, u"sun", u"su", {u"Sundanese", u"", u""}},
  {154, u"swa", u"sw", {u"Swahili", u"", u""}},
  {155, u"swe", u"sv", {u"Swedish", u"", u""}},
  {156, u"tah", u"ty", {u"Tahitian", u"", u""}},
  {157, u"tam", u"ta", {u"Tamil", u"", u""}},
  {158, u"tat", u"tt", {u"Tatar", u"", u""}},
  {159, u"tel", u"te", {u"Telugu", u"", u""}},
  {160, u"tgk", u"tg", {u"Tajik", u"", u""}},
  {161, u"tgl", u"tl", {u"Tagalog", u"", u""}},
  {162, u"tha", u"th", {u"Thai", u"", u""}},
  {163, u"tib", u"bo", {u"Tibetan", u"", u""}},
  {164, u"tir", u"ti", {u"Tigrinya", u"", u""}},
  {165, u"ton", u"to", {u"Tonga (Tonga Islands)", u"", u""}},
  {166, u"tsn", u"tn", {u"Tswana", u"", u""}},
  {167, u"tso", u"ts", {u"Tsonga", u"", u""}},
  {168, u"tuk", u"tk", {u"Turkmen", u"", u""}},
  {169, u"tur", u"tr", {u"Turkish", u"", u""}},
  {170, u"twi", u"tw", {u"Twi", u"", u""}},
  {171, u"uig", u"ug", {u"Uighur", u"Uyghur", u""}},
  {172, u"ukr", u"uk", {u"Ukrainian", u"", u""}},
  {173, u"urd", u"ur", {u"Urdu", u"", u""}},
  {174, u"uzb", u"uz", {u"Uzbek", u"", u""}},
  {175, u"ven", u"ve", {u"Venda", u"", u""}},
  {176, u"vie", u"vi", {u"Vietnamese", u"", u""}},
  {177, u"vol", u"vo", {u"Volapük", u"", u""}},
  {178, u"wel", u"cy", {u"Welsh", u"", u""}},
  {179, u"wln", u"wa", {u"Walloon", u"", u""}},
  {180, u"wol", u"wo", {u"Wolof", u"", u""}},
  {181, u"xho", u"xh", {u"Xhosa", u"", u""}},
  {182, u"yid", u"yi", {u"Yiddish", u"", u""}},
  {183, u"yor", u"yo", {u"Yoruba", u"", u""}},
  {184, u"zha", u"za", {u"Zhuang", u"Chuang", u""}},
  {185, u"zul", u"zu", {u"Zulu", u"", u""}},
};

// The row count comes from the array itself, so it is 184 because id 71 has no row. Positions and
// ids therefore differ: index 39 holds id 40 (English), index 69 holds id 70, and index 70 already
// holds id 72. Adding or removing a row changes every later index but no id.
const int nlanguagerows = static_cast<int>(sizeof(languagerows) / sizeof(languagerows[0]));

// Compares code unit by code unit with no case folding, so "spanish" does not match "Spanish". It
// returns true only when both texts end at the same point; "Greek" against "Greek Modern (1453-)"
// stops at the space and returns false. Both pointers must be non-null.
bool SameText(const XCHAR* a, const XCHAR* b) {
  // While the units are equal and `a` is not at its end, `b` cannot be at its end either, so the
  // loop never reads past either terminator.
  while (*a && *a == *b) {
    a++;
    b++;
  }
  return *a == *b;
}

}  // namespace

// The object holds no state, since the table is a static constant, so creating one only gives
// access to the non-static lookup.
XLANGUAGE_ISO_639_3::XLANGUAGE_ISO_639_3() { Clean(); }

// Nothing is freed: the rows and their texts are static and outlive every instance.
XLANGUAGE_ISO_639_3::~XLANGUAGE_ISO_639_3() { Clean(); }

// Only the first English name of each row is compared, so "Spanish" gives 149 but its second name
// "Castilian" gives 0. The same holds for "Valencian", "Flemish" and every other alternate name.
// The scan is linear over all 184 rows, in table order.
int XLANGUAGE_ISO_639_3::GetIDByName(const XCHAR* name) {
  // A null name returns 0 before SameText could dereference it. Callers must treat 0 as "not
  // found", since no row has id 0.
  if (!name) return 0;
  for (int c = 0; c < nlanguagerows; c++) {
    // Returns on the first match, so if two rows ever shared a first name the one with the lower
    // index would win.
    if (SameText(languagerows[c].name[0], name)) return languagerows[c].id;
  }
  return 0;
}

// Static and independent of any instance; the result is 184 and is the exclusive upper bound for
// GetRow.
int XLANGUAGE_ISO_639_3::GetNRows() { return nlanguagerows; }

// Addresses rows by position, not by id, so callers iterating 0 to GetNRows - 1 must read the id
// from each row rather than assume index + 1.
const XLANGUAGE_ISO_639_3_ROW* XLANGUAGE_ISO_639_3::GetRow(int index) {
  // Both bounds are checked: -1 and 184 return null rather than reading outside the array.
  if (index < 0 || index >= nlanguagerows) return nullptr;
  // The pointer refers into the static table. It stays valid for the whole program and must not be
  // freed or written through.
  return &languagerows[index];
}

// A linear search is needed because, past the gap, an id is not its index plus one. Id 0, id 71,
// negative ids and ids above 185 all return null.
const XLANGUAGE_ISO_639_3_ROW* XLANGUAGE_ISO_639_3::GetRowByID(int id) {
  for (int c = 0; c < nlanguagerows; c++) {
    if (languagerows[c].id == id) return &languagerows[c];
  }
  return nullptr;
}

// Empty, so calling it from the constructor and destructor has no effect.
void XLANGUAGE_ISO_639_3::Clean() {}
