// DIOIP: an IPv4 address with its network mask.
#pragma once

#include "dioipaddress.h"

/// An address (the base) and its mask. Only the enumeration of network adapters fills
/// the mask.
class DIOIP : public DIOIPADDRESS {
 public:
  DIOIP() { Clean(); }
  ~DIOIP() override { Clean(); }

  DIOIPADDRESS* GetMask() { return &mask; }
  const DIOIPADDRESS* GetMask() const { return &mask; }

 private:
  void Clean() {}

  DIOIPADDRESS mask;
};
