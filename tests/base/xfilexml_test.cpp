// Tests of XFILEXML: a table of documents, searches, writing and reading back files, and hostile documents.
#include "xfilexml.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport.h"
#include "testtext.h"

namespace {

using testsupport::Text;
using testsupport::Slurp;
using testsupport::Spit;

std::string Narrow(const std::u16string& text) {
  std::string result;
  for (char16_t c : text) result += (c < 0x80) ? static_cast<char>(c) : '?';
  return result;
}

std::string Golden(const char* name) {
  return Slurp((std::filesystem::path(NORVANE_TEST_SOURCE_DIR) / "golden" / name).string());
}

XSTRING Path(const std::string& path) {
  XSTRING s;
  s.Set(path.c_str());
  return s;
}

// A compact picture of a subtree: name[attribute=value,...]{value}(children,...) for an
// element, #c'text' for a comment, #d'text' for a CDATA section.
std::string Dump(XFILEXMLELEMENT* node) {
  std::string value = Narrow(Text(node->GetValue()));
  switch (node->GetType()) {
    case XFILEXMLELEMENTTYPE_COMMENT:
      return "#c'" + value + "'";
    case XFILEXMLELEMENTTYPE_CDATA:
      return "#d'" + value + "'";
    case XFILEXMLELEMENTTYPE_ELEMENT:
      break;
    default:
      return "?";
  }
  std::string result = Narrow(Text(node->GetName()));
  if (node->GetNAttributes()) {
    result += "[";
    for (int c = 0; c < node->GetNAttributes(); c++) {
      XFILEXMLATTRIBUTE* attribute = node->GetAttribute(c);
      if (c) result += ",";
      result += Narrow(Text(attribute->GetName())) + "=" + Narrow(Text(attribute->GetValue()));
    }
    result += "]";
  }
  if (!value.empty()) result += "{" + value + "}";
  if (node->GetNElements()) {
    result += "(";
    for (int c = 0; c < node->GetNElements(); c++) {
      XFILEXMLELEMENT* child = node->GetElement(c);
      EXPECT_EQ(child->GetFather(), node);
      if (c) result += ",";
      result += Dump(child);
    }
    result += ")";
  }
  return result;
}

std::string DumpHeader(XFILEXML& xml) {
  std::string result;
  for (int c = 0; c < xml.GetNCFGAttributes(); c++) {
    XFILEXMLATTRIBUTE* attribute = xml.GetCFGAttribute(c);
    result += Narrow(Text(attribute->GetName())) + "=" + Narrow(Text(attribute->GetValue())) + ";";
  }
  return result;
}

// Loads a document as lines (split at '\n') and decodes it; gives the tree's picture,
// "NOROOT" for a document without a root, or "FAIL".
std::string Decode(XFILEXML& xml, const std::u16string& document) {
  xml.DeleteAllLines();
  size_t from = 0;
  while (true) {
    size_t end = document.find(u'\n', from);
    xml.AddLine(document.substr(from, end == std::u16string::npos ? std::u16string::npos : end - from).c_str());
    if (end == std::u16string::npos) break;
    from = end + 1;
  }
  bool decoded = xml.DecodeAllLines();
  EXPECT_EQ(xml.GetNLines(), 0);  // the lines are consumed either way
  if (!decoded) {
    EXPECT_EQ(xml.GetRoot(), nullptr);
    return "FAIL";
  }
  return xml.GetRoot() ? Dump(xml.GetRoot()) : "NOROOT";
}

std::vector<std::u16string> Lines(XFILEXML& xml) {
  std::vector<std::u16string> lines;
  for (int c = 0; c < xml.GetNLines(); c++) lines.push_back(Text(xml.GetLine(c)));
  return lines;
}

// Runs `body` on a thread with a small stack: whatever recursed once per level of a deep
// tree would overflow it. The sanitizers' frames are several times larger, so their builds
// get more room; a recursion per level of 100000 levels still overflows it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t SMALLSTACK = 1024 * 1024;
#else
constexpr size_t SMALLSTACK = 256 * 1024;
#endif

template <class F>
void OnSmallStack(F body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, SMALLSTACK);
  pthread_t thread;
  auto run = [](void* parameter) -> void* {
    (*static_cast<F*>(parameter))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

}  // namespace

TEST(XFileXML, DocumentTable) {
  struct CASE {
    const char16_t* document;  // lines separated by '\n'
    const char* tree;
    const char* header;
  } cases[] = {
      {u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "a", "version=1.0;encoding=UTF-8;"},
      {u"<?xml ?>\n<a/>", "a", ""},
      {u"<? xml version=\"1.0\"?><a/>", "a", ""},  // the header is "<?xml" as written
      {u"<a x=\"1\" y=\"2\"><b>text</b><c/></a>", "a[x=1,y=2](b{text},c)", ""},
      {u"<a><br/><br /><x/></a>", "a(br,br,x)", ""},  // self-closing tags do not become current
      {u"<a v=\"x>y\" w=\"p=q\"/>", "a[v=x>y,w=p=q]", ""},
      {u"<a x = \"1\"\ty=\"2\"/>", "a[x=1,y=2]", ""},
      {u"<a\tx=\"1\">v</a>", "a[x=1]{v}", ""},  // a tab ends the name like a space
      {u"<a\n x=\"1\"\n>v</a\n>", "a[x=1]{v}", ""},
      {u"<a>&lt;b&gt; &amp;</a>", "a{&lt;b&gt; &amp;}", ""},  // entities stay as written
      {u"<a e=\"&quot;&#65;\"/>", "a[e=&quot;&#65;]", ""},
      {u"<a><!-- c --></a>", "a(#c' c ')", ""},
      {u"<!-- before the root --><a/>", "a", ""},
      {u"<a><!-- x > \"y <z> --></a>", "a(#c' x > \"y <z> ')", ""},
      {u"<a><!----></a>", "a(#c'')", ""},
      {u"<a><![CDATA[x<y]]></a>", "a(#d'x<y')", ""},
      {u"<a><![CDATA[a>b]]c\"]]></a>", "a(#d'a>b]]c\"')", ""},
      {u"<a><![CDATA[]]></a>", "a(#d'')", ""},
      {u"<a>x<b/>y</a>", "a{y}(b)", ""},            // the last piece of content stays
      {u"<a>v<b/>  </a>", "a{v}(b)", ""},           // blanks before a tag belong to the tag
      {u"<a>\n  <b>v</b>\n</a>", "a(b{v})", ""},    // lines join without a separator
      {u"<a>one\ntwo</a>", "a{onetwo}", ""},
      {u"<a>say \"hi\" now</a>", "a{say \"hi\" now}", ""},
      {u"</x><a/>", "a", ""},                       // a closing tag before any element
      {u"<a><b></c></a>", "a(b)", ""},              // closing names are not compared
      {u"<a></a><b/>", "a(b)", ""},                 // the root stays current once closed
      {u"<a/><b></b>", "a(b)", ""},
      {u"<a>v</a>w<b/>", "a{w}(b)", ""},
      {u"text<a/>", "a", ""},
      {u"<!DOCTYPE a><?php echo ?><a/>", "a", ""},
      {u"", "NOROOT", ""},
      {u"   \n  ", "NOROOT", ""},
      {u"<!-- only a comment -->", "NOROOT", ""},
  };
  for (const CASE& c : cases) {
    XFILEXML xml;
    EXPECT_EQ(Decode(xml, c.document), c.tree) << Narrow(c.document);
    EXPECT_EQ(DumpHeader(xml), c.header) << Narrow(c.document);
  }
}

TEST(XFileXML, SearchesAndTheScraperDescription) {
  // The shape the scraper reads: services under the root, sources under a service, values
  // under a source; marks escape their quotes and angle brackets.
  const char16_t* description =
      u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      u"<scraperweb>\n"
      u"  <service name=\"OTHER\"/>\n"
      u"  <service name=\"PUBLICIP\">\n"
      u"    <source url=\"http://127.0.0.1:8080/ip?x=1&y=2\" format=\"JSON\">\n"
      u"      <value name=\"IP\" priority=\"1\" namevalue=\"ip\"/>\n"
      u"    </source>\n"
      u"    <source url=\"http://127.0.0.1:8080/\" format=\"HTML\">\n"
      u"      <value name=\"IP\" priority=\"1\" start=\"Current IP Address: \" end=\"\\x3C/body\\x3E\"/>\n"
      u"      <value name=\"Name\" priority=\"0\" start=\"\\x22n\\x22:\\x22\" end=\"\\x22\"/>\n"
      u"    </source>\n"
      u"  </service>\n"
      u"</scraperweb>\n";
  XFILEXML xml;
  ASSERT_NE(Decode(xml, description), "FAIL");
  XFILEXMLELEMENT* root = xml.GetRoot();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetNElements(), 2);

