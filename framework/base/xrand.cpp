// XRAND: range folding over the C library's rand and srand.
#include "xrand.h"

#include <cstdlib>
#include <ctime>

XRAND::XRAND() {
  Clean();
  seed = static_cast<XDWORD>(std::time(nullptr));
}

XRAND::~XRAND() { Clean(); }

void XRAND::Clean() { seed = 0; }

long long XRAND::Draw(long long count) {
  const long long r = std::rand();
  // An empty or reversed range would divide by zero: it folds into its first value.
  return count >= 1 ? r % count : 0;
}

bool XRAND::Ini() {
  seed = seed * 43u + 89u;  // unsigned, so it wraps instead of overflowing
  std::srand(seed);
  return true;
}

// The sizes are worked out in 64 bits: max + 1 and max - min + 1 overflow an int at the
// ends of its range.
int XRAND::Max(int max) { return static_cast<int>(Draw(max)); }

int XRAND::MaxIncluded(int max) { return static_cast<int>(Draw(static_cast<long long>(max) + 1)); }

int XRAND::Between(int min, int max) {
  return static_cast<int>(min + Draw(static_cast<long long>(max) - min + 1));
}
