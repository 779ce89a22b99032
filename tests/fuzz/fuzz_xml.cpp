// The XML reader on hostile bytes. A document refused as a whole leaves neither a tree nor
// header attributes; an accepted one gives a tree whose every node names its parent as father,
// no deeper than the reader's limit, with markup children only under elements; the lines are
// gone after decoding. A tree and header of plain names and attributes written without
// indentation read back as the same tree and header.
#include <string>
#include <utility>
#include <vector>

#include "fuzzsupport.h"
#include "testtext.h"
#include "xfilexml.h"
#include "xstring.h"

namespace {

using testsupport::Text;

bool Plain(const XSTRING& s, bool emptyok) {
  if (s.IsEmpty()) return emptyok;
  for (XDWORD i = 0; i < s.GetSize(); i++) {
    const XCHAR c = s.Get()[i];
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                    c == u'.' || c == u':';
    if (!ok) return false;
  }
  return true;
}

/// One line per node, depth first, with its depth, kind, name, value and attributes; `plain`
/// tells whether the tree is one the writer and the reader carry unchanged.
std::vector<std::u16string> Shape(XFILEXMLELEMENT* root, bool& plain) {
  std::vector<std::u16string> shape;
  plain = true;
  std::vector<std::pair<XFILEXMLELEMENT*, int>> pending{{root, 1}};
  FUZZ_CHECK(root->GetFather() == nullptr);
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    FUZZ_CHECK(depth <= XFILEXML_MAXDEPTH);
    std::u16string line = std::u16string(static_cast<size_t>(depth), u' ') + char16_t(u'0' + node->GetType()) +
                          Text(*node->GetName()) + u"|" + Text(*node->GetValue());
    if (node->GetType() != XFILEXMLELEMENTTYPE_ELEMENT) {
      FUZZ_CHECK(node->GetNElements() == 0 && node->GetNAttributes() == 0);
      plain = false;
    }
    // A value that only starts with a zero is empty to the writer (the framework's texts end at
    // their first zero, and XML has no way to write one), so only a value of no characters at
    // all is plain.
    if (!Plain(*node->GetName(), false) || node->GetValue()->GetSize() != 0) plain = false;
    for (int a = 0; a < node->GetNAttributes(); a++) {
      XFILEXMLATTRIBUTE* attribute = node->GetAttribute(a);
      FUZZ_CHECK(attribute);
      if (!Plain(*attribute->GetName(), false) || !Plain(*attribute->GetValue(), true)) plain = false;
      line += u"|" + Text(*attribute->GetName()) + u"=" + Text(*attribute->GetValue());
    }
    shape.push_back(line);
    for (int e = node->GetNElements() - 1; e >= 0; e--) {
      XFILEXMLELEMENT* child = node->GetElement(e);
      FUZZ_CHECK(child && child->GetFather() == node);
      pending.emplace_back(child, depth + 1);
    }
  }
  return shape;
}

/// The header's attributes, a line each; `plain` tells whether the writer carries them unchanged.
std::vector<std::u16string> Header(const XFILEXML& xml, bool& plain) {
  std::vector<std::u16string> header;
  for (int a = 0; a < xml.GetNCFGAttributes(); a++) {
    XFILEXMLATTRIBUTE* attribute = xml.GetCFGAttribute(a);
    FUZZ_CHECK(attribute);
    if (!Plain(*attribute->GetName(), false) || !Plain(*attribute->GetValue(), true)) plain = false;
    header.push_back(Text(*attribute->GetName()) + u"=" + Text(*attribute->GetValue()));
  }
  return header;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallKinds();
  FUZZREADER in(data, size);
  XFILEXML xml;
  FuzzAddLines(in, xml);
  const bool decoded = xml.DecodeAllLines();
  FUZZ_CHECK(xml.GetNLines() == 0);
  if (!decoded) FUZZ_CHECK(!xml.GetRoot() && xml.GetNCFGAttributes() == 0);
  if (!xml.GetRoot()) return 0;
  bool plain = false;
  const std::vector<std::u16string> shape = Shape(xml.GetRoot(), plain);
  const std::vector<std::u16string> header = Header(xml, plain);

  // The writer walks any tree the reader made, whatever its depth.
  FUZZ_CHECK(xml.EncodeAllLines(true));
  FUZZ_CHECK(xml.GetNLines() >= 1 + static_cast<int>(shape.size()));
  if (!plain) return 0;

  FUZZ_CHECK(xml.EncodeAllLines(false));
  XFILEXML again;
  for (int i = 0; i < xml.GetNLines(); i++) FUZZ_CHECK(again.AddLine(*xml.GetLine(i)));
  FUZZ_CHECK(again.DecodeAllLines());
  FUZZ_CHECK(again.GetRoot());
  bool plainagain = false;
  FUZZ_CHECK(Shape(again.GetRoot(), plainagain) == shape);
  FUZZ_CHECK(Header(again, plainagain) == header);
  FUZZ_CHECK(plainagain);
  return 0;
}