  XFILEXMLELEMENT* service = nullptr;
  for (int c = 0; c < root->GetNElements(); c++) {
    if (Text(root->GetElement(c)->GetValueAttribute(u"name")) == u"PUBLICIP") service = root->GetElement(c);
  }
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(root->GetElement(0)->GetValueAttribute(u"Name"), nullptr);  // case matters
  EXPECT_EQ(root->GetElement(0)->GetValueAttribute(u"url"), nullptr);
  EXPECT_EQ(root->GetElement(0)->GetValueAttribute(nullptr), nullptr);

  ASSERT_EQ(service->GetNElements(), 2);
  XFILEXMLELEMENT* json = service->GetElement(0);
  EXPECT_EQ(Text(json->GetValueAttribute(u"url")), u"http://127.0.0.1:8080/ip?x=1&y=2");
  EXPECT_EQ(Text(json->GetValueAttribute(u"format")), u"JSON");
  EXPECT_EQ(Text(json->GetElement(0)->GetValueAttribute(u"namevalue")), u"ip");

  XFILEXMLELEMENT* html = service->GetElement(1);
  ASSERT_EQ(html->GetNElements(), 2);
  XFILEXMLELEMENT* ip = html->GetElement(0);
  EXPECT_EQ(Text(ip->GetValueAttribute(u"start")), u"Current IP Address: ");
  EXPECT_EQ(Text(ip->GetValueAttribute(u"priority")), u"1");
  XSTRING end(ip->GetValueAttribute(u"end"));
  EXPECT_EQ(Text(&end), u"\\x3C/body\\x3E");  // the reader decodes nothing
  end.ConvertHexFormatChars();
  EXPECT_EQ(Text(&end), u"</body>");
  XSTRING start(html->GetElement(1)->GetValueAttribute(u"start"));
  start.ConvertHexFormatChars();
  EXPECT_EQ(Text(&start), u"\"n\":\"");

