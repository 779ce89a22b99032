// TApplication on QApplication: start-up, message loop, idle calls and the program's path.
#include "vclapplication.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <cstdio>

#include "vclqt.h"
#include "norvane_win32.h"

namespace {
int qtargc = 1;
char qtargv0[] = "norvane";
char* qtargv[] = {qtargv0, nullptr};
}  // namespace

void TApplication::Initialize() {
  if (initialized) return;
  initialized = true;
  if (!QCoreApplication::instance()) new QApplication(qtargc, qtargv);
  // The Qt application object takes the user's locale for the C library too; the framework
  // formats and scans numbers with printf and scanf, which must keep the decimal point.
  std::setlocale(LC_NUMERIC, "C");
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) gui->setQuitOnLastWindowClosed(false);
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, QCoreApplication::instance(),
                     [this]() { Idle(); });
}

void TApplication::RunLoop() {
  // exit() of an earlier Terminate is taken by the next exec(); the flag covers that case.
  QCoreApplication::exec();
}

void TApplication::Terminate() {
  terminated = true;
  QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() {
  if (!QCoreApplication::instance()) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

UnicodeString TApplication::GetExeName() const {
  // As the platform gives it: a folder whose name is no UTF-8 keeps its bytes, so that the
  // files placed beside the program are found under it again.
  WCHAR path[4096];
  const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  if (length == 0 || length >= 4096) return UnicodeString();
  return UnicodeString(path, length);
}

void TApplication::ShowException(const Exception& exception) {
  QString text = vclqt::ToQString(exception.Message);
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  if (QGuiApplication::platformName() != QLatin1String("offscreen") && QCoreApplication::instance())
    QMessageBox::critical(nullptr, QString(), text);
}

void TApplication::Idle() {
  if (!OnIdle) return;
  bool done = true;
  OnIdle(this, done);
  // Not done: wake the loop so that it comes back here instead of waiting for an event.
  if (!done) QTimer::singleShot(0, QCoreApplication::instance(), []() {});
}
