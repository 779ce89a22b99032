// TTimer on a QTimer of the GUI thread.
#include "vcltimer.h"

#include <QTimer>

#include "vclqt.h"

/// The interface's opaque timer is a QTimer here.
class TNativeTimer : public QTimer {};

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  Clean();
  vclqt::EnsureApplication();
  timer = new TNativeTimer();
  // Short periods (the 1 ms drain) need the precise kind; the coarse one may stretch them.
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, [this]() { Tick(); });
  Update();
}

TTimer::~TTimer() {
  OnTimer = nullptr;
  delete timer;
  Clean();
}

void TTimer::NativeStart() {
  if (!timer->isActive() || timer->interval() != static_cast<int>(interval)) timer->start(static_cast<int>(interval));
}

void TTimer::NativeStop() { timer->stop(); }
