/*
 * Exercises the application layer: the shared instance, modal loops, the launch callback from run,
 * and the display decision that displayAvailable makes from the environment. Modal loops are run
 * with runModalForWindow and ended by a button, by hiding the window or by stopModalWithCode. Most
 * modal cases queue their action with a zero or short timer before starting the loop, so the
 * action runs inside that loop. The display case walks through unset, unanswering, silent, real,
 * refusing and serverless setups in turn, inside an EnvironmentScope that restores the variables
 * afterwards.
 */
#include "platform/application.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "gui_test_support.h"
#include "platform/interface_file.h"
#include "widgets_qt.h"
#include "support/Xvfb.h"

namespace {

using platform::Application;

// Assumes the window is a QtWindow, the type runModal requires.
QWidget* widgetOf(platform::Window* w) { return static_cast<platform::qt::QtWindow*>(w)->widget(); }

// Two calls return the same object. With QT_QPA_PLATFORM=offscreen, decideDisplay answers true
// without probing any server.
TEST(Application, OffscreenCountsAsADisplay) {
  EXPECT_TRUE(Application::sharedApplication().hasDisplay());
  EXPECT_EQ(&Application::sharedApplication(), &Application::sharedApplication());
}

// The click is queued with a zero timer, so it fires once the nested loop runs; the action sees
// the loop running and ends it with 7. The modality is ApplicationModal because runModal sets it
// on a window that is not yet visible.
TEST(ModalLoop, EndsWithTheCodeOfAClickedButton) {
  auto& app = Application::sharedApplication();
  auto file = platform::loadInterfaceFile("WidgetGallery");
  bool wasModal = false;
  file->button("pushButton")->setAction([&] {
    wasModal = app.isRunningModal();
    app.stopModalWithCode(7);
  });
  auto* push = widgetOf(file->window())->findChild<QPushButton*>("pushButton");
  QTimer::singleShot(0, [push] { QTest::mouseClick(push, Qt::LeftButton); });
  EXPECT_EQ(app.runModalForWindow(*file->window()), 7);
  EXPECT_TRUE(wasModal);
  EXPECT_FALSE(app.isRunningModal());
  // The window stays on screen after its loop: the caller decides.
  EXPECT_TRUE(file->window()->isVisible());
  EXPECT_EQ(widgetOf(file->window())->windowModality(), Qt::ApplicationModal);
}

// Escape makes the dialog reject and hide; ModalWatcher sees the Hide while the loop runs and
// exits with kModalResponseAbort. close() hides the second window the same way.
TEST(ModalLoop, ClosingTheWindowEndsItAsAborted) {
  auto& app = Application::sharedApplication();
  auto file = platform::loadInterfaceFile("WidgetGallery");
  QWidget* w = widgetOf(file->window());
  QTimer::singleShot(0, [w] { QTest::keyClick(w, Qt::Key_Escape); });  // QDialog rejects on Escape
  EXPECT_EQ(app.runModalForWindow(*file->window()), platform::kModalResponseAbort);

  auto other = platform::loadInterfaceFile("WidgetGallery");
  QWidget* o = widgetOf(other->window());
  QTimer::singleShot(0, [o] { o->close(); });
  EXPECT_EQ(app.runModalForWindow(*other->window()), platform::kModalResponseAbort);
}

// The outer loop's timer starts the inner loop. The inner timer's stop goes to the top of the loop
// stack and ends the inner loop with 2; the stop after it, with only the outer loop left, ends
// that one with 3.
TEST(ModalLoop, LoopsNestAndStopTheInnermost) {
  auto& app = Application::sharedApplication();
  auto outer = platform::loadInterfaceFile("WidgetGallery");
  auto inner = platform::loadInterfaceFile("WidgetGallery");
  std::optional<int> innerResult;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] { app.stopModalWithCode(2); });
    innerResult = app.runModalForWindow(*inner->window());
    app.stopModalWithCode(3);
  });
  EXPECT_EQ(app.runModalForWindow(*outer->window()), 3);
  EXPECT_EQ(innerResult, 2);
}

// With no loop on the stack, stopModalWithCode is ignored rather than saved, so the loop below
// ends only at the 20 ms stop, with 4.
TEST(ModalLoop, StopWithoutALoopDoesNothing) {
  auto& app = Application::sharedApplication();
  app.stopModalWithCode(9);  // must not end the next loop
  auto file = platform::loadInterfaceFile("WidgetGallery");
  QTimer::singleShot(20, [&] { app.stopModalWithCode(4); });
  EXPECT_EQ(app.runModalForWindow(*file->window()), 4);
}

// Records that the launch callback ran once and at what event-loop depth; terminate(5) then ends
// run with 5.
struct Recorder : platform::ApplicationDelegate {
  int calls = 0;
  int loopLevel = -1;
  void applicationDidFinishLaunching() override {
    ++calls;
    loopLevel = QThread::currentThread()->loopLevel();
    Application::sharedApplication().terminate(5);
  }
};

TEST(Application, RunSendsTheLaunchEventFromTheLoop) {
  auto& app = Application::sharedApplication();
  Recorder r;
  app.setDelegate(&r);
  EXPECT_EQ(app.run(), 5);
  app.setDelegate(nullptr);
  EXPECT_EQ(r.calls, 1);
  // A level of at least 1 shows the callback came from inside the running loop, not before it.
  EXPECT_GE(r.loopLevel, 1);
}

