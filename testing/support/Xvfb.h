// An X server of a test's own (Xvfb) and a real window manager on it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/Child.h"

extern char** environ;

namespace vantortest {

// An Xvfb server of this test's own on a free display number (1280x800,
// 24 bits), ready for clients when the constructor returns; display() is
// empty when it could not be started. Terminated when the object goes.
class XvfbServer {
 public:
  // `extraArgs` go after the standard ones (for example "-auth", a file).
  explicit XvfbServer(const std::vector<std::string>& extraArgs = {}) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    // Its chatter would only mix into the test's own output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x800x24"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && ::poll(&p, 1, 15000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty() && socketAccepts("/tmp/.X11-unix/X" + number)) {
      display_ = ":" + number;
      number_ = std::stoi(number);
    }
  }
  ~XvfbServer() { stop(SIGTERM); }
  // ":N", or empty when the server could not be started.
  const std::string& display() const { return display_; }
  // N, or -1 when the server could not be started.
  int number() const { return number_; }
  // Ends the server now: its clients' connections break as when a session
  // ends. SIGTERM, not SIGKILL: a killed server leaves its lock file and
  // socket behind, and two servers of other tests starting at that moment
  // can both take the stale display number, one unlinking the other's socket
  // (whose clients then reach, and lose, the wrong server).
  void kill() { stop(SIGTERM); }

 private:
  void stop(int signalNumber) {
    if (pid_ > 0) {
      ::kill(pid_, signalNumber);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  // Xvfb reports its display while its socket in the file system may not yet
  // take connections, and that socket is the only one a sandbox with its own
  // network reaches (the abstract one belongs to this network namespace).
  static bool socketAccepts(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      if (fd >= 0) ::close(fd);
      if (ok) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  pid_t pid_ = -1;
  std::string display_;
  int number_ = -1;
};

// A real window manager (openbox) on `display`, so that windows get their
// frames and a close request comes as a user's click sends it
// (WM_DELETE_WINDOW, e.g. from "wmctrl -c"). ready() is false when it could
// not be started or did not take the display within a few seconds.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display)
      : display_(display),
        wm_({"/usr/bin/openbox", "--sm-disable"}, environmentWith({{"DISPLAY", display}}, {})) {
    if (!wm_.started()) return;
    for (int i = 0; i < 100 && !ready_; ++i) {
      ready_ = runChild({"/usr/bin/wmctrl", "-m"}, environmentWith({{"DISPLAY", display}}, {})).status == 0;
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  bool ready() const { return ready_; }

 private:
  std::string display_;
  BackgroundChild wm_;
  bool ready_ = false;
};

// Runs a shell command line on `display` and returns its standard output
// without the final line feed.
inline std::string onDisplay(const std::string& display, const std::string& command) {
  auto r = runChild({"/bin/sh", "-c", command}, environmentWith({{"DISPLAY", display}}, {}));
  while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r.out;
}

}  // namespace vantortest
