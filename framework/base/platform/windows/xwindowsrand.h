// XWINDOWSRAND: the Windows kind of XRAND.
#pragma once

#include "xrand.h"

/// The C library's generator serves every platform alike; the kind adds nothing.
class XWINDOWSRAND : public XRAND {
 public:
  XWINDOWSRAND() { Clean(); }
  ~XWINDOWSRAND() override { Clean(); }

 private:
  void Clean() {}
};