// The display decision is made from the environment; each case sets it up
// and restores it.
class EnvironmentScope {
 public:
  // Saves each variable and unsets it, so every case starts with none of them set. The destructor
  // restores those that had a value and unsets the rest.
  EnvironmentScope() {
    for (const char* v : kVars) {
      const char* value = std::getenv(v);
      saved_.emplace_back(v, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(v);
    }
  }
  ~EnvironmentScope() {
    for (auto& [name, value] : saved_) value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  static constexpr const char* kVars[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                          "XAUTHORITY"};

 private:
  // The names point into kVars, string literals that outlive the scope.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// A listening socket in the abstract namespace where an X server with
// display number `number` would listen.
struct FakeXServer {
  int fd = -1;
  int number = 0;
  // Picks a random display number in 40000..59999, with up to 20 tries, to land on one not in use;
  // fd stays -1 when every bind fails.
  FakeXServer() {
    std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
      number = 40000 + static_cast<int>(rng() % 20000);
      std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      // Leaving sun_path[0] zero puts the name in the abstract namespace. The length counts no
      // terminating zero, which matches the abstract form unixSocketAnswers uses.
      std::memcpy(addr.sun_path + 1, path.data(), path.size());
      int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
      auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
      // listen alone lets connects complete into the backlog. Nothing ever accepts or writes, so
      // the X handshake gets no answer.
      if (::bind(s, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(s, 4) == 0) {
        fd = s;
      } else {
        ::close(s);
      }
    }
  }
  ~FakeXServer() {
    if (fd >= 0) ::close(fd);
  }
};

extern "C" char** environ;

TEST(DisplayAvailable, DecidedFromTheEnvironment) {
  EnvironmentScope scope;
  EXPECT_FALSE(platform::displayAvailable()) << "nothing set";

  // Both the abstract socket and the file socket for 59999 refuse. "garbage" then fails earlier,
  // because it has no colon.
  setenv("DISPLAY", ":59999", 1);  // nobody listens there
  EXPECT_FALSE(platform::displayAvailable()) << "a display that does not answer";
  setenv("DISPLAY", "garbage", 1);
  EXPECT_FALSE(platform::displayAvailable());

  // A socket that accepts but never speaks X (or a server that hangs): no
  // display, within the bound, where the toolkit would block or abort.
  FakeXServer server;
  ASSERT_GE(server.fd, 0);
  setenv("DISPLAY", (":" + std::to_string(server.number) + ".0").c_str(), 1);
  // The socket connects, so the verdict comes from x11AcceptsUs, which gives up after five
  // seconds.
  EXPECT_FALSE(platform::displayAvailable()) << "a socket that accepts but never answers the handshake";

  // A real X server counts, in every spelling of its local address, and
  // only for a client it accepts.
  vantortest::XvfbServer x;
  if (x.number() < 0) GTEST_SKIP() << "Xvfb could not be started";
  setenv("DISPLAY", (":" + std::to_string(x.number()) + ".0").c_str(), 1);
  EXPECT_TRUE(platform::displayAvailable()) << "a local X server";
  // An empty host and "unix" both map to /tmp/.X11-unix/X<number>.
  setenv("DISPLAY", ("unix:" + std::to_string(x.number())).c_str(), 1);
  EXPECT_TRUE(platform::displayAvailable());
  {
    // The file goes under TMPDIR when it is set, with the process id in its name so that
    // concurrent runs do not share it.
    const std::string cookies = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                "/vantor-cookies-" + std::to_string(::getpid());
    // Writes a cookie file for a second Xvfb started with -auth. With XAUTHORITY pointing nowhere
    // we hold no cookie, so the socket answers but the handshake is refused.
    ASSERT_EQ(std::system(("xauth -q -f '" + cookies + "' add :0 MIT-MAGIC-COOKIE-1 " +
                           "0123456789abcdef0123456789abcdef 2>/dev/null")
                              .c_str()),
              0);
    vantortest::XvfbServer refusing({"-auth", cookies});
    ASSERT_GE(refusing.number(), 0);
    setenv("XAUTHORITY", "/nonexistent", 1);
    setenv("DISPLAY", (":" + std::to_string(refusing.number())).c_str(), 1);
    EXPECT_FALSE(platform::displayAvailable()) << "a server that refuses us (no cookie)";
    ::unlink(cookies.c_str());
  }
  setenv("DISPLAY", (":" + std::to_string(x.number())).c_str(), 1);

  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("DISPLAY");
  EXPECT_TRUE(platform::displayAvailable()) << "a platform that needs no server";
  // Only the name before ":" or ";" is compared, so minimal with options still counts as
  // serverless.
  setenv("QT_QPA_PLATFORM", "minimal:enable_fonts", 1);
  EXPECT_TRUE(platform::displayAvailable());
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // With QT_QPA_PLATFORM=xcb the result rests on x11Answers alone, which fails on an empty
  // DISPLAY.
  EXPECT_FALSE(platform::displayAvailable()) << "xcb without DISPLAY";
  setenv("DISPLAY", (":" + std::to_string(x.number())).c_str(), 1);
  EXPECT_TRUE(platform::displayAvailable()) << "xcb with an answering DISPLAY";
  setenv("QT_QPA_PLATFORM", "nosuchplatform", 1);
  // A name in none of decideDisplay's lists counts as no display.
  EXPECT_FALSE(platform::displayAvailable()) << "an unknown platform would abort";

  unsetenv("QT_QPA_PLATFORM");
  unsetenv("DISPLAY");
  // A relative name is joined to XDG_RUNTIME_DIR, giving /nonexistent/wayland-59999. The answer is
  // false whether the plugin or the socket is missing.
  setenv("WAYLAND_DISPLAY", "wayland-59999", 1);
  setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
  EXPECT_FALSE(platform::displayAvailable()) << "a Wayland socket that does not exist";
}

}  // namespace
