// TRtfWriter: builds a standard RTF document of coloured lines, one paragraph per line.
#pragma once

#include <string>
#include <vector>

#include "vcltypes.h"

/// Collects lines with their colours and writes them as one RTF document: one font, a colour
/// table of the colours used (in the order first met), one paragraph per line. '\', '{' and '}'
/// are escaped, a tab becomes \tab, other control characters \'hh, and every character outside
/// printable ASCII \uN? (N as a signed 16-bit number, one per UTF-16 unit), so the document
/// itself is plain ASCII.
class TRtfWriter {
 public:
  TRtfWriter();
  ~TRtfWriter();
  TRtfWriter(const TRtfWriter&) = delete;
  TRtfWriter& operator=(const TRtfWriter&) = delete;

  /// The font of the whole document; the size in points.
  void SetFont(std::u16string_view name, int points);
  void AddLine(std::u16string_view text, TColor color);
  /// The whole document, lines so far included.
  std::string GetDocument() const;

  /// Appends `text` to `out` in RTF's escaped form.
  static void AddEscaped(std::string& out, std::u16string_view text);

 private:
  void Clean();
  int ColorIndex(TColor color);

  UnicodeString fontname;
  int fontpoints;
  std::vector<TColor> colors;
  std::string body;
  int lastcolorindex;
};
