// TEdit: a one-line text field.
#pragma once

#include "vclcontrol.h"

/// A one-line text field. OnChange runs whenever the text changes, typed by the user or set
/// by the code. GetText is cheap: the control keeps its own copy of the text.
class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* owner);
  ~TEdit() override;

  const UnicodeString& GetText() const { return text; }
  void SetText(std::u16string_view newtext);
  /// The most characters the field takes; 0: no limit.
  int GetMaxLength() const { return maxlength; }
  void SetMaxLength(int value);

  TNotifyEvent OnChange;

 protected:
  /// Events of the widget the control answers itself (an implementation's own notifications).
  bool HandleNativeEvent(TNativeEvent* event) override;

 private:
  void Clean();
  void TextChanged(const UnicodeString& newtext);

  UnicodeString text;
  int maxlength;
};
