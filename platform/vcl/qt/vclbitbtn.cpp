// TBitBtn on a QPushButton.
#include "vclbitbtn.h"

#include <QEvent>
#include <QPushButton>

#include "vclqt.h"

static QPushButton* NewButtonWidget() {
  vclqt::EnsureApplication();
  auto* button = new QPushButton();
  // As on the platform, a click does not move the keyboard focus away from the pages.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

TBitBtn::TBitBtn(TComponent* owner) : TControl(owner, vclqt::Native(NewButtonWidget())) {
  Clean();
  if (auto* button = static_cast<QPushButton*>(vclqt::Widget(GetNative())))
    QObject::connect(button, &QPushButton::clicked, [this]() { Click(); });
}

TBitBtn::~TBitBtn() {
  OnClick = nullptr;
  // Only this control listens to the signal.
  if (QWidget* widget = vclqt::Widget(GetNative()))
    QObject::disconnect(static_cast<QPushButton*>(widget), &QPushButton::clicked, nullptr, nullptr);
  Clean();
}

void TBitBtn::SetCaption(std::u16string_view newcaption) {
  caption.assign(newcaption);
  if (auto* button = static_cast<QPushButton*>(vclqt::Widget(GetNative()))) button->setText(vclqt::ToQString(caption));
}

bool TBitBtn::HandleNativeEvent(TNativeEvent* native) {
  QEvent* event = vclqt::Event(native);
  if (event->type() == QEvent::MouseButtonRelease) return false;
  return TControl::HandleNativeEvent(native);
}

void TBitBtn::Clean() { caption.clear(); }
