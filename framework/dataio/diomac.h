// DIOMAC: a MAC address, six bytes in wire order.
#pragma once

#include "xbase.h"

class XSTRING;

#define DIOMAC_SIZE 6

/// A hardware (MAC) address of a network adapter; a new one is all zeros.
class DIOMAC {
 public:
  DIOMAC() { Clean(); }
  virtual ~DIOMAC() { Clean(); }

  /// The six bytes, in the order they go on the wire.
  XBYTE* Get() { return address; }
  const XBYTE* Get() const { return address; }

  /// Writes the bytes as "%02X:%02X:%02X:%02X:%02X:%02X" into `text` (emptied first); true.
  bool GetXString(XSTRING& text) const;
  /// Copies six bytes; false for null.
  bool Set(const XBYTE* bytes);

 private:
  void Clean();

  XBYTE address[DIOMAC_SIZE];
};
