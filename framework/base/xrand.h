// XRAND: pseudo-random integers in a range, drawn from the C library's generator.
#pragma once

#include "xbase.h"

/// Every draw takes exactly one value r of the C library's generator (never negative) and
/// folds it into the range by r mod the range's size, so ranges much wider than the
/// generator's span are not covered evenly. The generator's state belongs to the C library,
/// not to the object: Ini reseeds it for everybody who draws from it.
class XRAND {
 public:
  /// The seed starts as the current calendar time in seconds; the generator is not seeded.
  XRAND();
  virtual ~XRAND();

  /// Moves the seed on (seed x 43 + 89, wrapping in 32 bits) and seeds the generator with it.
  virtual bool Ini();
  /// 0 to max - 1; 0 for a max below 1.
  virtual int Max(int max);
  /// 0 to max; 0 for a max below 0.
  virtual int MaxIncluded(int max);
  /// min to max; min when max is below min.
  virtual int Between(int min, int max);

  XRAND(const XRAND&) = delete;
  XRAND& operator=(const XRAND&) = delete;

 protected:
  XDWORD seed;

 private:
  void Clean();
  /// One value of the generator folded into `count` values from 0 (count of at least 1).
  static long long Draw(long long count);
};
