// DIOWINDOWSPING: the Windows kind of DIOPING, which the data I/O factory makes.
#pragma once

#include "dioping.h"

/// Adds nothing to DIOPING: the ICMP stream it opens is where the platform comes in.
class DIOWINDOWSPING : public DIOPING {
 public:
  DIOWINDOWSPING() { Clean(); }
  ~DIOWINDOWSPING() override { Clean(); }

 private:
  void Clean() {}
};
