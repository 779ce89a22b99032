// The trace packet's CRC-16: over a whole span, and the steps back and over zero bytes that the
// decoder's memory needs to take the CRC of any span from registers it keeps.
#include "tracepacketcrc.h"

#include "tracepacket.h"

namespace tracepacketcrc {

// `crc` times x^(8 count) modulo the polynomial. x^8 has the order 32767 modulo 0x11021, so
// the powers repeat with that period and one table of them serves every count.
XWORD Advance(XWORD crc, XQWORD count) {
  struct POWERS {
    XWORD power[32767];
    XWORD reduce[16];  ///< t x^16 modulo the polynomial, for the 4 bits t shifted out at the top
    POWERS() {
      XWORD p = 1;
      for (XWORD& entry : power) {
        entry = p;
        p = Step(p, 0);
      }
      for (int t = 0; t < 16; t++) {
        XWORD r = static_cast<XWORD>(t << 12);
        for (int bit = 0; bit < 4; bit++) r = static_cast<XWORD>((r << 1) ^ ((r & 0x8000) ? 0x1021 : 0));
        reduce[t] = r;
      }
    }
  };
  static const POWERS powers;
  const XWORD p = powers.power[static_cast<XDWORD>(count % 32767)];
  // Carry-less product of crc and p modulo the polynomial, four bits of crc at a time: the 16
  // multiples of p, then Horner's rule from the top nibble down.
  XWORD multiple[16];
  multiple[0] = 0;
  multiple[1] = p;
  for (int j = 2; j < 16; j += 2) {
    multiple[j] = static_cast<XWORD>((multiple[j / 2] << 1) ^ ((multiple[j / 2] & 0x8000) ? 0x1021 : 0));
    multiple[j + 1] = static_cast<XWORD>(multiple[j] ^ p);
  }
  XWORD product = multiple[crc >> 12];
  for (int shift = 8; shift >= 0; shift -= 4)
    product = static_cast<XWORD>((product << 4) ^ powers.reduce[product >> 12] ^ multiple[(crc >> shift) & 0xF]);
  return product;
}

}  // namespace tracepacketcrc

XWORD TracePacketCRC16(const XBYTE* data, XDWORD size) {
  XWORD crc = 0xFFFF;
  XDWORD i = 0;
  for (; i + 8 <= size; i += 8) crc = tracepacketcrc::Eight(crc, data + i);
  for (; i < size; i++) crc = tracepacketcrc::Step(crc, data[i]);
  return crc;
}
