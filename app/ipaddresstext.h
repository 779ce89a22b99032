// IPADDRESSTEXT: the two texts the monitor writes for an IPv4 address, and the reading of the plain one.
#pragma once

#include <string>

#include "xbase.h"
#include "xstring.h"

/// The monitor's texts of an IPv4 address, most significant byte first. The plain dotted form
/// names origins (their address texts, the node texts, file names); the zero-padded form, of
/// fixed width, is the address prefix of a shown line. Only the plain form is read back.
class IPADDRESSTEXT {
 public:
  /// "%d.%d.%d.%d": no leading zeros, "0.0.0.0" for no address.
  static void GetDotted(XDWORD ip, XSTRING& out);
  /// Appends "[%03d.%03d.%03d.%03d]" to `line`.
  static void AddPadded(XDWORD ip, std::u16string& line);
  /// The address of a text in exactly the dotted form GetDotted writes; false (and `ip` as it
  /// was) for any other text: leading zeros, blanks, signs, a part above 255, more or fewer
  /// than four parts.
  static bool ParseDotted(const XSTRING& text, XDWORD& ip);
};
