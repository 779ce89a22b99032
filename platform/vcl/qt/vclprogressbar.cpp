// TProgressBar on a QProgressBar.
#include "vclprogressbar.h"

#include <QProgressBar>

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
  // Sends the starting orientation, range and position to the widget.
  Apply();
}

TProgressBar::~TProgressBar() { Clean(); }

void TProgressBar::SetOrientation(TProgressBarOrientation neworientation) {
  orientation = neworientation;
  Apply();
}

// Sends all three settings each time, so any single change can call it. The range goes first, as
// Qt ignores a value outside the current range.
void TProgressBar::Apply() {
  auto* bar = static_cast<QProgressBar*>(vclqt::Widget(GetNative()));
  if (!bar) return;
  bar->setOrientation(orientation == pbVertical ? Qt::Vertical : Qt::Horizontal);
  bar->setRange(minimum, maximum);
  bar->setValue(position);
}
