// TLabel: a line of text on its parent, shown greyed while disabled.
#pragma once

#include "vclcontrol.h"

/// A caption drawn on the parent. A label takes no focus; OnClick runs on a click.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  ~TLabel() override;

  const UnicodeString& GetCaption() const { return caption; }
  void SetCaption(std::u16string_view newcaption);

 private:
  void Clean();

  UnicodeString caption;
};
