// The JSON reader: the lenient decoder on a table of documents, the searches, the value
// model, deep nesting, and every document of a public JSON test suite read without harm.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "xbuffer.h"

#include "testtext.h"
#include "xfilejson.h"

namespace {

using testsupport::Text;

std::string Narrow(const std::u16string& text) {
  std::string result;
  for (char16_t c : text) result += (c < 0x80) ? static_cast<char>(c) : '?';
  return result;
}

// A compact picture of a tree: members as name:value, elements as values; integers as
// they are, floats with an f, strings in quotes as stored, booleans and null as words.
std::string Dump(XFILEJSONOBJECT* object);

std::string DumpValue(XFILEJSONVALUE* value) {
  char number[64];
  switch (value->GetType()) {
    case XFILEJSONVALUETYPE_INTEGER:
      std::snprintf(number, sizeof(number), "%d", value->GetValueInteger());
      return number;
    case XFILEJSONVALUETYPE_FLOATING:
      std::snprintf(number, sizeof(number), "%gf", static_cast<double>(value->GetValueFloating()));
      return number;
    case XFILEJSONVALUETYPE_STRING:
      return "\"" + Narrow(Text(static_cast<XSTRING*>(value->GetValueObject()))) + "\"";
    case XFILEJSONVALUETYPE_OBJECT:
    case XFILEJSONVALUETYPE_ARRAY:
      return Dump(static_cast<XFILEJSONOBJECT*>(value->GetValueObject()));
    case XFILEJSONVALUETYPE_BOOLEAN:
      return value->GetValueBoolean() ? "true" : "false";
    case XFILEJSONVALUETYPE_NULL:
      return "null";
    default:
      return "?";
  }
}

std::string Dump(XFILEJSONOBJECT* object) {
  std::string result = object->IsArray() ? "[" : "{";
  XVECTOR<XFILEJSONVALUE*>* values = object->GetValues();
  for (XDWORD c = 0; c < values->GetSize(); c++) {
    XFILEJSONVALUE* value = values->Get(c);
    if (c) result += ",";
    if (value->GetName()) result += Narrow(Text(value->GetName())) + ":";
    result += DumpValue(value);
  }
  return result + (object->IsArray() ? "]" : "}");
}

// Decodes one document given as one line; gives the tree's picture, or "FAIL".
std::string Decode(XFILEJSON& json, const char16_t* document) {
  json.DeleteAllLines();
  json.AddLine(document);
  if (!json.DecodeAllLines()) {
    EXPECT_EQ(json.GetRoot(), nullptr);
    return "FAIL";
  }
  EXPECT_NE(json.GetRoot(), nullptr);
  return json.GetRoot() ? Dump(json.GetRoot()) : "NOROOT";
}

}  // namespace