  // Index searches stay within their lists.
  EXPECT_EQ(ip->GetNAttributes(), 4);
  EXPECT_EQ(Text(ip->GetAttribute(3)->GetName()), u"end");
  EXPECT_EQ(ip->GetAttribute(4), nullptr);
  EXPECT_EQ(ip->GetAttribute(-1), nullptr);
  EXPECT_EQ(html->GetElement(2), nullptr);
  EXPECT_EQ(html->GetElement(-1), nullptr);
  EXPECT_EQ(ip->GetElement(0), nullptr);
  EXPECT_EQ(xml.GetCFGAttribute(2), nullptr);
  EXPECT_EQ(xml.GetCFGAttribute(-1), nullptr);
}

TEST(XFileXML, TreeModel) {
  XFILEXMLELEMENT node;
  EXPECT_EQ(node.GetType(), XFILEXMLELEMENTTYPE_NONE);
  EXPECT_EQ(node.GetFather(), nullptr);
  EXPECT_FALSE(node.DeleteAllAttributes());
  EXPECT_FALSE(node.DeleteAllElements());

  ASSERT_NE(node.AddAttribute(u"k", u"1"), nullptr);
  ASSERT_NE(node.AddAttribute(u"k", u"2"), nullptr);  // duplicates allowed, the first one found
  EXPECT_EQ(Text(node.GetValueAttribute(u"k")), u"1");
  XFILEXMLELEMENT* child = node.AddElement();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetFather(), &node);
  EXPECT_EQ(child->GetType(), XFILEXMLELEMENTTYPE_NONE);
  child->AddElement()->AddElement();
  node.SetValue(u"first");
  node.SetValue(u"second");
  EXPECT_EQ(Text(node.GetValue()), u"second");

  EXPECT_TRUE(node.DeleteAllAttributes());
  EXPECT_EQ(node.GetNAttributes(), 0);
  EXPECT_TRUE(node.DeleteAllElements());
  EXPECT_EQ(node.GetNElements(), 0);
  EXPECT_FALSE(node.DeleteAllElements());

  // Header attributes of a second decoding are added to those of the first.
  XFILEXML xml;
  EXPECT_FALSE(xml.DeleteAllCFGAttributes());
  EXPECT_TRUE(xml.DeleteAllElements());
  EXPECT_FALSE(xml.ReadAndDecodeAllLines());  // not open
  Decode(xml, u"<?xml version=\"1.0\"?><a/>");
  Decode(xml, u"<?xml encoding=\"UTF-8\"?><b/>");
  EXPECT_EQ(DumpHeader(xml), "version=1.0;encoding=UTF-8;");
  EXPECT_EQ(Dump(xml.GetRoot()), "b");
  EXPECT_TRUE(xml.DeleteAllCFGAttributes());
  EXPECT_EQ(xml.GetNCFGAttributes(), 0);
  EXPECT_TRUE(xml.DeleteAllElements());
  EXPECT_EQ(xml.GetRoot(), nullptr);
}

