// TProgressBar on a QProgressBar.
#include "vclprogressbar.h"

#include <QProgressBar>
#include <algorithm>

#include "vclqt.h"

static QProgressBar* NewProgressBarWidget() {
  vclqt::EnsureApplication();
  auto* bar = new QProgressBar();
  // The platform's gauge carries no text.
  bar->setTextVisible(false);
  return bar;
}

TProgressBar::TProgressBar(TComponent* owner) : TControl(owner, vclqt::Native(NewProgressBarWidget())) {
  Clean();
  Apply();
}

TProgressBar::~TProgressBar() { Clean(); }

void TProgressBar::SetRange(int newmin, int newmax) {
  minimum = newmin;
  maximum = std::max(newmin, newmax);
  SetPosition(position);
}

void TProgressBar::SetPosition(int newposition) {
  position = std::clamp(newposition, minimum, maximum);
  Apply();
}

void TProgressBar::SetOrientation(TProgressBarOrientation neworientation) {
  orientation = neworientation;
  Apply();
}

void TProgressBar::Apply() {
  auto* bar = static_cast<QProgressBar*>(vclqt::Widget(GetNative()));
  if (!bar) return;
  bar->setOrientation(orientation == pbVertical ? Qt::Vertical : Qt::Horizontal);
  bar->setRange(minimum, maximum);
  bar->setValue(position);
}

void TProgressBar::Clean() {
  minimum = 0;
  maximum = 100;
  position = 0;
  orientation = pbHorizontal;
}