TEST(XFileJSON, DecodesLenientDocuments) {
  struct CASE {
    const char16_t* document;
    const char* tree;
  };
  const CASE cases[] = {
      // Objects and arrays, as the root sees them.
      {u"{\"a\":1,\"b\":[2,3.5],\"c\":\"x\"}", "{a:1,b:[2,3.5f],c:\"x\"}"},
      {u"[{\"a\":1}]", "{:[{a:1}]}"},
      {u"[1],[2]", "{:[1],:[2]}"},
      {u"{}", "{}"},
      {u"[]", "{:[]}"},
      {u"  \t{ \"a\" : { } , \"b\" : [ ] }  ", "{a:{},b:[]}"},
      {u"garbage before {\"a\":1}", "{a:1}"},
      // Trailing commas and the end of the text closing what is open.
      {u"{\"a\":1,}", "{a:1}"},
      {u"[1,2,]", "{:[1,2]}"},
      {u"{\"a\":{\"b\":[1,{\"c\":2", "{a:{b:[1,{c:2}]}}"},
      {u"{\"a\":12", "{a:12}"},
      {u"{\"a\":1,", "FAIL"},
      // A brace where the value is due ends the object; a comma there fails.
      {u"{\"a\":}", "{}"},
      {u"{\"a\":,}", "FAIL"},
      // The separator is not checked: a digit in its place is stepped over.
      {u"{\"a\" 1}", "{}"},
      {u"{\"a\"=1}", "{a:1}"},
      // Literals, in any case; every other word is null.
      {u"{\"t\":true,\"f\":FALSE,\"n\":nil,\"u\":True,\"z\":null}", "{t:true,f:false,n:null,u:true,z:null}"},
      {u"{\"t\":truex}", "{t:null}"},
      // Numbers.
      {u"[-12,1e3,2.0,-1.5E-2,0,-0]", "{:[-12,1000f,2f,-0.015f,0,0]}"},
      {u"[2147483647,-2147483648]", "{:[2147483647,-2147483648]}"},
      {u"[2147483648,-2147483649,12345678901234567890]", "{:[2.14748e+09f,-2.14748e+09f,1.23457e+19f]}"},
      {u"[1e999,-1e999,1e-999]", "{:[inff,-inff,0f]}"},
      {u"[+1]", "FAIL"},
      {u"[.5]", "FAIL"},
      {u"{\"a\":+1}", "FAIL"},
      {u"[1 2]", "FAIL"},
      {u"{\"a\":1 \"b\":2}", "FAIL"},
      // Strings keep their escapes as written.
      {u"{\"p\":\"C:\\\\dir\\\\\",\"q\":1}", "{p:\"C:\\\\dir\\\\\",q:1}"},
      {u"{\"s\":\"say \\\"hi\\\"\"}", "{s:\"say \\\"hi\\\"\"}"},
      {u"[\"\\u00e9\\n\"]", "{:[\"\\u00e9\\n\"]}"},
      {u"[\"\"]", "{:[\"\"]}"},
      // An empty quoted name reads like any other name.
      {u"{\"\":0}", "{:0}"},
      // A string without its closing quote fails instead of reading on from inside it.
      {u"{\"a\":\"abc}", "FAIL"},
      {u"{\"a\":\"abc\\\"}", "FAIL"},
      {u"{\"abc", "FAIL"},
      {u"[\"", "FAIL"},
      // Nothing to decode.
      {u"no bracket here", "FAIL"},
      {u"42", "FAIL"},
      {u"{,}", "FAIL"},
      {u"[:]", "FAIL"},
      {u"[\\]", "FAIL"},
      {u"[}", "FAIL"},
      {u"{]", "FAIL"},
      // The bracket search does not know about strings.
      {u"\"[\" {\"a\":1}", "FAIL"},
      {u"x\"[1]", "{:[1]}"},
  };
  XFILEJSON json;
  for (const CASE& c : cases) {
    EXPECT_EQ(Decode(json, c.document), c.tree) << Narrow(c.document);
  }
}

TEST(XFileJSON, LinesAreJoinedAndReleased) {
  XFILEJSON json;
  json.AddLine(u"{\"a\":");
  json.AddLine(u"1,\"b\"");
  json.AddLine(u":2}");
  ASSERT_TRUE(json.DecodeAllLines());
  EXPECT_EQ(Dump(json.GetRoot()), "{a:1,b:2}");
  EXPECT_EQ(json.GetNLines(), 0);

  // No lines, or only empty ones: false, no root, and the lines stay.
  json.AddLine(u"");
  EXPECT_FALSE(json.DecodeAllLines());
  EXPECT_EQ(json.GetRoot(), nullptr);
  EXPECT_EQ(json.GetNLines(), 1);

  // A failed decoding deletes the tree of a decoding before.
  json.DeleteAllLines();
  json.AddLine(u"{\"a\":1}");
  ASSERT_TRUE(json.DecodeAllLines());
  json.AddLine(u"{\"a\":,}");
  EXPECT_FALSE(json.DecodeAllLines());
  EXPECT_EQ(json.GetRoot(), nullptr);
  EXPECT_FALSE(json.DeleteAllObjects());
}