TEST(XFileXML, WritesIndentedLines) {
  XFILEXML xml;
  ASSERT_EQ(Decode(xml, u"<a><b>v</b></a>"), "a(b{v})");
  EXPECT_TRUE(xml.EncodeAllLines(true));
  EXPECT_EQ(Lines(xml),
            (std::vector<std::u16string>{u"<?xml ?>", u"<a>", u"  <b>", u"    v", u"  </b>", u"</a>"}));
  // Read back, the value carries the indentation of its line and of the closing tag's.
  EXPECT_TRUE(xml.DecodeAllLines());
  EXPECT_EQ(Text(xml.GetRoot()->GetElement(0)->GetValue()), u"    v  ");

  // Without indentation, and for every kind of node; a node of no kind writes nothing.
  ASSERT_EQ(Decode(xml, u"<?xml version=\"1.0\"?><a x=\"1\" y=\"&amp;\"><!-- c --><![CDATA[d<e]]><f/>t</a>"),
            "a[x=1,y=&amp;]{t}(#c' c ',#d'd<e',f)");
  xml.GetRoot()->AddElement()->AddElement();
  EXPECT_TRUE(xml.EncodeAllLines(false));
  EXPECT_EQ(Lines(xml), (std::vector<std::u16string>{u"<?xml version=\"1.0\" ?>", u"<a x=\"1\" y=\"&amp;\">", u"t",
                                                      u"<!-- c -->", u"<![CDATA[d<e]]>", u"<f/>", u"</a>"}));
  // Lines written without indentation read back to the same tree and the same lines.
  std::vector<std::u16string> written = Lines(xml);
  xml.DeleteAllCFGAttributes();  // a second decoding would add the header's attributes again
  EXPECT_TRUE(xml.DecodeAllLines());
  EXPECT_EQ(Dump(xml.GetRoot()), "a[x=1,y=&amp;]{t}(#c' c ',#d'd<e',f)");
  EXPECT_TRUE(xml.EncodeAllLines(false));
  EXPECT_EQ(Lines(xml), written);

  XFILEXML empty;
  EXPECT_TRUE(empty.EncodeAllLines(true));
  EXPECT_EQ(Lines(empty), (std::vector<std::u16string>{u"<?xml ?>"}));
}

TEST(XFileXML, FileRoundTripMatchesGolden) {
  testsupport::TempDir dir;
  Spit(dir.File("in.xml"),
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
       "<!-- the description of the services -->\r\n"
       "<scraper>\r\n"
       "  <service name=\"PUBLICIP\">\r\n"
       "    <!-- first source -->\r\n"
       "    <source url=\"http://127.0.0.1:8080/ip?a=1&b=2\" format=\"HTML\">\r\n"
       "      <value name=\"IP\" priority=\"1\" start=\"\\x3Cbody\\x3E\" end=\"\\x3C/body\\x3E\"/>\r\n"
       "    </source>\r\n"
       "    <note>text &amp; more</note>\r\n"
       "    <raw><![CDATA[a<b>c]]></raw>\r\n"
       "    <empty></empty>\r\n"
       "  </service>\r\n"
       "</scraper>\r\n");
  const char* tree =
      "scraper(service[name=PUBLICIP](#c' first source ',source[url=http://127.0.0.1:8080/ip?a=1&b=2,format=HTML]"
      "(value[name=IP,priority=1,start=\\x3Cbody\\x3E,end=\\x3C/body\\x3E]),note{%s},raw(#d'a<b>c'),empty))";
  char expected[512];

  XFILEXML in;
  ASSERT_TRUE(in.Open(Path(dir.File("in.xml"))));
  ASSERT_TRUE(in.ReadAndDecodeAllLines());
  EXPECT_TRUE(in.Close());
  std::snprintf(expected, sizeof(expected), tree, "text &amp; more");
  EXPECT_EQ(Dump(in.GetRoot()), expected);
  EXPECT_EQ(DumpHeader(in), "version=1.0;encoding=UTF-8;");

  XFILEXML out;
  ASSERT_TRUE(out.Create(Path(dir.File("out.xml")), XFILETXTFORMATCHAR_ASCII, XFILETXTTYPELF_0A));
  ASSERT_TRUE(in.EncodeAllLines(true));
  for (int c = 0; c < in.GetNLines(); c++) out.AddLine(*in.GetLine(c));
  ASSERT_TRUE(out.WriteAllFile());
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(Slurp(dir.File("out.xml")), Golden("xfilexml_description.xml"));

  // The golden file reads back to the same tree, but for the indentation now in the text.
  XFILEXML back;
  ASSERT_TRUE(back.Open(Path(dir.File("out.xml"))));
  ASSERT_TRUE(back.ReadAndDecodeAllLines());
  EXPECT_TRUE(back.Close());
  std::snprintf(expected, sizeof(expected), tree, "      text &amp; more    ");
  EXPECT_EQ(Dump(back.GetRoot()), expected);
}

