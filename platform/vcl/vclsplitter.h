// TSplitter: a bar between two aligned controls that the user drags to resize the one before it.
#pragma once

#include "vclcontrol.h"

/// A splitter aligned to the left (or right) beside a control of the same alignment: dragging
/// it resizes that control, and the client control takes the rest. A size below MinSize snaps
/// to 0 (the control is folded away). OnMoved runs when the user lets the splitter go.
class TSplitter : public TControl {
 public:
  explicit TSplitter(TComponent* owner);
  ~TSplitter() override;

  /// The smallest size the resized control keeps while dragging; below it, it snaps to 0.
  int GetMinSize() const { return minsize; }
  void SetMinSize(int value) { minsize = value < 0 ? 0 : value; }

  /// Drags the splitter as the user does, so that its left edge stands at `position` (in its
  /// parent), then runs OnMoved. False when there is no control beside it to resize.
  bool MoveTo(int position);

  TNotifyEvent OnMoved;

 protected:
  bool HandleNativeEvent(TNativeEvent* event) override;

 private:
  void Clean();
  /// The control that the splitter resizes: the visible one of the same alignment whose
  /// edge touches it, or null.
  TControl* FindResizedControl() const;
  /// Gives the resized control the size that puts the splitter at `position`.
  bool ResizeTo(TControl* control, int position);
  void Moved();

  int minsize;
  bool dragging;
  int dragstart;
  int dragleft;
};
