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

void TTimer::SetEnabled(bool value) {
  enabled = value;
  Update();
}

void TTimer::SetInterval(unsigned int value) {
  if (value == interval) return;
  interval = value;
  // As on the platform, a new interval restarts the period.
  if (timer) timer->stop();
  Update();
}

void TTimer::Update() {
  if (!timer) return;
  bool run = enabled && interval > 0;
  if (!run) {
    timer->stop();
    return;
  }
  if (!timer->isActive() || timer->interval() != static_cast<int>(interval)) timer->start(static_cast<int>(interval));
}

void TTimer::Tick() {
  if (!enabled || !OnTimer) return;
  // The handler may delete the timer (with its owner): it runs on a copy of itself.
  TNotifyEvent handler = OnTimer;
  handler(this);
}

void TTimer::Clean() {
  timer = nullptr;
  enabled = true;
  interval = 1000;
}
