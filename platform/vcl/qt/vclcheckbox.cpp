// TCheckBox on a QCheckBox.
#include "vclcheckbox.h"

#include <QCheckBox>
#include <QEvent>

#include "vclqt.h"

// Makes sure a Qt application object exists before the widget is made, since Qt creates no widget
// without one; the new widget is handed to TControl, which hooks it.
static QCheckBox* NewCheckBoxWidget() {
  vclqt::EnsureApplication();
  return new QCheckBox();
}

TCheckBox::TCheckBox(TComponent* owner) : TControl(owner, vclqt::Native(NewCheckBoxWidget())) {
  Clean();
  // toggled comes both from the user's clicks and from setChecked, so StateChanged sees every
  // change of the box, whatever made it.
  if (auto* box = static_cast<QCheckBox*>(vclqt::Widget(GetNative())))
    QObject::connect(box, &QCheckBox::toggled, [this](bool on) { StateChanged(on); });
}

TCheckBox::~TCheckBox() {
  // Cleared before the signal is cut, so a toggle that still arrives while the control goes runs
  // no handler.
  OnClick = nullptr;
  // Only this control listens to the signal.
  if (QWidget* widget = vclqt::Widget(GetNative())) QObject::disconnect(static_cast<QCheckBox*>(widget), &QCheckBox::toggled, nullptr, nullptr);
  Clean();
}

void TCheckBox::SetCaption(std::u16string_view newcaption) {
  caption.assign(newcaption);
  if (auto* box = static_cast<QCheckBox*>(vclqt::Widget(GetNative()))) box->setText(vclqt::ToQString(caption));
}

void TCheckBox::SetChecked(bool value) {
  auto* box = static_cast<QCheckBox*>(vclqt::Widget(GetNative()));
  if (box) {
    // The widget reports the change back through StateChanged, which runs OnClick.
    box->setChecked(value);
  } else {
    // Without a widget, nothing would report the change back, so StateChanged is called here
    // directly and the control behaves as if the widget had toggled.
    StateChanged(value);
  }
}

bool TCheckBox::HandleNativeEvent(TNativeEvent* native) {
  QEvent* event = vclqt::Event(native);
  // A release is kept from TControl, which would call Click for it; the click reaches the control
  // once, through toggled and StateChanged, and not a second time from the mouse.
  if (event->type() == QEvent::MouseButtonRelease) return false;
  return TControl::HandleNativeEvent(native);
}
