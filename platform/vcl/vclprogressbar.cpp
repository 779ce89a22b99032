// TProgressBar without a toolkit: the range and the position kept inside it.
#include "vclprogressbar.h"

#include <algorithm>

void TProgressBar::SetRange(int newmin, int newmax) {
  minimum = newmin;
  maximum = std::max(newmin, newmax);
  SetPosition(position);
}

void TProgressBar::SetPosition(int newposition) {
  position = std::clamp(newposition, minimum, maximum);
  Apply();
}

void TProgressBar::Clean() {
  minimum = 0;
  maximum = 100;
  position = 0;
  orientation = pbHorizontal;
}
