// The trace packet's CRC-16 in the pieces the decoder and its memory take it in.
#pragma once

#include "xbase.h"

namespace tracepacketcrc {

// CRC tables for eight bytes at a time: entry[0][b] is the register after the byte b from a
// zero register, entry[k][b] the same followed by k zero bytes. The CRC is linear, so eight
// bytes (the register folded into the first two) give the XOR of eight lookups that do not
// wait on each other, instead of a chain of eight dependent steps.
struct TABLE {
  XWORD entry[8][256];
  constexpr TABLE() : entry() {
    for (int b = 0; b < 256; b++) {
      XWORD crc = static_cast<XWORD>(b << 8);
      for (int bit = 0; bit < 8; bit++) {
        crc = static_cast<XWORD>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
      }
      entry[0][b] = crc;
    }
    for (int k = 1; k < 8; k++) {
      for (int b = 0; b < 256; b++) {
        const XWORD previous = entry[k - 1][b];
        entry[k][b] = static_cast<XWORD>((previous << 8) ^ entry[0][previous >> 8]);
      }
    }
  }
};

inline constexpr TABLE kTable;

/// The register after one more byte.
inline XWORD Step(XWORD crc, XBYTE b) {
  return static_cast<XWORD>((crc << 8) ^ kTable.entry[0][((crc >> 8) ^ b) & 0xFF]);
}

/// The register after eight more bytes.
inline XWORD Eight(XWORD crc, const XBYTE* p) {
  const auto& t = kTable.entry;
  return static_cast<XWORD>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^
                            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
}

/// The low bytes of the table's entries are all different, so an entry, and with it the byte
/// that chose it, follows from them.
struct INVERSE {
  XBYTE entry[256];
  constexpr INVERSE() : entry() {
    for (int t = 0; t < 256; t++) entry[kTable.entry[0][t] & 0xFF] = static_cast<XBYTE>(t);
  }
};

inline constexpr INVERSE kInverse;

/// The register before the byte `b` that made it `crc`.
inline XWORD Back(XWORD crc, XBYTE b) {
  const XBYTE t = kInverse.entry[crc & 0xFF];
  return static_cast<XWORD>(((t ^ b) << 8) | (((crc >> 8) ^ (kTable.entry[0][t] >> 8)) & 0xFF));
}

/// The register `crc` carried through `count` zero bytes.
XWORD Advance(XWORD crc, XQWORD count);

}  // namespace tracepacketcrc
