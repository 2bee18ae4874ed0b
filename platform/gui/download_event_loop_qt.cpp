// The download service's event-loop services over Qt: a QSocketNotifier per
// watched socket and direction, a single-shot QTimer, queued calls.
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <map>

#include "download_event_loop.h"

namespace platform::detail {
namespace {

class QtDownloadEventLoop : public DownloadEventLoop {
 public:
  QtDownloadEventLoop(SocketHandler onSocket, TimerHandler onTimer)
      : onSocket_(std::move(onSocket)), onTimer_(std::move(onTimer)) {
    // Parented to the application, so that whichever of the two ends first
    // takes the Qt objects with it.
    root_ = new QObject(QCoreApplication::instance());
    timer_ = new QTimer(root_);
    timer_->setSingleShot(true);
    QObject::connect(timer_, &QTimer::timeout, root_, [this] { onTimer_(); });
  }

  ~QtDownloadEventLoop() override { delete root_.data(); }

  void watchSocket(int fd, int events) override {
    if (!root_) return;
    Watch& w = watches_[fd];
    update(w.read, fd, QSocketNotifier::Read, (events & Read) != 0, Read);
    update(w.write, fd, QSocketNotifier::Write, (events & Write) != 0, Write);
    if (events == 0) watches_.erase(fd);
  }

  void startTimer(long milliseconds) override {
    if (!root_) return;
    if (milliseconds < 0) {
      timer_->stop();
      return;
    }
    timer_->start(static_cast<int>(std::min<long>(milliseconds, 24L * 3600 * 1000)));
  }

  void post(std::function<void()> task) override {
    if (!root_) return;
    QTimer::singleShot(0, root_.data(), std::move(task));
  }

 private:
  struct Watch {
    QPointer<QSocketNotifier> read;
    QPointer<QSocketNotifier> write;
  };

  void update(QPointer<QSocketNotifier>& slot, int fd, QSocketNotifier::Type type, bool wanted,
              int event) {
    if (wanted) {
      if (!slot) {
        slot = new QSocketNotifier(fd, type, root_);
        QObject::connect(slot.data(), &QSocketNotifier::activated, root_,
                         [this, fd, event] { onSocket_(fd, event); });
      }
      slot->setEnabled(true);
    } else if (slot) {
      // The handler may be running from this very notifier: it is switched
      // off now and deleted once the loop has left it.
      slot->setEnabled(false);
      slot->disconnect();
      slot->deleteLater();
      slot = nullptr;
    }
  }

  SocketHandler onSocket_;
  TimerHandler onTimer_;
  QPointer<QObject> root_;
  QTimer* timer_ = nullptr;
  std::map<int, Watch> watches_;
};

}  // namespace

std::unique_ptr<DownloadEventLoop> makeApplicationDownloadEventLoop(
    DownloadEventLoop::SocketHandler onSocket, DownloadEventLoop::TimerHandler onTimer) {
  if (!QCoreApplication::instance()) return nullptr;
  return std::make_unique<QtDownloadEventLoop>(std::move(onSocket), std::move(onTimer));
}

}  // namespace platform::detail
