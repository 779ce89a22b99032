// TThread: queued calls onto the GUI thread through Qt's event loop.
#include "vclthread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>
#include <thread>

#include "vclcontrol.h"
#include "vclqt.h"

namespace {
// Static initialisation runs on the thread that starts the process: the GUI thread.
const std::thread::id mainthreadid = std::this_thread::get_id();
}  // namespace

bool TThread::IsMainThread() { return std::this_thread::get_id() == mainthreadid; }

bool TThread::Queue(TControl* context, TThreadProcedure procedure) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application || !procedure) return false;
  // A control's widget dies with the control, and Qt drops the posted calls of a deleted object.
  QObject* target = application;
  // Widgets are made on the GUI thread only: elsewhere a widget still to be made stays so.
  QWidget* widget = nullptr;
  if (context) widget = IsMainThread() ? vclqt::Widget(context->GetNative()) : vclqt::Widget(context->ExistingNative());
  if (widget) target = widget;
  return QMetaObject::invokeMethod(target, std::move(procedure), Qt::QueuedConnection);
}
