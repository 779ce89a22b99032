// DISPLAYLINE: how one trace message becomes the line of a page: prefixes, time mark, control pictures, level colour,
// text filter and cut.
#pragma once

#include <cstddef>
#include <string>

#include "vcltypes.h"
#include "xbase.h"
#include "xstring.h"

class DBGMESSAGE;
class XDATETIME;

/// The flag word of the time mark: day/month/year, then the time with seconds and milliseconds.
constexpr XWORD DISPLAYLINE_TIMEMARKFORMAT = 0x0613;
/// Levels 0 to 5 have a bit in the level filter and a colour; 6 to 15 have neither.
constexpr XBYTE DISPLAYLINE_LEVELS = 6;

/// The address prefix of a page's lines while the addresses are shown.
enum class DISPLAYLINE_PREFIX {
  NONE,   ///< Any page but the two below.
  LOCAL,  ///< A page whose node is a child of the root's: the local address.
  BOTH,   ///< The root's page: the public address, then the local one.
};

/// The line being built for a page. One builder serves every line: its storage is kept from
/// the last line, so that a burst of lines allocates nothing, and so is the text of the last
/// time mark, which the lines of one millisecond share.
class DISPLAYLINE {
 public:
  /// The level filter's bit of a level, 0 for 6 to 15; the bits are not in level order.
  static XBYTE GetLevelBit(XBYTE level);
  /// The colour of a level, black above 5.
  static TColor GetLevelColor(XBYTE level);
  /// The level of a packet's level byte (bits 0 to 3).
  static XBYTE GetLevel(XBYTE levelbyte) { return levelbyte & 0x0F; }
  /// The colour of a line of this level byte: its level's when bit 7 ("coloured") is set, else
  /// black.
  static TColor GetColor(XBYTE levelbyte);
  /// The level has a bit and it is set in `levelfilter`.
  static bool IsLevelActive(XBYTE level, int levelfilter);
  /// A line of this level byte is shown under `levelfilter`: a level byte of 0 always is.
  static bool IsShown(XBYTE levelbyte, int levelfilter);
  /// The text filter: an empty filter lets every line through, any other only a line that
  /// contains it (case-sensitive), prefixes and time mark included.
  static bool PassesFilter(const XSTRING& line, const XCHAR* filter);

  /// Builds the line of `message`: the prefix of its addresses, "[" + the text of `timemark`
  /// + "] " when a time mark is given (its fields as they are now), then the message's text
  /// with the C0 control characters but TAB shown as their pictures (U+2400 + code), so that
  /// no text can break the line and start one of its own.
  const std::u16string& Build(const DBGMESSAGE& message, DISPLAYLINE_PREFIX prefix, const XDATETIME* timemark);
  /// Cuts a line longer than a page of `maxlength` characters takes (even empty: the maximum
  /// less its line break) to the longest it takes, the last character an ellipsis (U+2026) and
  /// no surrogate pair split; true, with the length it had in `length`, when it cut. A line
  /// that fits, or a page without a maximum (0 or less), stays.
  bool CutTo(long long maxlength, size_t& length);
  const std::u16string& Get() const { return line; }

  /// The text of the time mark `timemark` holds now: formatted only when its fields differ
  /// from those of the last one.
  const std::u16string& GetTimeMarkText(const XDATETIME& timemark);

 private:
  std::u16string line;
  std::u16string timemarktext;
  int timemarkfields[7] = {};
  bool hastimemarktext = false;
};
