/*
 * Implements the platform Timer on a QTimer. The constructor starts the timer at once, and each
 * timeout runs a copy of the callback. invalidate stops the timer and drops the callback.
 */
#include "module_parts.h"

#include <QTimer>
#include <cmath>


namespace platform::gui {
namespace {

class QtTimer final : public Timer {
 public:
  QtTimer(double intervalSeconds, bool repeats, std::function<void()> fire) : fire_(std::move(fire)) {
    timer_.setSingleShot(!repeats);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // fired_ holds a one-shot timer to a single run.
      if (!timer_.isSingleShot() || !fired_) {
        fired_ = true;
        // Copy first: the callback may invalidate or destroy this timer.
        auto fire = fire_;
        if (fire) fire();
      }
    });
    // Negative intervals clamp to 0, and the value is rounded to milliseconds: 1.5004 s gives 1500
    // ms.
    timer_.start(static_cast<int>(std::lround(std::fmax(intervalSeconds, 0.0) * 1000.0)));
  }
  void invalidate() override {
    timer_.stop();
    fire_ = nullptr;
  }
  // A one-shot timer reports invalid once it has fired, because QTimer stops it.
  bool isValid() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
  std::function<void()> fire_;
  bool fired_ = false;
};

}  // namespace

std::unique_ptr<Timer> scheduledTimer(double intervalSeconds, bool repeats, std::function<void()> fire) {
  return std::make_unique<QtTimer>(intervalSeconds, repeats, std::move(fire));
}

}  // namespace platform::gui
