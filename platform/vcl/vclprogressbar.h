// TProgressBar: a gauge that shows a position between its minimum and maximum.
#pragma once

#include "vclcontrol.h"

enum TProgressBarOrientation { pbHorizontal, pbVertical };

/// A gauge, 0 to 100 unless set otherwise. A position outside the range is held at its
/// nearer end, as the platform's control does.
class TProgressBar : public TControl {
 public:
  explicit TProgressBar(TComponent* owner);
  ~TProgressBar() override;

  int GetMin() const { return minimum; }
  int GetMax() const { return maximum; }
  /// Sets both ends; a maximum below the minimum is taken as the minimum.
  void SetRange(int newmin, int newmax);
  int GetPosition() const { return position; }
  void SetPosition(int newposition);
  TProgressBarOrientation GetOrientation() const { return orientation; }
  void SetOrientation(TProgressBarOrientation neworientation);

 private:
  void Clean();
  void Apply();

  int minimum;
  int maximum;
  int position;
  TProgressBarOrientation orientation;
};
