// DIOIPADDRESS: one IPv4 address, four bytes most significant first, with its dotted text.
#pragma once

#include "xbase.h"

class XSTRING;

/// An IPv4 address in network order (the order in which it prints). 0.0.0.0 also means
/// "no address".
class DIOIPADDRESS {
 public:
  DIOIPADDRESS() { Clean(); }
  virtual ~DIOIPADDRESS() { Clean(); }

  /// The four bytes, most significant first.
  XBYTE* Get() { return address; }
  const XBYTE* Get() const { return address; }

  /// Writes "%d.%d.%d.%d" into `text` (emptied first); false, with the text empty, for 0.0.0.0.
  bool GetXString(XSTRING& text) const;
  bool IsEmpty() const;

  bool Set(const XBYTE* bytes);
  bool Set(XBYTE byte1, XBYTE byte2, XBYTE byte3, XBYTE byte4);
  /// Parses dotted text: exactly three dots and nothing but digits and dots, else false and
  /// the address stays as it was. Each of the four fields holds at least one digit (leading
  /// zeros allowed) and a value of at most 255; anything else is no address (false).
  bool Set(const XSTRING& text);
  bool Set(const XCHAR* text);
  /// The 8-bit text is widened as XSTRING widens 8-bit text.
  bool Set(const char* text);

  bool Compare(const DIOIPADDRESS& other) const;

 private:
  void Clean();

  XBYTE address[4];
};
