// The launcher's alert on a real X server (Xvfb, started here): the launcher,
// installed as Sample.app in the emulated Mac and finding no runtime, shows
// one window titled "Brenmoor Vantor"; its content is compared pixel for
// pixel with the alert rendered from the expected texts of the chosen record
// (title, informative text, one button) by the same alert part; the button is
// pressed with the keyboard and the launcher exits with 4.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "EmulatedMac.h"
#include "FixtureTree.h"
#include "launcher_test_support.h"
#include "support/Xvfb.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using launchertest::utf8;

// Standard output of a shell command run against the X server.
std::string onDisplay(const std::string& display, const std::string& command) {
  const std::string full = "DISPLAY=" + display + " " + command + " 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(full.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

class LauncherAlertGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<vantortest::XvfbServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (auto reason = harness::EmulatedMac::unavailableReason()) GTEST_SKIP() << "emulated Mac not available: " << *reason;
    if (server_->display().empty()) GTEST_SKIP() << "Xvfb could not be started";
    display_ = server_->display();
    mac_ = std::make_unique<harness::EmulatedMac>();
    launchertest::installSampleApp(mac_->applications());
    // The pointer away from where the alert appears, so no hover differs.
    onDisplay(display_, "xdotool mousemove 0 0");
  }

  // The id of the only window named `title`, once it is shown; empty after
  // the time is up.
  std::string waitForWindow(const std::string& title) {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      std::string ids = onDisplay(display_, "xdotool search --onlyvisible --name '^" + title + "$'");
      if (!ids.empty()) return ids.substr(0, ids.find('\n'));
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  // The window's content as a PPM image (no metadata, so equal pixels give
  // equal bytes), once two shots in a row agree: painting has finished.
  std::string settledScreenshot(const std::string& window) {
    std::string last = onDisplay(display_, "import -window " + window + " -depth 8 ppm:-");
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(200ms);
      std::string shot = onDisplay(display_, "import -window " + window + " -depth 8 ppm:-");
      if (!shot.empty() && shot == last) return shot;
      last = shot;
    }
    return {};
  }

  // Presses the default button with the keyboard, as a user would.
  void pressReturn(const std::string& window) {
    onDisplay(display_, "xdotool windowfocus --sync " + window + " key Return");
  }

  struct Shown {
    std::string title;
    std::string image;
    harness::RunResult result;
  };

  // Starts `argv` in the emulated Mac on the display, captures its alert,
  // closes it with Return and waits for the program to end.
  Shown showAndClose(const std::vector<std::string>& argv, harness::RunOptions options) {
    options.display = display_;
    auto process = mac_->startBackground(argv, options);
    Shown shown;
    const std::string window = waitForWindow("Brenmoor Vantor");
    if (window.empty()) {
      shown.result = process->stop();
      ADD_FAILURE() << "no alert window appeared: " << shown.result.describe();
      return shown;
    }
    shown.title = onDisplay(display_, "xdotool getwindowname " + window);
    shown.image = settledScreenshot(window);
    pressReturn(window);
    shown.result = process->wait(30s);
    return shown;
  }

  // The alert of record `index` as the reference program renders it.
  Shown reference(int index) {
    const LauncherMessageRecord& record = launcherMessages[index];
    return showAndClose({LAUNCHER_ALERT_REFERENCE_PATH, launchertest::alertLibraryPath(), "Brenmoor Vantor",
                         utf8(record.missingRuntimeMessage), utf8(record.okText)},
                        {});
  }

  static std::unique_ptr<vantortest::XvfbServer> server_;
  std::string display_;
  std::unique_ptr<harness::EmulatedMac> mac_;
};

std::unique_ptr<vantortest::XvfbServer> LauncherAlertGui::server_;

