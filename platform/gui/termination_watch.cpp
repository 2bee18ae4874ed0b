// The event-loop half of the termination service: a socket notifier on the
// signal pipe hands each caught signal to the program's handler.
#include <signal.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QString>
#include <QtGui/qguiapplication_platform.h>

#include "platform/application.h"
#include "platform/no_destructor.h"
#include "platform/termination_signals.h"
#include "widgets_qt.h"

namespace platform {
namespace {

struct Watch {
  QSocketNotifier* notifier = nullptr;  // owned by the application object
  TerminationHandler handler;
};

// Never destroyed: a handler that exits the process runs inside the
// notifier's callback, and exit handlers must not tear the watch down under
// it.
Watch& watch() {
  static platform::NoDestructor<Watch> w;
  return w.get();
}

void deliver() {
  for (CaughtSignal s = takeCaughtTerminationSignal(); s.number != 0; s = takeCaughtTerminationSignal()) {
    // A copy: the handler may replace or clear itself.
    const TerminationHandler handler = watch().handler;
    if (handler) handler(s.number);
  }
}

// ---- The display going away
//
// When the X connection breaks (the server ends with the login session, an
// ssh link drops) the toolkit's X plugin writes a warning and calls
// exit(1): no end record, files left, and a code that reads as the
// installer's own. The warning is the one moment the program still has
// control, on the main thread, so a message handler takes it: when the
// connection really is broken, the program's termination handler is called
// (as for a hang-up), which ends the process with the program's own code.

QtMessageHandler previousMessageHandler = nullptr;

bool displayConnectionBroken() {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (gui == nullptr) return false;
  auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return false;
  return xcb_connection_has_error(x11->connection()) != 0;
}

void onToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (previousMessageHandler != nullptr) previousMessageHandler(type, context, message);
  // Only the X plugin's last words, and only when they are true.
  if (type != QtWarningMsg || !message.startsWith(QLatin1String("The X11 connection broke"))) return;
  const TerminationHandler handler = watch().handler;
  if (handler && displayConnectionBroken()) handler(SIGHUP);
}

void watchDisplayConnection() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  previousMessageHandler = qInstallMessageHandler(onToolkitMessage);
}

}  // namespace

bool setTerminationHandler(TerminationHandler handler) {
  Application::sharedApplication();
  watchDisplayConnection();
  const int fd = catchTerminationSignals();
  if (fd < 0) return false;
  Watch& w = watch();
  w.handler = std::move(handler);
  if (w.notifier == nullptr) {
    w.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(w.notifier, &QSocketNotifier::activated, w.notifier, [] { deliver(); });
  }
  w.notifier->setEnabled(true);
  return true;
}

void deliverPendingTerminationSignals() {
  if (watch().handler) deliver();
}

void clearTerminationHandler() {
  Watch& w = watch();
  if (w.notifier != nullptr) w.notifier->setEnabled(false);
  w.handler = nullptr;
  releaseTerminationSignals();
}

}  // namespace platform
