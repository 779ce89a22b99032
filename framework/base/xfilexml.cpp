// XFILEXML: splitting lines into markup and content, building the element tree, and writing it back.
#include "xfilexml.h"

#include <cstring>
#include <new>

namespace {

const XCHAR BLANKS[] = u"\t\n\r ";

bool IsBlank(XCHAR c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

// True when the characters of `mark` end at index `at` and all lie at or after `from`.
bool EndsWith(const XCHAR* text, int from, int at, const XCHAR* mark) {
  int length = static_cast<int>(XSTRING::GetSize(mark));
  int start = at - length + 1;
  if (start < from) return false;
  return std::memcmp(text + start, mark, length * sizeof(XCHAR)) == 0;
}

// Room for `count` more elements in one growth instead of one per growth step, so that
// stacks holding many siblings at once are not copied over and over.
template <class T>
void MakeRoom(XVECTOR<T>& vector, XDWORD count) {
  XDWORD needed = vector.GetSize() + count;
  if (needed > vector.GetCapacity()) {
    XDWORD step = needed - vector.GetSize();
    if (step < 10) step = 10;
    vector.SetGrowthStep(static_cast<int>(step > 0x7FFFFFFFu ? 0x7FFFFFFFu : step));
  }
}

}  // namespace

//---------------------------------------------------------------------------------------------
// XFILEXMLATTRIBUTE

XFILEXMLATTRIBUTE::XFILEXMLATTRIBUTE() { Clean(); }

XFILEXMLATTRIBUTE::XFILEXMLATTRIBUTE(const XSTRING& name, const XSTRING& value) {
  Clean();
  this->name.Set(name);
  this->value.Set(value);
}

XFILEXMLATTRIBUTE::~XFILEXMLATTRIBUTE() { Clean(); }

void XFILEXMLATTRIBUTE::Clean() {
  name.Empty();
  value.Empty();
}

//---------------------------------------------------------------------------------------------
// XFILEXMLELEMENT

XFILEXMLELEMENT::XFILEXMLELEMENT() { Clean(); }

XFILEXMLELEMENT::~XFILEXMLELEMENT() {
  DeleteAllAttributes();
  DeleteAllElements();
  Clean();
}

void XFILEXMLELEMENT::Clean() {
  type = XFILEXMLELEMENTTYPE_NONE;
  father = nullptr;
  name.Empty();
  value.Empty();
}

XFILEXMLATTRIBUTE* XFILEXMLELEMENT::AddAttribute(const XSTRING& attributename, const XSTRING& attributevalue) {
  XFILEXMLATTRIBUTE* attribute = new (std::nothrow) XFILEXMLATTRIBUTE(attributename, attributevalue);
  if (!attribute) return nullptr;
  if (!attributes.Add(attribute)) {
    delete attribute;
    return nullptr;
  }
  return attribute;
}

XFILEXMLATTRIBUTE* XFILEXMLELEMENT::GetAttribute(int index) const {
  if (index < 0) return nullptr;
  return attributes.Get(static_cast<XDWORD>(index));
}

const XCHAR* XFILEXMLELEMENT::GetValueAttribute(const XCHAR* attributename) const {
  if (!attributename) return nullptr;
  for (XDWORD c = 0; c < attributes.GetSize(); c++) {
    XFILEXMLATTRIBUTE* attribute = attributes.GetUnchecked(c);
    if (attribute && !attribute->GetName()->Compare(attributename)) return attribute->GetValue()->Get();
  }
  return nullptr;
}

XFILEXMLELEMENT* XFILEXMLELEMENT::AddElement() {
  XFILEXMLELEMENT* element = new (std::nothrow) XFILEXMLELEMENT();
  if (!element) return nullptr;
  element->SetFather(this);
  if (!elements.Add(element)) {
    delete element;
    return nullptr;
  }
  return element;
}

XFILEXMLELEMENT* XFILEXMLELEMENT::GetElement(int index) const {
  if (index < 0) return nullptr;
  return elements.Get(static_cast<XDWORD>(index));
}

bool XFILEXMLELEMENT::DeleteAllAttributes() {
  bool had = attributes.GetSize() > 0;
  attributes.DeleteContents();
  attributes.DeleteAll();
  return had;
}

bool XFILEXMLELEMENT::DeleteAllElements() {
  if (!elements.GetSize()) {
    elements.DeleteAll();
    return false;
  }
  // Deleting a child deletes its children in turn, which would cost a stack frame per level
  // of a deep tree. Each node's children are handed to a list of pending nodes before the
  // node is deleted, so every destructor finds no children left and nothing recurses.
  XVECTOR<XFILEXMLELEMENT*> pending;
  XFILEXMLELEMENT* node = this;
  while (node) {
    MakeRoom(pending, node->elements.GetSize());
    for (XDWORD c = 0; c < node->elements.GetSize(); c++) {
      XFILEXMLELEMENT* child = node->elements.GetUnchecked(c);
      // Without room for the list the child is deleted the recursive way after all.
      if (child && !pending.Add(child)) delete child;
    }
    node->elements.DeleteAll();
    if (node != this) delete node;

    node = nullptr;
    if (pending.GetSize()) {
      XDWORD last = pending.GetSize() - 1;
      node = pending.GetUnchecked(last);
      pending.DeleteIndex(last);
    }
  }
  return true;
}

//---------------------------------------------------------------------------------------------
// XFILEXML

/// What the decoder keeps besides the current element while it walks a document.
struct XFILEXML::DECODING {
  int depth = 0;        ///< level of the current element, the root being 1
  int open = 0;         ///< opening tags not yet closed
  bool failed = false;  ///< the document cannot be read: nothing of it stays
};

XFILEXML::XFILEXML() { Clean(); }

XFILEXML::~XFILEXML() {
  DeleteAllCFGAttributes();
  DeleteAllElements();
  Clean();
}

void XFILEXML::Clean() {
  root = nullptr;
  currentelement = nullptr;
  indentlevel = -1;
}

XFILEXMLATTRIBUTE* XFILEXML::GetCFGAttribute(int index) const {
  if (index < 0) return nullptr;
  return cfgattributes.Get(static_cast<XDWORD>(index));
}

bool XFILEXML::DeleteAllCFGAttributes() {
  bool had = cfgattributes.GetSize() > 0;
  cfgattributes.DeleteContents();
  cfgattributes.DeleteAll();
  return had;
}

bool XFILEXML::DeleteAllElements() {
  delete root;
  root = nullptr;
  currentelement = nullptr;
  return true;
}

bool XFILEXML::ReadAndDecodeAllLines() {
  if (!IsOpen()) return false;
  if (!ReadAllFile()) return false;
  return DecodeAllLines();
}

bool XFILEXML::JoinLines(XSTRING& text) const {
  text.Empty();
  XDWORD total = 0;
  for (int c = 0; c < GetNLines(); c++) {
    XDWORD size = GetLine(c)->GetSize();
    if (size > 0x7FFFFF00u - total) return false;
    total += size;
  }
  if (!total) return true;
  if (!text.ReAllocBuffer(total)) return false;
  XCHAR* at = text.Get();
  for (int c = 0; c < GetNLines(); c++) {
    XSTRING* line = GetLine(c);
    std::memcpy(at, line->Get(), line->GetSize() * sizeof(XCHAR));
    at += line->GetSize();
  }
  return true;
}

bool XFILEXML::DecodeAllLines() {
  DeleteAllElements();
  XDWORD cfgbefore = cfgattributes.GetSize();

  XSTRING joined;
  bool isjoined = JoinLines(joined);
  DeleteAllLines();
  if (!isjoined) return false;

  // The text is cut into pieces: a content piece ends before a '<', a markup piece at a '>'.
  // A piece is a run of the joined text from `start`; only what it holds so far is kept while
  // it grows (`piece`). Blanks before a tag stay part of its markup piece.
  const XCHAR* text = joined.Get();
  int size = static_cast<int>(joined.GetSize());
  DECODING state;
  int start = 0;
  enum PIECE {
    PIECE_BLANK,           // nothing but blanks so far
    PIECE_CONTENT,         // content with a character other than a blank
    PIECE_CONTENTQUOTED,   // content inside double quotes
    PIECE_MARKUP,          // a '<' outside quotes: markup has begun
    PIECE_MARKUPQUOTED,    // markup inside double quotes
    PIECE_COMMENT,         // inside "<!--", up to "-->"
    PIECE_CDATA,           // inside "<![CDATA[", up to "]]>"
  };
  PIECE piece = PIECE_BLANK;
  int inside = 0;  // where the text of the comment or CDATA section being read begins

  for (int c = 0; c < size && !state.failed; c++) {
    XCHAR character = text[c];

    // A comment or CDATA section runs up to its own closing mark: a '>', '<' or quote in
    // its text is text.
    if (piece == PIECE_COMMENT || piece == PIECE_CDATA) {
      if (character == u'>' && EndsWith(text, inside, c - 1, piece == PIECE_COMMENT ? u"--" : u"]]")) {
        DecodeMarkup(text + start, c + 1 - start, state);
        start = c + 1;
        piece = PIECE_BLANK;
      }
      continue;
    }

    // A double quote toggles the quotes in content too; inside them '<' and '>' are text.
    if (character == u'"') {
      switch (piece) {
        case PIECE_CONTENTQUOTED: piece = PIECE_CONTENT; break;
        case PIECE_MARKUPQUOTED: piece = PIECE_MARKUP; break;
        case PIECE_MARKUP: piece = PIECE_MARKUPQUOTED; break;
        default: piece = PIECE_CONTENTQUOTED; break;
      }
      continue;
    }
    if (piece == PIECE_CONTENTQUOTED || piece == PIECE_MARKUPQUOTED) continue;

    switch (character) {
      case u'<':
        if (piece == PIECE_CONTENT) {
          DecodeContent(text + start, c - start);
          start = c;
        }
        piece = PIECE_MARKUP;
        break;
      case u'>':
        DecodeMarkup(text + start, c + 1 - start, state);
        start = c + 1;
        piece = PIECE_BLANK;
        break;
      default:
        if (piece == PIECE_BLANK && !IsBlank(character)) piece = PIECE_CONTENT;
        if (piece == PIECE_MARKUP && character == u'-' && EndsWith(text, start, c, u"<!--")) {
          piece = PIECE_COMMENT;
          inside = c + 1;
        } else if (piece == PIECE_MARKUP && character == u'[' && EndsWith(text, start, c, u"<![CDATA[")) {
          piece = PIECE_CDATA;
          inside = c + 1;
        }
        break;
    }
  }

  // Text after the last markup is dropped; a document that stops inside a construct or with
  // elements still open was cut short and is not read at all.
  if ((piece != PIECE_BLANK && piece != PIECE_CONTENT) || state.open > 0) state.failed = true;

  currentelement = nullptr;
  if (state.failed) {
    DeleteAllElements();
    while (cfgattributes.GetSize() > cfgbefore) {
      XDWORD last = cfgattributes.GetSize() - 1;
      delete cfgattributes.GetUnchecked(last);
      cfgattributes.DeleteIndex(last);
    }
    return false;
  }
  return true;
}

void XFILEXML::DecodeContent(const XCHAR* text, int size) {
  // The last piece of an element's content wins; its blanks and entities stay as written.
  if (currentelement) currentelement->GetValue()->Set(text, static_cast<XDWORD>(size));
}

void XFILEXML::DecodeMarkup(const XCHAR* text, int size, DECODING& state) {
  XSTRING piece;
  piece.Set(text, static_cast<XDWORD>(size));

  // The kind of markup is told from a copy without blanks, so "< / a >" closes like "</a>".
  XSTRING copy(piece);
  copy.DeleteCharacters(BLANKS, 0, XSTRINGCONTEXT_ALLSTRING);
  int open = copy.FindCharacter(u'<');
  int close = copy.FindCharacter(u'>', 0, true);
  if (open < 0 || close <= open) return;
  const XCHAR* marks = copy.Get();
  XCHAR first = marks[open + 1];
  XCHAR last = marks[close - 1];

  switch (first) {
    case u'!':
      if (open + 3 < close && marks[open + 2] == u'-' && marks[open + 3] == u'-' && close - 2 > open &&
          marks[close - 1] == u'-' && marks[close - 2] == u'-') {
        DecodeComment(piece, XFILEXMLELEMENTTYPE_COMMENT, state);
      } else if (copy.Find(u"[CDATA[") >= 0) {
        DecodeComment(piece, XFILEXMLELEMENTTYPE_CDATA, state);
      }
      // Anything else (a document type declaration) is skipped.
      break;
    case u'/':
      DecodeClosingTag(state);
      break;
    case u'?':
      // Only the header is read; other processing instructions are skipped.
      if (last == u'?') DecodeHeader(piece);
      break;
    default:
      DecodeOpeningTag(piece, last == u'/', state);
      break;
  }
}

bool XFILEXML::NextAttribute(const XSTRING& piece, int& position, int end, XSTRING& name, XSTRING& value) {
  name.Empty();
  value.Empty();
  if (position < 0 || position >= end) return false;
  int equal = piece.FindCharacter(u'=', static_cast<XDWORD>(position));
  if (equal < 0 || equal >= end) return false;
  int quote = piece.FindCharacter(u'"', static_cast<XDWORD>(equal + 1));
  if (quote < 0 || quote >= end) return false;
  int endquote = piece.FindCharacter(u'"', static_cast<XDWORD>(quote + 1));
  if (endquote < 0 || endquote >= end) return false;

  piece.Copy(position, equal, name);
  name.DeleteCharacters(BLANKS, 0, XSTRINGCONTEXT_ALLSTRING);
  piece.Copy(quote + 1, endquote, value);
  position = endquote + 1;
  return true;
}

void XFILEXML::DecodeHeader(const XSTRING& piece) {
  int at = piece.Find(u"<?xml");
  if (at < 0) return;
  int position = at + 5;
  int end = piece.Find(u"?>", false, position);
  if (end < 0) end = static_cast<int>(piece.GetSize());

  XSTRING name;
  XSTRING value;
  while (NextAttribute(piece, position, end, name, value)) {
    XFILEXMLATTRIBUTE* attribute = new (std::nothrow) XFILEXMLATTRIBUTE(name, value);
    if (attribute && !cfgattributes.Add(attribute)) delete attribute;
  }
}

void XFILEXML::DecodeComment(const XSTRING& piece, XBYTE kind, DECODING& state) {
  if (!currentelement) return;
  const XCHAR* openmark = (kind == XFILEXMLELEMENTTYPE_COMMENT) ? u"<!--" : u"[CDATA[";
  const XCHAR* closemark = (kind == XFILEXMLELEMENTTYPE_COMMENT) ? u"-->" : u"]]>";

  // The piece ends with the closing mark; the text runs from the opening mark up to it, so a
  // section that holds "]]" or a comment that holds "--" keeps them.
  int at = piece.Find(openmark);
  if (at < 0) return;
  int from = at + static_cast<int>(XSTRING::GetSize(openmark));
  int to = static_cast<int>(piece.GetSize()) - static_cast<int>(XSTRING::GetSize(closemark));
  if (to < from || !EndsWith(piece.Get(), from, static_cast<int>(piece.GetSize()) - 1, closemark)) return;

  if (state.depth + 1 > XFILEXML_MAXDEPTH) {
    state.failed = true;
    return;
  }
  XFILEXMLELEMENT* node = currentelement->AddElement();
  if (!node) return;
  node->SetType(kind);
  piece.Copy(from, to, *node->GetValue());
}

void XFILEXML::DecodeClosingTag(DECODING& state) {
  // The name is not compared: a closing tag closes whatever element is current. The root
  // stays current when it closes, so a later top-level element becomes its child.
  if (!currentelement) return;
  if (currentelement->GetFather()) {
    currentelement = currentelement->GetFather();
    state.depth--;
  }
  if (state.open > 0) state.open--;
}

void XFILEXML::DecodeOpeningTag(const XSTRING& piece, bool selfclosing, DECODING& state) {
  int open = piece.FindCharacter(u'<');
  if (open < 0) return;

  // The name runs from the '<' to the first blank (a tab too) or the end of the piece.
  const XCHAR* text = piece.Get();
  int size = static_cast<int>(piece.GetSize());
  int nameend = open + 1;
  while (nameend < size && text[nameend] != u' ' && text[nameend] != u'\t') nameend++;
  XSTRING name;
  piece.Copy(open + 1, nameend, name);
  name.DeleteCharacters(u"<>\t\r\n", 0, XSTRINGCONTEXT_ALLSTRING);
  if (selfclosing && name.GetLastCharacter() == u'/') name.DeleteCharacters(name.GetSize() - 1, 1);

  int depth = root ? state.depth + 1 : 1;
  if (depth > XFILEXML_MAXDEPTH) {
    state.failed = true;
    return;
  }
  XFILEXMLELEMENT* element = nullptr;
  if (!root) {
    element = new (std::nothrow) XFILEXMLELEMENT();
    root = element;
  } else if (currentelement) {
    element = currentelement->AddElement();
  }
  if (!element) return;
  element->SetType(XFILEXMLELEMENTTYPE_ELEMENT);
  element->SetName(name);

  // Values keep everything between their quotes, entity references included.
  XSTRING attributename;
  XSTRING attributevalue;
  int position = nameend;
  while (NextAttribute(piece, position, size, attributename, attributevalue)) {
    element->AddAttribute(attributename, attributevalue);
  }

  // A self-closing root is current all the same, like a root that was closed.
  if (!selfclosing || element == root) {
    currentelement = element;
    state.depth = depth;
  }
  if (!selfclosing) state.open++;
}

bool XFILEXML::EncodeAllLines(bool indent) {
  DeleteAllLines();

  XSTRING line(u"<?xml ");
  for (XDWORD c = 0; c < cfgattributes.GetSize(); c++) {
    XFILEXMLATTRIBUTE* attribute = cfgattributes.GetUnchecked(c);
    if (!attribute) continue;
    line.Add(*attribute->GetName());
    line.Add(u"=\"");
    line.Add(*attribute->GetValue());
    line.Add(u"\" ");
  }
  line.Add(u"?>");
  AddLine(line);

  indentlevel = -1;
  if (root) EncodeTree(indent);
  indentlevel = -1;
  return true;
}

void XFILEXML::AddIndentedLine(const XSTRING& content, int level, bool indent) {
  XSTRING line;
  if (indent && level > 0) line.AdjustSize(static_cast<XDWORD>(level) * 2, false, u" ");
  line.Add(content);
  AddLine(line);
}

bool XFILEXML::EncodeOpenNode(XFILEXMLELEMENT* node, bool indent) {
  XSTRING line;
  switch (node->GetType()) {
    case XFILEXMLELEMENTTYPE_COMMENT:
      line.Set(u"<!--");
      line.Add(*node->GetValue());
      line.Add(u"-->");
      AddIndentedLine(line, indentlevel, indent);
      return false;
    case XFILEXMLELEMENTTYPE_CDATA:
      line.Set(u"<![CDATA[");
      line.Add(*node->GetValue());
      line.Add(u"]]>");
      AddIndentedLine(line, indentlevel, indent);
      return false;
    case XFILEXMLELEMENTTYPE_ELEMENT:
      break;
    default:
      return false;
  }

  line.Set(u"<");
  line.Add(*node->GetName());
  for (int c = 0; c < node->GetNAttributes(); c++) {
    XFILEXMLATTRIBUTE* attribute = node->GetAttribute(c);
    line.Add(u' ');
    line.Add(*attribute->GetName());
    line.Add(u"=\"");
    line.Add(*attribute->GetValue());
    line.Add(u'"');
  }
  if (!node->GetNElements() && node->GetValue()->IsEmpty()) {
    line.Add(u"/>");
    AddIndentedLine(line, indentlevel, indent);
    return false;
  }
  line.Add(u'>');
  AddIndentedLine(line, indentlevel, indent);
  if (!node->GetValue()->IsEmpty()) AddIndentedLine(*node->GetValue(), indentlevel + 1, indent);
  return true;
}

void XFILEXML::EncodeTree(bool indent) {
  // Depth first without recursion: a stack of nodes still to open, and of open elements
  // whose closing tag comes once their children are written (marked in `closing`).
  XVECTOR<XFILEXMLELEMENT*> nodes;
  XVECTOR<int> closing;
  nodes.Add(root);
  closing.Add(0);

  while (nodes.GetSize()) {
    XDWORD last = nodes.GetSize() - 1;
    XFILEXMLELEMENT* node = nodes.GetUnchecked(last);
    bool isclosing = closing.GetUnchecked(last) != 0;
    nodes.DeleteIndex(last);
    closing.DeleteIndex(last);
    if (!node) continue;

    if (isclosing) {
      XSTRING line(u"</");
      line.Add(*node->GetName());
      line.Add(u'>');
      AddIndentedLine(line, indentlevel, indent);
      indentlevel--;
      continue;
    }

    indentlevel++;
    if (!EncodeOpenNode(node, indent)) {
      indentlevel--;
      continue;
    }
    XDWORD nchildren = static_cast<XDWORD>(node->GetNElements());
    MakeRoom(nodes, nchildren + 1);
    MakeRoom(closing, nchildren + 1);
    if (!nodes.Add(node) || !closing.Add(1)) return;
    for (XDWORD c = nchildren; c > 0; c--) {
      if (!nodes.Add(node->GetElement(static_cast<int>(c - 1))) || !closing.Add(0)) return;
    }
  }
}
