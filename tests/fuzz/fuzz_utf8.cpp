// The UTF-8 conversions on hostile bytes and hostile 16-bit text. Decoding reads nothing past
// the bytes given (they lie in a block of exactly their size), succeeds when any byte starts a
// character and gives one character per such byte (two for a four-byte sequence at most); encoding writes at least one and at most
// three bytes per 16-bit unit and a terminating zero; the bounded form writes the same or, when
// it would not fit, nothing; and any text without a zero character reads back unchanged from
// what it encodes to.
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "xstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInstallKinds();

  // Decoding.
  const std::vector<XBYTE> bytes(data, data + size);
  size_t starts = 0;
  size_t fourbyte = 0;  // leads of four-byte sequences, which may give a surrogate pair
  for (XBYTE b : bytes) {
    starts += (b < 0x80 || (b & 0xC0) == 0xC0) ? 1 : 0;
    fourbyte += (b & 0xF8) == 0xF0 ? 1 : 0;
  }
  XSTRING decoded;
  const bool got = decoded.ConvertFromUTF8(bytes.data(), static_cast<XDWORD>(bytes.size()));
  FUZZ_CHECK(got == (starts > 0));
  if (got) FUZZ_CHECK(decoded.GetSize() <= starts + fourbyte);

  // Encoding the input taken as 16-bit units, zeros left out.
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit) text.push_back(unit);
  }
  const XSTRING source(text.c_str());
  FUZZ_CHECK(source.GetSize() == text.size());
  std::vector<XBYTE> out(3 * text.size() + 1, 0xEE);
  int count = -1;
  const bool encoded = source.ConvertToUTF8(out.data(), count);
  FUZZ_CHECK(encoded == !text.empty());
  if (!encoded) return 0;
  FUZZ_CHECK(static_cast<size_t>(count) >= text.size() && static_cast<size_t>(count) <= 3 * text.size());
  const size_t need = static_cast<size_t>(count);
  FUZZ_CHECK(out[need] == 0);

  // The bounded form: the same bytes when they fit with their zero, else nothing written.
  const size_t room = data[0] % 2 ? need + 1 : need;
  std::vector<XBYTE> bounded(room, 0xEE);
  int boundedcount = -1;
  const bool fits = source.ConvertToUTF8(bounded.data(), static_cast<XDWORD>(room), boundedcount);
  FUZZ_CHECK(fits == (room >= need + 1));
  if (fits) {
    FUZZ_CHECK(boundedcount == count && std::memcmp(bounded.data(), out.data(), need + 1) == 0);
  } else {
    for (XBYTE b : bounded) FUZZ_CHECK(b == 0xEE);
  }

  const std::vector<XBYTE> encodedbytes(out.begin(), out.begin() + static_cast<long>(need));
  XSTRING back;
  FUZZ_CHECK(back.ConvertFromUTF8(encodedbytes.data(), static_cast<XDWORD>(encodedbytes.size())));
  FUZZ_CHECK(back.GetSize() == text.size());
  FUZZ_CHECK(std::memcmp(back.Get(), text.data(), text.size() * sizeof(char16_t)) == 0);
  return 0;
}