TEST_F(LauncherAlertGui, ShowsOneButtonAlertInTheChosenLanguageAndExitsWith4WhenClosed) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    int record;
  };
  const Case cases[] = {
      {"fi then es gives Spanish", {{"LANGUAGE", "fi:es"}}, 2},
      {"pt-BR gives Portuguese", {{"LANG", "pt_BR.UTF-8"}}, 7},
  };

  // The comparison can tell languages apart: English looks different.
  const Shown english = reference(16);
  ASSERT_FALSE(english.image.empty());
  EXPECT_EQ(english.result.exitCode, 0) << english.result.describe();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown expected = reference(c.record);
    ASSERT_FALSE(expected.image.empty());
    EXPECT_NE(expected.image, english.image);

    harness::RunOptions options;
    options.env = c.env;
    const Shown shown = showAndClose({"/Applications/Sample.app/Contents/MacOS/Sample"}, options);
    EXPECT_EQ(shown.title, "Brenmoor Vantor\n");
    EXPECT_TRUE(shown.image == expected.image) << "the launcher's alert differs from the expected rendering";
    EXPECT_EQ(shown.result.exitCode, 4) << shown.result.describe();
    // With a display the console stand-in stays silent.
    EXPECT_EQ(shown.result.err.find("[" + utf8(launcherMessages[c.record].okText) + "]"), std::string::npos);
  }
}

// The launcher installed as a single file (no GUI part beside it, as a
// separate installer product lays it out) still shows the real alert window,
// from the copy of the GUI part it carries: the same window, pixel for pixel,
// as the reference renders.
TEST_F(LauncherAlertGui, AloneInItsBundleTheLauncherShowsTheSameAlert) {
  const Shown expected = reference(16);
  ASSERT_FALSE(expected.image.empty());

  const std::string macos = mac_->applications() + "/Sample.app/Contents/MacOS";
  ASSERT_EQ(unlink((macos + "/" + launchertest::alertLibraryName()).c_str()), 0);
  const Shown shown = showAndClose({"/Applications/Sample.app/Contents/MacOS/Sample"}, {});
  EXPECT_EQ(shown.title, "Brenmoor Vantor\n");
  EXPECT_TRUE(shown.image == expected.image) << "the alert of the launcher alone differs from the reference";
  EXPECT_EQ(shown.result.exitCode, 4) << shown.result.describe();
  EXPECT_EQ(shown.result.err.find("[" + utf8(launcherMessages[16].okText) + "]"), std::string::npos)
      << "a window, not the console stand-in";
  // Nothing of it is left on disk.
  for (const auto& e : std::filesystem::recursive_directory_iterator(mac_->tmp()))
    EXPECT_FALSE(e.is_regular_file()) << "left behind: " << e.path();
}

// A display that accepts the socket but refuses the client (the server wants
// an authorization cookie the user does not have, as after su or sudo): it
// counts as no display. The launcher shows its alert through the console
// stand-in and ends with 4, instead of the toolkit aborting the process.
TEST(LauncherOnARefusedDisplay, AlertGoesToTheConsoleAndTheCodeIs4) {
  if (auto reason = harness::EmulatedMac::unavailableReason()) GTEST_SKIP() << "emulated Mac not available: " << *reason;
  harness::EmulatedMac mac;
  const std::string cookies = mac.scratch() + "/server-cookies";
  ASSERT_EQ(std::system(("xauth -q -f '" + cookies + "' add :0 MIT-MAGIC-COOKIE-1 " +
                         "0123456789abcdef0123456789abcdef 2>/dev/null")
                            .c_str()),
            0);
  vantortest::XvfbServer refusing({"-auth", cookies});
  if (refusing.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  launchertest::installSampleApp(mac.applications());

  harness::RunOptions options;
  options.display = refusing.display();
  const harness::RunResult r = mac.run({"/Applications/Sample.app/Contents/MacOS/Sample"}, options);
  ASSERT_TRUE(r.exited()) << r.describe();
  EXPECT_EQ(r.exitCode, 4) << r.describe();
  EXPECT_NE(r.err.find(launchertest::alertText(16)), std::string::npos) << r.describe();
  EXPECT_EQ(r.err.find("reinstalling"), std::string::npos) << r.describe();
}

}  // namespace
