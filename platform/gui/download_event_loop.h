// The few event-loop services the URL download service needs, so that the
// service itself stays free of any toolkit: watching sockets, one timer and
// running a function later. The Qt adapter (download_event_loop_qt.cpp)
// drives them from the application's event loop.
#pragma once

#include <functional>
#include <memory>

namespace platform::detail {

class DownloadEventLoop {
 public:
  enum : int { Read = 1, Write = 2 };
  using SocketHandler = std::function<void(int fd, int events)>;
  using TimerHandler = std::function<void()>;

  virtual ~DownloadEventLoop() = default;

  // Calls `handler` with the socket and Read and/or Write whenever `fd` is
  // ready for one of `events`; 0 stops watching it. A later call for the same
  // descriptor replaces the earlier one. Safe from inside the handler.
  virtual void watchSocket(int fd, int events) = 0;
  // Fires the timer handler once after `milliseconds` (0: as soon as the
  // loop is idle), replacing a pending one; a negative value stops it.
  virtual void startTimer(long milliseconds) = 0;
  // Runs `task` from the loop, after the current call has returned. Dropped
  // when the loop goes away first.
  virtual void post(std::function<void()> task) = 0;
};

// The adapter over the running application's event loop, or null when there
// is no application object. `onSocket` and `onTimer` are called from the loop.
std::unique_ptr<DownloadEventLoop> makeApplicationDownloadEventLoop(
    DownloadEventLoop::SocketHandler onSocket, DownloadEventLoop::TimerHandler onTimer);

}  // namespace platform::detail
