// XFILEXML: a text file read as a tree of XML elements, comments and CDATA sections, and written back as lines.
#pragma once

#include "xbase.h"
#include "xfiletxt.h"
#include "xstring.h"
#include "xvector.h"

/// Kind of a node of the tree.
enum XFILEXMLELEMENTTYPE : XBYTE {
  XFILEXMLELEMENTTYPE_NONE = 0,     ///< not set; written as nothing
  XFILEXMLELEMENTTYPE_COMMENT = 2,  ///< the value is the text between "<!--" and "-->"
  XFILEXMLELEMENTTYPE_CDATA = 3,    ///< the value is the text between "<![CDATA[" and "]]>"
  XFILEXMLELEMENTTYPE_ELEMENT = 4,
};

/// Deepest nesting a document may have, the root being level 1. Whoever walks a tree
/// recursively spends a stack frame per level: a deeper document fails as a whole.
#define XFILEXML_MAXDEPTH 512

/// One name="value" pair of an element or of the header.
class XFILEXMLATTRIBUTE {
 public:
  XFILEXMLATTRIBUTE();
  XFILEXMLATTRIBUTE(const XSTRING& name, const XSTRING& value);
  virtual ~XFILEXMLATTRIBUTE();

  XSTRING* GetName() { return &name; }
  XSTRING* GetValue() { return &value; }

  XFILEXMLATTRIBUTE(const XFILEXMLATTRIBUTE&) = delete;
  XFILEXMLATTRIBUTE& operator=(const XFILEXMLATTRIBUTE&) = delete;

 private:
  void Clean();

  XSTRING name;
  XSTRING value;
};

/// One node of the tree: an element with its attributes, text and children, or a comment or
/// CDATA section (which hold only a value). A node owns its attributes and children, so
/// deleting it frees its whole subtree; it does not own its father.
class XFILEXMLELEMENT {
 public:
  XFILEXMLELEMENT();
  virtual ~XFILEXMLELEMENT();

  XBYTE GetType() const { return type; }
  bool SetType(XBYTE newtype) {
    type = newtype;
    return true;
  }
  XFILEXMLELEMENT* GetFather() const { return father; }
  bool SetFather(XFILEXMLELEMENT* newfather) {
    father = newfather;
    return true;
  }
  XSTRING* GetName() { return &name; }
  bool SetName(const XSTRING& newname) { return name.Set(newname); }
  /// The text content, as written in the document (blanks kept, entities not decoded).
  XSTRING* GetValue() { return &value; }
  bool SetValue(const XSTRING& newvalue) { return value.Set(newvalue); }

  /// Appends a new attribute; null when it cannot be allocated.
  XFILEXMLATTRIBUTE* AddAttribute(const XSTRING& attributename, const XSTRING& attributevalue);
  int GetNAttributes() const { return static_cast<int>(attributes.GetSize()); }
  /// The attribute at `index` from 0, or null.
  XFILEXMLATTRIBUTE* GetAttribute(int index) const;
  /// The value text of the first attribute named exactly `attributename` (case matters), or null.
  const XCHAR* GetValueAttribute(const XCHAR* attributename) const;

  /// Appends a new empty child whose father is this node; null when it cannot be allocated.
  XFILEXMLELEMENT* AddElement();
  int GetNElements() const { return static_cast<int>(elements.GetSize()); }
  /// The child at `index` from 0, or null.
  XFILEXMLELEMENT* GetElement(int index) const;

  /// Delete every attribute (every child with its subtree) and free the list; false when
  /// there were none.
  bool DeleteAllAttributes();
  bool DeleteAllElements();

  XFILEXMLELEMENT(const XFILEXMLELEMENT&) = delete;
  XFILEXMLELEMENT& operator=(const XFILEXMLELEMENT&) = delete;

 private:
  void Clean();

  XBYTE type;
  XFILEXMLELEMENT* father;
  XSTRING name;
  XVECTOR<XFILEXMLATTRIBUTE*> attributes;
  XSTRING value;
  XVECTOR<XFILEXMLELEMENT*> elements;
};

/// An XML file. Fill the lines (Open + ReadAllFile, or AddLine / AddBufferLines), then
/// DecodeAllLines builds the tree; EncodeAllLines turns the tree back into lines for
/// WriteAllFile. The reader knows elements, attributes in double quotes, text, comments and
/// CDATA sections; it decodes no entities and the writer escapes nothing. Processing
/// instructions other than the "<?xml" header and document type declarations are skipped;
/// closing tags are not matched by name against the element they close.
class XFILEXML : public XFILETXT {
 public:
  XFILEXML();
  ~XFILEXML() override;

  /// The root element, or null when there is no tree.
  XFILEXMLELEMENT* GetRoot() { return root; }
  /// The attributes of the "<?xml ... ?>" header, in document order.
  int GetNCFGAttributes() const { return static_cast<int>(cfgattributes.GetSize()); }
  XFILEXMLATTRIBUTE* GetCFGAttribute(int index) const;

  /// Builds the tree from the lines, which are joined without a separator, and deletes the
  /// lines. What cannot be placed (text or comments before the root, unknown markup) is
  /// dropped. False, leaving no tree and no header attributes of this document, for a
  /// document nested deeper than XFILEXML_MAXDEPTH and for one that ends inside a tag, a
  /// quoted value, a comment, a CDATA section or an element not yet closed (a truncated
  /// document). Header attributes of an earlier decoding stay; this one's are added.
  virtual bool DecodeAllLines();
  /// Replaces the lines by the header line and the tree, each node on lines of its own;
  /// with `indent`, nested lines start with two blanks per level.
  virtual bool EncodeAllLines(bool indent = true);
  /// ReadAllFile and DecodeAllLines of a file opened before; false when it is not open, cannot
  /// be read or does not decode.
  virtual bool ReadAndDecodeAllLines();

  /// Deletes the header attributes; false when there were none.
  bool DeleteAllCFGAttributes();
  /// Deletes the tree.
  bool DeleteAllElements();

 private:
  struct DECODING;

  /// Joins every line into `text` with one allocation.
  bool JoinLines(XSTRING& text) const;
  void DecodeContent(const XCHAR* text, int size);
  void DecodeMarkup(const XCHAR* text, int size, DECODING& state);
  void DecodeHeader(const XSTRING& piece);
  void DecodeComment(const XSTRING& piece, XBYTE kind, DECODING& state);
  void DecodeClosingTag(DECODING& state);
  void DecodeOpeningTag(const XSTRING& piece, bool selfclosing, DECODING& state);
  /// Reads the next name="value" pair from `position` up to `end` of the piece: the name
  /// runs up to the next '=' and loses its blanks, the value lies between the next two
  /// double quotes. False when no '=' or no quoted value follows.
  static bool NextAttribute(const XSTRING& piece, int& position, int end, XSTRING& name, XSTRING& value);

  void EncodeTree(bool indent);
  /// Writes the lines a node opens with; true when it stays open for its children.
  bool EncodeOpenNode(XFILEXMLELEMENT* node, bool indent);
  void AddIndentedLine(const XSTRING& content, int level, bool indent);

  void Clean();

  XVECTOR<XFILEXMLATTRIBUTE*> cfgattributes;
  XFILEXMLELEMENT* root;
  XFILEXMLELEMENT* currentelement;
  int indentlevel;
};
