// TBitBtn: a push button with a caption.
#pragma once

#include "vclcontrol.h"

/// A button. OnClick runs when the user presses and releases it on the button, or when the
/// code calls Click; a disabled or hidden button does not react to the user.
class TBitBtn : public TControl {
 public:
  explicit TBitBtn(TComponent* owner);
  ~TBitBtn() override;

  const UnicodeString& GetCaption() const { return caption; }
  void SetCaption(std::u16string_view newcaption);

 protected:
  /// The button reports its own clicks; a mouse release is not one by itself.
  bool HandleNativeEvent(TNativeEvent* event) override;

 private:
  void Clean();

  UnicodeString caption;
};
