#include "module_parts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>


namespace platform::gui {

bool runLoopUntil(const std::function<bool()>& done, double timeoutSeconds) {
  if (done()) return true;
  // A real event loop (not processEvents in a loop): events are handled the
  // moment they arrive, as in the application's own loop, so what runs here
  // behaves and performs as it does in the program. The condition is looked
  // at every few milliseconds.
  QEventLoop loop;
  QElapsedTimer clock;
  clock.start();
  const qint64 limit = static_cast<qint64>(timeoutSeconds * 1000.0);
  QTimer check;
  check.setInterval(5);
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done() || clock.elapsed() >= limit) loop.quit();
  });
  check.start();
  loop.exec();
  return done();
}

}  // namespace platform::gui
