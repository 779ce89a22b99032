// TEdit on a QLineEdit.
#include "vcledit.h"

#include <QLineEdit>

#include "vclqt.h"

static QLineEdit* NewEditWidget() {
  vclqt::EnsureApplication();
  return new QLineEdit();
}

TEdit::TEdit(TComponent* owner) : TControl(owner, vclqt::Native(NewEditWidget())) {
  Clean();
  if (auto* edit = static_cast<QLineEdit*>(vclqt::Widget(GetNative())))
    QObject::connect(edit, &QLineEdit::textChanged,
                     [this](const QString& value) { TextChanged(vclqt::FromQString(value)); });
}

TEdit::~TEdit() {
  OnChange = nullptr;
  // Only this control listens to the signal.
  if (QWidget* widget = vclqt::Widget(GetNative())) QObject::disconnect(static_cast<QLineEdit*>(widget), &QLineEdit::textChanged, nullptr, nullptr);
  Clean();
}

void TEdit::SetText(std::u16string_view newtext) {
  auto* edit = static_cast<QLineEdit*>(vclqt::Widget(GetNative()));
  if (edit) {
    // The widget reports the change back through TextChanged (and may cut it to MaxLength).
    edit->setText(vclqt::ToQString(newtext));
  } else {
    TextChanged(UnicodeString(newtext));
  }
}

void TEdit::SetMaxLength(int value) {
  maxlength = value < 0 ? 0 : value;
  // QLineEdit's own default stands for "no limit".
  if (auto* edit = static_cast<QLineEdit*>(vclqt::Widget(GetNative()))) edit->setMaxLength(maxlength > 0 ? maxlength : 32767);
}

bool TEdit::HandleNativeEvent(TNativeEvent* event) { return TControl::HandleNativeEvent(event); }