TEST(XFileXML, TextBeyondASCIIReadsFromUTF8AndUTF16Files) {
  testsupport::TempDir dir;
  Spit(dir.File("utf8.xml"), "\xEF\xBB\xBF<a n=\"caf\xC3\xA9\">\xE2\x82\xAC</a>");
  Spit(dir.File("utf16.xml"), std::string("\xFF\xFE<\0a\0 \0n\0=\0\"\0\xE9\0\"\0/\0>\0", 22));
  XFILEXML utf8;
  ASSERT_TRUE(utf8.Open(Path(dir.File("utf8.xml"))));
  ASSERT_TRUE(utf8.ReadAndDecodeAllLines());
  EXPECT_EQ(Text(utf8.GetRoot()->GetValueAttribute(u"n")), u"caf\u00e9");
  EXPECT_EQ(Text(utf8.GetRoot()->GetValue()), u"\u20ac");
  XFILEXML utf16;
  ASSERT_TRUE(utf16.Open(Path(dir.File("utf16.xml"))));
  ASSERT_TRUE(utf16.ReadAndDecodeAllLines());
  EXPECT_EQ(Text(utf16.GetRoot()->GetValueAttribute(u"n")), u"\u00e9");
}

TEST(XFileXML, UnclosedAndTruncatedDocumentsFail) {
  const char16_t* cases[] = {
      u"<a x=\"1",               // inside a quoted value
      u"<a x=\"1\"",             // inside a tag
      u"<a><b",                  //
      u"<a></a",                 //
      u"<a><!-- c -- >",         // inside a comment
      u"<a><!-- c </a>",         //
      u"<a><![CDATA[x]]</a>",    // inside a CDATA section
      u"<a>",                    // an element left open
      u"<a><b></b>",             //
      u"<a>5\" long</a>",        // a lone quote in text runs to the end
      u"<a/><b>",                // open below a closed root
  };
  for (const char16_t* document : cases) {
    XFILEXML xml;
    Decode(xml, u"<?xml version=\"1.0\"?><keep/>");
    EXPECT_EQ(Decode(xml, std::u16string(u"<?xml encoding=\"x\"?>") + document), "FAIL") << Narrow(document);
    // Nothing of the failed document stays; the earlier header does.
    EXPECT_EQ(DumpHeader(xml), "version=1.0;") << Narrow(document);
  }

  // Every cut of a whole document short of its last '>' fails; the whole one reads.
  std::u16string whole =
      u"<?xml version=\"1.0\"?><a x=\"1\"><!-- c > --><b>v</b><![CDATA[<]]><c/></a>";
  for (size_t length = 1; length < whole.size(); length++) {
    XFILEXML xml;
    EXPECT_EQ(Decode(xml, whole.substr(0, length)), length == 21 ? "NOROOT" : "FAIL") << length;
  }
  XFILEXML xml;
  EXPECT_EQ(Decode(xml, whole + u"  "), "a[x=1](#c' c > ',b{v},#d'<',c)");
}

