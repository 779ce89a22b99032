// UnFormat with hostile text against the masks the system scans with. Every variable lies in a
// heap block of exactly its size, so a write past one is caught; a text variable always ends
// with its terminator within its room; a field that does not fit fails the scan and leaves its
// variable empty; and a text that a %s conversion takes is a piece of the scanned text.
#include <memory>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "xstring.h"

namespace {

const char16_t* const kMasks[] = {
    u"%d.%d.%d.%d", u"%s:%d", u"%s:%s@%s:%d", u"%s:%s@%s", u"%s,%d,%d,%c,%s,%s", u"%04X", u"%02X",
    u"%3s", u"HTTP/%d.%d %d %s", u"%s %s HTTP/%d.%d", u"%d", u"%f", u"%g", u"%u-%x", u"%[^:]:%d",
    u"%c%c%s", u"%-5s|%d", u"%10s=%s",
};

struct TARGETS {
  std::vector<std::unique_ptr<int>> ints;
  std::vector<std::unique_ptr<double>> reals;
  std::vector<std::unique_ptr<XCHAR>> characters;
  std::vector<std::unique_ptr<XCHAR[]>> texts;  // KIND_TEXT rooms, in mask order
  std::vector<XDWORD> rooms;
  std::vector<bool> plain;  // the text came from %s (a piece of the scanned text)
  std::vector<std::unique_ptr<XSTRING>> strings;
  std::vector<bool> stringplain;
  std::vector<XSTRING_UNFORMATTARGET> list;
};

/// The variables `mask` asks for, in order; text conversions alternate between a room of a
/// size taken from the input and an XSTRING.
void Build(const char16_t* mask, FUZZREADER& in, TARGETS& t) {
  for (const char16_t* p = mask; *p; p++) {
    if (*p != u'%') continue;
    p++;
    while (*p && ((*p >= u'0' && *p <= u'9') || *p == u'-' || *p == u'.' || *p == u'l' || *p == u'h')) p++;
    switch (*p) {
      case u'd': case u'i': case u'o': case u'u': case u'x': case u'X':
        t.ints.emplace_back(new int(7));
        t.list.emplace_back(t.ints.back().get());
        break;
      case u'f': case u'g': case u'G':
        t.reals.emplace_back(new double(7));
        t.list.emplace_back(t.reals.back().get());
        break;
      case u'c':
        t.characters.emplace_back(new XCHAR(7));
        t.list.emplace_back(t.characters.back().get());
        break;
      case u'[':
        while (*p && *p != u']') p++;
        [[fallthrough]];
      case u's': {
        const uint8_t choice = in.Byte();
        if (choice & 1) {
          t.strings.emplace_back(new XSTRING());
          t.stringplain.push_back(*p == u's');
          t.list.emplace_back(t.strings.back().get());
        } else {
          const XDWORD room = choice / 2 % 12 + 1;
          t.texts.emplace_back(new XCHAR[room]);
          for (XDWORD i = 0; i < room; i++) t.texts.back()[i] = u'#';
          t.rooms.push_back(room);
          t.plain.push_back(*p == u's');
          t.list.emplace_back(t.texts.back().get(), room);
        }
        break;
      }
      default:
        break;
    }
    if (!*p) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallKinds();
  FUZZREADER in(data, size);
  const char16_t* mask = kMasks[in.Byte() % (sizeof kMasks / sizeof kMasks[0])];
  TARGETS targets;
  Build(mask, in, targets);

  std::u16string text;
  size_t taken = 0;
  const uint8_t* rest = in.Rest(taken);
  for (size_t i = 0; i < taken; i++) {
    if (rest[i] >= 0xF0 && i + 1 < taken) {
      text.push_back(static_cast<char16_t>((rest[i] << 8) | rest[i + 1]));
      i++;
    } else if (rest[i]) {
      text.push_back(rest[i]);
    }
  }
  XSTRING scanned(text.c_str());
  const bool result = scanned.UnFormatTargets(mask, targets.list.data(), static_cast<int>(targets.list.size()));
  if (text.empty()) FUZZ_CHECK(!result);

  bool overflowed = false;
  for (size_t i = 0; i < targets.texts.size(); i++) {
    const XCHAR* room = targets.texts[i].get();
    XDWORD length = 0;
    while (length < targets.rooms[i] && room[length]) length++;
    if (room[0] == u'#') continue;  // never reached by the scan
    FUZZ_CHECK(length < targets.rooms[i]);  // terminated inside its room
    if (length == 0) overflowed = true;     // an empty field, or one that did not fit
    if (targets.plain[i] && length) FUZZ_CHECK(text.find(std::u16string(room, length)) != std::u16string::npos);
  }
  if (!result && !text.empty()) FUZZ_CHECK(overflowed);
  for (size_t i = 0; i < targets.strings.size(); i++) {
    const XSTRING* s = targets.strings[i].get();
    if (targets.stringplain[i] && !s->IsEmpty())
      FUZZ_CHECK(text.find(std::u16string(s->Get(), s->GetSize())) != std::u16string::npos);
  }
  return 0;
}
