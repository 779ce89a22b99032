// TRtfWriter: RTF header, font and colour tables, escaped paragraphs.
#include "vclrtfwriter.h"

#include <cstdio>

TRtfWriter::TRtfWriter() { Clean(); }

TRtfWriter::~TRtfWriter() { Clean(); }

void TRtfWriter::SetFont(std::u16string_view name, int points) {
  fontname.assign(name);
  fontpoints = points > 0 ? points : 10;
}

int TRtfWriter::ColorIndex(TColor color) {
  color &= 0xFFFFFF;
  for (size_t i = 0; i < colors.size(); i++)
    if (colors[i] == color) return static_cast<int>(i) + 1;
  colors.push_back(color);
  // Index 0 of the table is the reader's automatic colour; the document's start at 1.
  return static_cast<int>(colors.size());
}

void TRtfWriter::AddLine(std::u16string_view text, TColor color) {
  int index = ColorIndex(color);
  if (index != lastcolorindex) {
    // The blank ends the control word and is not part of the text.
    body += "\\cf" + std::to_string(index) + " ";
    lastcolorindex = index;
  }
  AddEscaped(body, text);
  body += "\\par\r\n";
}

std::string TRtfWriter::GetDocument() const {
  std::string document = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 ";
  AddEscaped(document, fontname);
  document += ";}}\r\n{\\colortbl ;";
  for (TColor color : colors) {
    document += "\\red" + std::to_string(ColorRed(color)) + "\\green" + std::to_string(ColorGreen(color)) +
                "\\blue" + std::to_string(ColorBlue(color)) + ";";
  }
  document += "}\r\n\\viewkind4\\pard\\f0\\fs" + std::to_string(fontpoints * 2) + "\r\n";
  document += body;
  document += "}\r\n";
  return document;
}

void TRtfWriter::AddEscaped(std::string& out, std::u16string_view text) {
  for (char16_t c : text) {
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == u'\t') {
      out += "\\tab ";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\'%02x", static_cast<unsigned>(c));
      out += hex;
    } else {
      // RTF's \u takes a signed 16-bit number; '?' is what readers without Unicode show.
      int value = c > 0x7FFF ? static_cast<int>(c) - 0x10000 : static_cast<int>(c);
      out += "\\u" + std::to_string(value) + "?";
    }
  }
}

void TRtfWriter::Clean() {
  fontname = u"Courier New";
  fontpoints = 10;
  colors.clear();
  body.clear();
  lastcolorindex = -1;
}
