// TPanel: a container control with an optional centred caption and bevels.
#pragma once

#include "vclcontrol.h"

/// A panel that holds other controls. Its caption is drawn in its middle.
class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);
  ~TPanel() override;

  const UnicodeString& GetCaption() const { return caption; }
  void SetCaption(std::u16string_view newcaption);
  TBevelCut GetBevelOuter() const { return bevelouter; }
  void SetBevelOuter(TBevelCut bevel);
  TBevelCut GetBevelInner() const { return bevelinner; }
  void SetBevelInner(TBevelCut bevel);

 protected:
  /// Events of the widget the control answers itself (an implementation's own notifications).
  bool HandleNativeEvent(TNativeEvent* event) override;

 private:
  friend class TPanelWidget;
  void Clean();
  void ApplyBevels();

  UnicodeString caption;
  TBevelCut bevelouter;
  TBevelCut bevelinner;
};