TEST(XFileXML, NestingBeyondTheLimitFails) {
  struct CASE {
    int levels;
    bool selfclosed;  // the deepest element written as <e/> rather than <e></e>
    const char* result;
  } cases[] = {
      {XFILEXML_MAXDEPTH, true, "ok"},
      {XFILEXML_MAXDEPTH, false, "ok"},
      {XFILEXML_MAXDEPTH + 1, true, "FAIL"},
      {XFILEXML_MAXDEPTH + 1, false, "FAIL"},
      {100000, false, "FAIL"},
  };
  for (const CASE& c : cases) {
    std::u16string document;
    for (int n = 1; n < c.levels; n++) document += u"<e>";
    document += c.selfclosed ? u"<e/>" : u"<e></e>";
    for (int n = 1; n < c.levels; n++) document += u"</e>";
    std::string result;
    OnSmallStack([&] {
      XFILEXML xml;
      result = Decode(xml, document);
      if (result == "FAIL") return;
      int depth = 0;
      for (XFILEXMLELEMENT* node = xml.GetRoot(); node; node = node->GetElement(0)) depth++;
      result = depth == c.levels ? "ok" : "depth " + std::to_string(depth);
    });
    EXPECT_EQ(result, c.result) << c.levels;
  }

  // A comment one level below the deepest element is a level of its own.
  std::u16string document;
  for (int n = 0; n < XFILEXML_MAXDEPTH; n++) document += u"<e>";
  std::u16string close;
  for (int n = 0; n < XFILEXML_MAXDEPTH; n++) close += u"</e>";
  XFILEXML xml;
  EXPECT_EQ(Decode(xml, document + u"<!-- c -->" + close), "FAIL");
  EXPECT_NE(Decode(xml, document + u"text" + close), "FAIL");
}

TEST(XFileXML, DeepTreesBuiltInMemoryAreWrittenAndFreedWithoutRecursion) {
  // Far deeper than a 256 KiB stack would take one frame per level for.
  const int DEPTH = 20000;
  bool written = false;
  bool freed = false;
  OnSmallStack([&] {
    XFILEXML xml;
    xml.AddLine(u"<e>");
    xml.AddLine(u"</e>");
    ASSERT_TRUE(xml.DecodeAllLines());
    XFILEXMLELEMENT* node = xml.GetRoot();
    for (int n = 1; n < DEPTH; n++) {
      node = node->AddElement();
      node->SetType(XFILEXMLELEMENTTYPE_ELEMENT);
      node->SetName(u"e");
    }
    node->SetValue(u"v");
    ASSERT_TRUE(xml.EncodeAllLines(false));
    written = xml.GetNLines() == 1 + 2 * DEPTH + 1 && Text(xml.GetLine(DEPTH)) == u"<e>" &&
              Text(xml.GetLine(DEPTH + 1)) == u"v" && Text(xml.GetLine(DEPTH + 2)) == u"</e>";
    xml.DeleteAllLines();
    freed = xml.DeleteAllElements() && !xml.GetRoot();
  });
  EXPECT_TRUE(written);
  EXPECT_TRUE(freed);
}

TEST(XFileXML, WideDocumentsDecodeWhole) {
  // Enough children, and enough attributes in one tag, that adding them one small growth step
  // at a time would take seconds; every one must be there in order.
  const int count = 300000;
  XFILEXML children;
  children.AddLine(u"<a>");
  for (int c = 0; c < count; c++) children.AddLine(u"<b/>");
  children.AddLine(u"</a>");
  ASSERT_TRUE(children.DecodeAllLines());
  XFILEXMLELEMENT* root = children.GetRoot();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetNElements(), count);
  for (int c = 0; c < count; c++) ASSERT_EQ(Text(root->GetElement(c)->GetName()), u"b") << c;

  std::u16string tag = u"<a";
  for (int c = 0; c < count; c++) {
    tag += u" x";
    for (char d : std::to_string(c)) tag += static_cast<char16_t>(d);
    tag += u"=\"v\"";
  }
  tag += u"/>";
  XFILEXML attributes;
  attributes.AddLine(tag.c_str());
  ASSERT_TRUE(attributes.DecodeAllLines());
  root = attributes.GetRoot();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetNAttributes(), count);
  for (int c = 0; c < count; c += 997) {
    std::u16string name = u"x";
    for (char d : std::to_string(c)) name += static_cast<char16_t>(d);
    ASSERT_EQ(Text(root->GetAttribute(c)->GetName()), name);
    ASSERT_EQ(Text(root->GetAttribute(c)->GetValue()), u"v");
  }
}
