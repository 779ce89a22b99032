// TCheckBox: a box with a caption that the user or the code checks and unchecks.
#pragma once

#include "vclcontrol.h"

/// A check box. OnClick runs whenever the checked state changes, whether the user clicked
/// the box or the code set GetChecked anew, as the class library does; setting the state it
/// already has runs nothing.
class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TComponent* owner);
  ~TCheckBox() override;

  const UnicodeString& GetCaption() const { return caption; }
  void SetCaption(std::u16string_view newcaption);
  bool GetChecked() const { return checked; }
  void SetChecked(bool value);

 protected:
  /// The box changes its state itself and then runs OnClick; a plain click on it must not
  /// run OnClick before the state has changed.
  bool HandleNativeEvent(TNativeEvent* event) override;

 private:
  void Clean();
  void StateChanged(bool newchecked);

  UnicodeString caption;
  bool checked;
};
