// DISPLAYLINE: the level table, the parts of a line in their order, and the cut to a page's maximum.
#include "displayline.h"

#include <algorithm>

#include "dbgmessage.h"
#include "ipaddresstext.h"
#include "xdatetime.h"

namespace {

/// Every level's bit in the level filter and its colour.
struct LEVELENTRY {
  XBYTE bit;
  TColor color;
};
constexpr LEVELENTRY kLevels[DISPLAYLINE_LEVELS] = {
    {0x01, ColorFromRGB(0, 0, 0)},        // 0 black
    {0x08, ColorFromRGB(0, 0, 255)},      // 1 blue
    {0x04, ColorFromRGB(0, 128, 0)},      // 2 green
    {0x02, ColorFromRGB(128, 0, 128)},    // 3 purple
    {0x10, ColorFromRGB(255, 0, 0)},      // 4 red
    {0x20, ColorFromRGB(128, 128, 128)},  // 5 gray
};
constexpr XBYTE kLevelColoured = 0x80;

/// Appends a packet's text, its control characters but TAB as their pictures.
void AddShownText(const XCHAR* text, XDWORD size, std::u16string& line) {
  // Copied whole, then the few control characters are replaced where they stand: a long line
  // costs a copy and one scan.
  const size_t start = line.size();
  line.append(text, size);
  XCHAR* shown = line.data() + start;
  for (XDWORD c = 0; c < size; c++) {
    if (shown[c] < 0x20 && shown[c] != u'\t') shown[c] = static_cast<XCHAR>(0x2400 + shown[c]);
  }
}

}  // namespace

XBYTE DISPLAYLINE::GetLevelBit(XBYTE level) { return level < DISPLAYLINE_LEVELS ? kLevels[level].bit : 0; }

TColor DISPLAYLINE::GetLevelColor(XBYTE level) { return level < DISPLAYLINE_LEVELS ? kLevels[level].color : clBlack; }

TColor DISPLAYLINE::GetColor(XBYTE levelbyte) {
  return (levelbyte & kLevelColoured) ? GetLevelColor(GetLevel(levelbyte)) : clBlack;
}

bool DISPLAYLINE::IsLevelActive(XBYTE level, int levelfilter) {
  XBYTE bit = GetLevelBit(level);
  return bit && (levelfilter & bit);
}

bool DISPLAYLINE::IsShown(XBYTE levelbyte, int levelfilter) {
  return !levelbyte || IsLevelActive(GetLevel(levelbyte), levelfilter);
}

bool DISPLAYLINE::PassesFilter(const XSTRING& text, const XCHAR* filter) {
  if (!filter || !*filter) return true;
  return text.Find(filter) != -1;
}

const std::u16string& DISPLAYLINE::Build(const DBGMESSAGE& message, DISPLAYLINE_PREFIX prefix,
                                         const XDATETIME* timemark) {
  line.clear();
  if (prefix == DISPLAYLINE_PREFIX::BOTH) IPADDRESSTEXT::AddPadded(message.publicip, line);
  if (prefix != DISPLAYLINE_PREFIX::NONE) IPADDRESSTEXT::AddPadded(message.localip, line);
  if (timemark) {
    line += u'[';
    line += GetTimeMarkText(*timemark);
    line += u"] ";
  }
  AddShownText(message.text.Get(), message.text.GetSize(), line);
  return line;
}

bool DISPLAYLINE::CutTo(long long maxlength, size_t& length) {
  if (maxlength <= 0 || static_cast<long long>(line.size()) <= maxlength - 2) return false;
  length = line.size();
  line.resize(maxlength > 3 ? static_cast<size_t>(maxlength - 3) : 0);
  // A character of two halves is not split.
  if (!line.empty() && line.back() >= 0xD800 && line.back() <= 0xDBFF) line.pop_back();
  line += u'\u2026';
  return true;
}

const std::u16string& DISPLAYLINE::GetTimeMarkText(const XDATETIME& timemark) {
  // The mark's flag word asks for numbers only (no names of months or weekdays), so the same
  // seven fields always give the same text.
  const int fields[7] = {timemark.GetYear(),    timemark.GetMonth(),   timemark.GetDay(),
                         timemark.GetHours(),   timemark.GetMinutes(), timemark.GetSeconds(),
                         timemark.GetMilliSeconds()};
  if (hastimemarktext && std::equal(fields, fields + 7, timemarkfields)) return timemarktext;
  XSTRING mark;
  timemark.GetDateTimeToString(DISPLAYLINE_TIMEMARKFORMAT, mark);
  timemarktext.assign(mark.Get(), mark.GetSize());
  std::copy(fields, fields + 7, timemarkfields);
  hastimemarktext = true;
  return timemarktext;
}
