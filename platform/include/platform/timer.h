// Timers on the main thread's event loop, the way a program schedules work
// for later without a thread of its own.
//
// Main thread only. Works with and without a display (the event loop of a
// console application runs timers too).
#pragma once

#include <functional>
#include <memory>

namespace platform {

class Timer {
 public:
  // Calls `fire` from the event loop every `intervalSeconds` (once when
  // `repeats` is false) until the timer is invalidated or destroyed. The
  // first call comes one interval after this one; nothing fires while the
  // caller's callback still runs. Creates the application object when there
  // is none. Never null.
  static std::unique_ptr<Timer> scheduledTimer(double intervalSeconds, bool repeats, std::function<void()> fire);

  virtual ~Timer() = default;
  // Stops the timer for good; `fire` is not called again (also when called
  // from inside `fire`).
  virtual void invalidate() = 0;
  virtual bool isValid() const = 0;
};

}  // namespace platform