TEST(XFileJSON, SearchesByName) {
  XFILEJSON json;
  ASSERT_EQ(Decode(json, u"{\"a\":1,\"b\":[2,3.5],\"c\":\"x\"}"), "{a:1,b:[2,3.5f],c:\"x\"}");
  ASSERT_NE(json.GetValue(u"a"), nullptr);
  EXPECT_EQ(json.GetValue(u"a")->GetValueInteger(), 1);
  EXPECT_EQ(json.GetValue(u"b"), nullptr);  // only scalars are matched
  ASSERT_NE(json.GetObject(u"b"), nullptr);
  EXPECT_TRUE(json.GetObject(u"b")->IsArray());
  EXPECT_EQ(json.GetObject(u"a"), nullptr);  // only objects and arrays
  XSTRING c(u"c");
  ASSERT_NE(json.GetValue(c), nullptr);
  EXPECT_EQ(Text(static_cast<XSTRING*>(json.GetValue(c)->GetValueObject())), u"x");
  EXPECT_EQ(json.GetValue(u"A"), nullptr);  // exact names, no case folding
  EXPECT_EQ(json.GetValue(nullptr), nullptr);

  ASSERT_EQ(Decode(json, u"[{\"a\":1}]"), "{:[{a:1}]}");
  ASSERT_NE(json.GetValue(u"a"), nullptr);
  EXPECT_EQ(json.GetValue(u"a")->GetValueInteger(), 1);

  // Depth first in document order, below a chosen object.
  ASSERT_EQ(Decode(json, u"{\"o\":{\"id\":1,\"in\":{\"id\":2}},\"id\":3,\"list\":[[{\"t\":{\"k\":4}}],{\"t\":5}]}"),
            "{o:{id:1,in:{id:2}},id:3,list:[[{t:{k:4}}],{t:5}]}");
  EXPECT_EQ(json.GetValue(u"id")->GetValueInteger(), 1);
  XFILEJSONOBJECT* in = json.GetObject(u"in");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(json.GetValue(u"id", in)->GetValueInteger(), 2);
  XFILEJSONOBJECT* t = json.GetObject(u"t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Dump(t), "{k:4}");
  EXPECT_EQ(json.GetValue(u"t")->GetValueInteger(), 5);
  EXPECT_EQ(json.GetObject(u"in", t), nullptr);

  json.DeleteAllObjects();
  EXPECT_EQ(json.GetValue(u"id"), nullptr);
  EXPECT_EQ(json.GetObject(u"in"), nullptr);
}

TEST(XFileJSON, NestingBeyondTheLimitFailsCleanly) {
  struct CASE {
    int levels;
    bool decodes;
  };
  // The root object is the first level. A document of objects has its outermost brace as
  // the root; a document of arrays hangs its outermost array below the root.
  const CASE cases[] = {{XFILEJSON_MAXDEPTH, true}, {XFILEJSON_MAXDEPTH + 1, false}, {100000, false}};
  for (const CASE& c : cases) {
    for (bool arrays : {true, false}) {
      int brackets = arrays ? c.levels - 1 : c.levels;
      std::u16string document;
      for (int n = 0; n < brackets; n++) document += arrays ? u"[" : u"{\"k\":";
      document += u"1";
      for (int n = 0; n < brackets; n++) document += arrays ? u"]" : u"}";
      XFILEJSON json;
      json.AddLine(document.c_str());
      EXPECT_EQ(json.DecodeAllLines(), c.decodes) << c.levels << (arrays ? " arrays" : " objects");
      EXPECT_EQ(json.GetRoot() != nullptr, c.decodes);
    }
  }
  // Unclosed: the end of the text would close every level.
  std::u16string open(100000, u'[');
  XFILEJSON json;
  json.AddLine(open.c_str());
  EXPECT_FALSE(json.DecodeAllLines());
}

TEST(XFileJSON, DeepestDocumentFitsAOneMegabyteThreadStack) {
  // Readers run on worker threads too, whose stacks are 1 MiB by default on the platform the
  // monitor ships for: a document at the depth limit must decode within one.
  struct WORK {
    std::u16string document;
    bool decoded = false;
  } work;
  for (int n = 0; n < XFILEJSON_MAXDEPTH - 1; n++) work.document += u"[{\"k\":";
  work.document += u"1";
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 1024 * 1024);
  pthread_t thread;
  auto body = [](void* parameter) -> void* {
    WORK* w = static_cast<WORK*>(parameter);
    XFILEJSON json;
    json.AddLine(w->document.c_str());
    w->decoded = json.DecodeAllLines();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, body, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_FALSE(work.decoded);  // 1 + 2 x 511 levels: beyond the limit, refused cleanly

  work.document.clear();
  for (int n = 0; n < XFILEJSON_MAXDEPTH / 2 - 1; n++) work.document += u"[{\"k\":";
  work.document += u"1";
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 1024 * 1024);
  ASSERT_EQ(pthread_create(&thread, &attributes, body, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(work.decoded);  // 1 + 2 x 255 levels
}

TEST(XFileJSON, ValueModel) {
  XFILEJSONVALUE value;
  EXPECT_EQ(value.GetType(), XFILEJSONVALUETYPE_NONE);
  EXPECT_EQ(value.GetName(), nullptr);
  EXPECT_FALSE(value.Delete());  // type none

  XSTRING name(u"n");
  EXPECT_TRUE(value.SetName(name));
  EXPECT_EQ(Text(value.GetName()), u"n");
  EXPECT_FALSE(value.Delete());  // the name is freed all the same
  EXPECT_EQ(value.GetName(), nullptr);

  EXPECT_TRUE(value.Set(7));
  EXPECT_EQ(value.GetType(), XFILEJSONVALUETYPE_INTEGER);
  EXPECT_EQ(value.GetValueInteger(), 7);
  EXPECT_TRUE(value.Set(2.5f));
  EXPECT_EQ(value.GetType(), XFILEJSONVALUETYPE_FLOATING);
  EXPECT_EQ(value.GetValueFloating(), 2.5f);
  EXPECT_TRUE(value.Set(true));
  EXPECT_EQ(value.GetType(), XFILEJSONVALUETYPE_BOOLEAN);
  EXPECT_TRUE(value.GetValueBoolean());
  EXPECT_TRUE(value.Set());
  EXPECT_EQ(value.GetType(), XFILEJSONVALUETYPE_NULL);
  EXPECT_EQ(value.GetValueObject(), nullptr);
  EXPECT_TRUE(value.Set(u"text"));
  EXPECT_EQ(value.GetType(), XFILEJSONVALUETYPE_STRING);
  EXPECT_EQ(Text(static_cast<XSTRING*>(value.GetValueObject())), u"text");

  EXPECT_FALSE(value.Set(static_cast<XFILEJSONOBJECT*>(nullptr)));
  EXPECT_FALSE(value.Set(static_cast<XFILEJSONARRAY*>(nullptr)));
  EXPECT_EQ(value.GetType(), XFILEJSONVALUETYPE_STRING);  // unchanged

  XFILEJSONARRAY* array = new XFILEJSONARRAY();
  EXPECT_TRUE(array->IsArray());
  EXPECT_TRUE(array->GetName()->IsEmpty());
  EXPECT_FALSE(array->DeleteAllValues());
  XFILEJSONVALUE* element = new XFILEJSONVALUE();
  element->Set(1);
  array->GetValues()->Add(element);
  EXPECT_TRUE(value.Set(array));  // the value owns the array and its element from here
  EXPECT_EQ(value.GetType(), XFILEJSONVALUETYPE_ARRAY);
  EXPECT_TRUE(value.Delete());
  EXPECT_EQ(value.GetValueObject(), nullptr);
  EXPECT_EQ(value.GetType(), XFILEJSONVALUETYPE_ARRAY);  // Delete leaves the type

  XFILEJSONOBJECT object;
  EXPECT_FALSE(object.IsArray());
}

TEST(XFileJSON, PublicTestSuiteCorpus) {
#ifndef NORVANE_JSON_CORPUS
  GTEST_SKIP() << "the build names no JSON corpus folder";
#else
  // Every document is read twice, as a file and as downloaded bytes; none may crash, hang
  // or trip a sanitizer. The reader is lenient, so only the documents that a strict parser
  // must accept ("y_") are judged, and of those only the ones that hold a bracket: a
  // document that is a bare scalar gives this reader nothing to decode.
  const std::filesystem::path folder(NORVANE_JSON_CORPUS);
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 300u);

  int judged = 0;
  for (const std::filesystem::path& file : files) {
    std::string name = file.filename().string();
    SCOPED_TRACE(name);
    std::ifstream stream(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    bool mustdecode = name.rfind("y_", 0) == 0 && bytes.find_first_of("[{") != std::string::npos;

    XFILEJSON fromfile;
    XSTRING path(file.string().c_str());
    ASSERT_TRUE(fromfile.Open(path, true));
    bool read = fromfile.ReadAllFile();
    bool decoded = read && fromfile.DecodeAllLines();
    EXPECT_TRUE(fromfile.Close());
    EXPECT_EQ(decoded, fromfile.GetRoot() != nullptr);

    XFILEJSON frombuffer;
    XBUFFER buffer(false);
    EXPECT_TRUE(bytes.empty() || buffer.Add(reinterpret_cast<const XBYTE*>(bytes.data()), static_cast<XDWORD>(bytes.size())));
    bool decodedbuffer = false;
    if (!bytes.empty() && frombuffer.AddBufferLines(XFILETXTFORMATCHAR_UTF8, buffer)) {
      decodedbuffer = frombuffer.DecodeAllLines();
    }

    if (mustdecode) {
      judged++;
      EXPECT_TRUE(decoded);
      EXPECT_TRUE(decodedbuffer);
    }
  }
  EXPECT_GT(judged, 80);
#endif
}

TEST(XFileJSON, LongDocumentsDecodeWhole) {
  // Enough lines and members that joining the lines or adding the values by small growth
  // steps would take seconds; every member must be there with its value, in order.
  const int count = 200000;
  XFILEJSON json;
  json.AddLine(u"{");
  for (int c = 0; c < count; c++) {
    std::u16string line = u"\"k";
    for (char d : std::to_string(c)) line += static_cast<char16_t>(d);
    line += u"\": ";
    for (char d : std::to_string(c)) line += static_cast<char16_t>(d);
    line += u",";
    json.AddLine(line.c_str());
  }
  json.AddLine(u"\"list\": [");
  for (int c = 0; c < count; c++) json.AddLine(c + 1 < count ? u"\"s\"," : u"\"s\"");
  json.AddLine(u"]}");
  ASSERT_TRUE(json.DecodeAllLines());
  ASSERT_NE(json.GetRoot(), nullptr);
  XVECTOR<XFILEJSONVALUE*>* values = json.GetRoot()->GetValues();
  ASSERT_EQ(values->GetSize(), static_cast<XDWORD>(count + 1));
  for (int c = 0; c < count; c++) {
    XFILEJSONVALUE* value = values->Get(c);
    std::u16string name = u"k";
    for (char d : std::to_string(c)) name += static_cast<char16_t>(d);
    ASSERT_EQ(Text(value->GetName()), name);
    ASSERT_EQ(value->GetType(), XFILEJSONVALUETYPE_INTEGER);
    ASSERT_EQ(value->GetValueInteger(), c);
  }
  XFILEJSONVALUE* list = values->Get(count);
  ASSERT_EQ(list->GetType(), XFILEJSONVALUETYPE_ARRAY);
  XVECTOR<XFILEJSONVALUE*>* elements = static_cast<XFILEJSONOBJECT*>(list->GetValueObject())->GetValues();
  ASSERT_EQ(elements->GetSize(), static_cast<XDWORD>(count));
  EXPECT_EQ(Text(static_cast<XSTRING*>(elements->Get(count - 1)->GetValueObject())), u"s");
}
