// TComboBox on a QComboBox: its items and selection without signals, the user's choice by activated().
#include "vclcombobox.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "vclqt.h"

static QComboBox* NewComboBoxWidget() {
  vclqt::EnsureApplication();
  auto* box = new QComboBox();
  box->setEditable(false);
  return box;
}

// ---------------------------------------------------------------------------------------------
// TComboBox

TComboBox::TComboBox(TComponent* owner) : TControl(owner, vclqt::Native(NewComboBoxWidget())), items(this) {
  Clean();
  // activated() is the user's choice only, and comes also for the item already selected;
  // changes made by the code come as currentIndexChanged(), which nobody listens to.
  if (auto* box = static_cast<QComboBox*>(vclqt::Widget(GetNative())))
    QObject::connect(box, &QComboBox::activated, [this](int index) { UserPicked(index); });
}

TComboBox::~TComboBox() {
  OnChange = nullptr;
  // Only this control listens to the signal.
  if (QWidget* widget = vclqt::Widget(GetNative()))
    QObject::disconnect(static_cast<QComboBox*>(widget), &QComboBox::activated, nullptr, nullptr);
  Clean();
}

void TComboBox::WidgetAdd(std::u16string_view text) {
  auto* box = static_cast<QComboBox*>(vclqt::Widget(GetNative()));
  QSignalBlocker blocker(box);
  box->addItem(vclqt::ToQString(text));
}

void TComboBox::WidgetClear() {
  auto* box = static_cast<QComboBox*>(vclqt::Widget(GetNative()));
  QSignalBlocker blocker(box);
  box->clear();
}

void TComboBox::ShowItemIndex() {
  auto* box = static_cast<QComboBox*>(vclqt::Widget(GetNative()));
  if (!box || box->currentIndex() == itemindex) return;
  QSignalBlocker blocker(box);
  box->setCurrentIndex(itemindex);
}

bool TComboBox::HandleNativeEvent(TNativeEvent* event) { return TControl::HandleNativeEvent(event); }
