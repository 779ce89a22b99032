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

TBitBtn::TBitBtn(TComponent* owner) : TControl(owner, NewButtonWidget()) {
  Clean();
  if (auto* button = static_cast<QPushButton*>(GetWidget()))
    QObject::connect(button, &QPushButton::clicked, [this]() { Click(); });
}

TBitBtn::~TBitBtn() {
  OnClick = nullptr;
  // Only this control listens to the signal.
  if (QWidget* widget = GetWidget())
    QObject::disconnect(static_cast<QPushButton*>(widget), &QPushButton::clicked, nullptr, nullptr);
  Clean();
}

void TBitBtn::SetCaption(std::u16string_view newcaption) {
  caption.assign(newcaption);
  if (auto* button = static_cast<QPushButton*>(GetWidget())) button->setText(vclqt::ToQString(caption));
}

bool TBitBtn::HandleEvent(QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) return false;
  return TControl::HandleEvent(event);
}

void TBitBtn::Clean() { caption.clear(); }
