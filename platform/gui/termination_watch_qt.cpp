// The event-loop half of the termination service: a socket notifier on the
// signal pipe hands each caught signal to the program's handler, and a
// display connection that breaks is reported as a hang-up.
#include <signal.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QString>
#include <QtGui/qguiapplication_platform.h>

#include "module_parts.h"
#include "platform/termination_signals.h"

namespace platform::gui {
namespace {

// Owned by the application object.
QSocketNotifier* notifier = nullptr;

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
  if (displayConnectionBroken()) requestTermination(SIGHUP);
}

}  // namespace

void watchTerminationPipe(int fd) {
  static bool messagesWatched = false;
  if (!messagesWatched) {
    messagesWatched = true;
    previousMessageHandler = qInstallMessageHandler(onToolkitMessage);
  }
  if (fd < 0) {
    if (notifier != nullptr) notifier->setEnabled(false);
    return;
  }
  // The core keeps one pipe for the life of the process: one notifier.
  if (notifier == nullptr) {
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { deliverPendingTerminationSignals(); });
  }
  notifier->setEnabled(true);
}

}  // namespace platform::gui
