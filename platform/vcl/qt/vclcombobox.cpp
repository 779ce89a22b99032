// TComboBox on a QComboBox.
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
// TComboBoxStrings

int TComboBoxStrings::Add(std::u16string_view text) {
  combobox->texts.emplace_back(text);
  if (auto* box = static_cast<QComboBox*>(vclqt::Widget(combobox->GetNative()))) {
    QSignalBlocker blocker(box);
    box->addItem(vclqt::ToQString(text));
  }
  // The widget selects the first item added; the class library's list keeps no selection.
  combobox->ShowItemIndex();
  return GetCount() - 1;
}

int TComboBoxStrings::GetCount() const { return static_cast<int>(combobox->texts.size()); }

UnicodeString TComboBoxStrings::GetString(int index) const {
  if (index < 0 || index >= GetCount()) return UnicodeString();
  return combobox->texts[static_cast<size_t>(index)];
}

void TComboBoxStrings::Clear() {
  combobox->texts.clear();
  combobox->itemindex = -1;
  if (auto* box = static_cast<QComboBox*>(vclqt::Widget(combobox->GetNative()))) {
    QSignalBlocker blocker(box);
    box->clear();
  }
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

void TComboBox::SetItemIndex(int index) {
  itemindex = (index >= 0 && index < items.GetCount()) ? index : -1;
  ShowItemIndex();
}

void TComboBox::Pick(int index) {
  if (index < 0 || index >= items.GetCount()) return;
  UserPicked(index);
}

void TComboBox::UserPicked(int index) {
  itemindex = (index >= 0 && index < items.GetCount()) ? index : -1;
  ShowItemIndex();
  if (OnChange) {
    // The handler may delete the control: it runs on a copy of itself.
    TNotifyEvent handler = OnChange;
    handler(this);
  }
}

void TComboBox::ShowItemIndex() {
  auto* box = static_cast<QComboBox*>(vclqt::Widget(GetNative()));
  if (!box || box->currentIndex() == itemindex) return;
  QSignalBlocker blocker(box);
  box->setCurrentIndex(itemindex);
}

void TComboBox::Clean() {
  texts.clear();
  itemindex = -1;
}

bool TComboBox::HandleNativeEvent(TNativeEvent* event) { return TControl::HandleNativeEvent(event); }
