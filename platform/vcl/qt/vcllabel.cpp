// TLabel on a QLabel.
#include "vcllabel.h"

#include <QLabel>

#include "vclqt.h"

static QLabel* NewLabelWidget() {
  vclqt::EnsureApplication();
  auto* label = new QLabel();
  // The caption is plain text, whatever it looks like.
  label->setTextFormat(Qt::PlainText);
  return label;
}

TLabel::TLabel(TComponent* owner) : TControl(owner, vclqt::Native(NewLabelWidget())) { Clean(); }

TLabel::~TLabel() { Clean(); }

void TLabel::SetCaption(std::u16string_view newcaption) {
  caption.assign(newcaption);
  if (auto* label = static_cast<QLabel*>(vclqt::Widget(GetNative()))) label->setText(vclqt::ToQString(caption));
}

void TLabel::Clean() { caption.clear(); }
