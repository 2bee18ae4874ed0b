// The bootstrapper as a desktop user meets it: the real program in the
// emulated Mac, its windows on an X server of the test's own with a real
// window manager (openbox), so a close request comes as a user's click on
// the close button sends it (WM_DELETE_WINDOW through "wmctrl -c").
//
// Closing the progress window, by the window manager or with Escape, is the
// Cancel button, in whichever transfer the window shows; no closing window
// ever ends the run by itself. A display that goes away (the X server ends)
// ends the run as a termination request does, with the code of the phase.
#include <chrono>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/Xvfb.h"
#include "display_run_options.h"
#include "download_fixture.h"

namespace fs = std::filesystem;
using namespace downloadtest;
using namespace std::chrono_literals;

namespace {

// Waits for a visible window titled exactly `title` and returns its id, ""
// when none shows within `seconds`.
// Polled rather than "search --sync": a search gives up with an X error when
// another window goes away while it walks the tree.
std::string findWindow(const std::string& display, const std::string& title, int seconds = 30) {
  return vantortest::onDisplay(
      display, "i=0; while [ $i -lt " + std::to_string(seconds * 10) +
                   " ]; do w=$(xdotool search --onlyvisible --name '^" + title +
                   "$' 2>/dev/null | head -n1); [ -n \"$w\" ] && { echo \"$w\"; exit 0; }; sleep 0.1; i=$((i+1)); "
                   "done");
}

class DesktopSession : public DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    if (IsSkipped()) return;
    x_ = std::make_unique<vantortest::XvfbServer>();
    if (x_->display().empty()) GTEST_SKIP() << "Xvfb could not be started";
    wm_ = std::make_unique<vantortest::WindowManager>(x_->display());
    if (!wm_->ready()) GTEST_SKIP() << "openbox could not be started";
  }
  void TearDown() override {
    wm_.reset();
    x_.reset();
    DownloadFixture::TearDown();
  }
  std::string display() const { return x_->display(); }
  harness::RunOptions onDisplay() const { return displaytest::onDisplay(display(), VANTOR_LSAN_SUPPRESSIONS); }

  std::unique_ptr<vantortest::XvfbServer> x_;
  std::unique_ptr<vantortest::WindowManager> wm_;
};

// How a person asks the window to close.
enum class CloseBy { WindowManager, Escape };

void askToClose(const std::string& display, const std::string& window, CloseBy how) {
  if (how == CloseBy::WindowManager)
    vantortest::onDisplay(display, "wmctrl -i -c " + window);
  else
    vantortest::onDisplay(display, "xdotool windowfocus --sync " + window + " key Escape");
}

struct CloseCase {
  const char* name;
  CloseBy how;
  bool duringRevocationList;  // else during the installer's own download
};

class CloseProgressWindow : public DesktopSession, public ::testing::WithParamInterface<CloseCase> {};

// The transfer the window shows hangs (the server sends nothing more, or
// nothing at all), so only the close request can end it. Whatever the phase, the request does
// what the Cancel button does there. For the installer: the alert with
// message 0, code 11. For a revocation list: that list is given up, which
// the verification tolerates, and the install goes on to its end (0). Either
// way one end record and nothing left in the temporary folder.
TEST_P(CloseProgressWindow, ActsAsCancel) {
  const CloseCase& c = GetParam();
  // A revocation list is smaller than what a stalling answer sends before it
  // stops, so its server hangs before answering at all.
  if (c.duringRevocationList)
    startServer({{kIntermediateCrl, std::string("/silent") + kIntermediateCrl},
                 {kRootCrl, std::string("/silent") + kRootCrl}});
  else
    startServer({{kInstaller, std::string("/stall") + kInstaller}});
  mac().clearSyslog();

  auto run = mac().startBackground({exe_}, onDisplay());
  ASSERT_TRUE(mac().waitForSyslogMessage(c.duringRevocationList ? "Begin crl download" : "Begin runtime download",
                                         60s))
      << run->errSoFar() << dump(mac().syslog());
  const std::string window = findWindow(display(), "Installing Sample");
  ASSERT_FALSE(window.empty()) << "no progress window; " << run->errSoFar();
  // The transfer is under way before the request comes.
  ASSERT_TRUE(mac().waitForSyslogMessage("Download destination", 30s)) << dump(mac().syslog());
  askToClose(display(), window, c.how);

  if (!c.duringRevocationList) {
    const std::string alert = findWindow(display(), "Install Sample");
    ASSERT_FALSE(alert.empty()) << "no alert after the close request; " << run->errSoFar() << dump(mac().syslog());
    EXPECT_TRUE(run->running()) << "the alert is modal: the process waits for OK";
    vantortest::onDisplay(display(), "xdotool windowfocus --sync " + alert + " key Return");
  }

  const harness::RunResult r = run->wait(60s);
  run.reset();
  ASSERT_TRUE(r.exited()) << r.describe();
  const int expected = c.duringRevocationList ? 0 : 11;
  EXPECT_EQ(r.exitCode, expected) << r.describe();
  const std::vector<harness::SyslogRecord> log = mac().syslog();
  ASSERT_FALSE(log.empty());
  if (c.duringRevocationList)
    EXPECT_EQ(missingInOrder(log, {"Begin crl download", "Download cancelled", "Detached signature verified",
                                   "Subprocess Runtime Installer succeeded"}),
              "")
        << dump(log);
  else
    EXPECT_EQ(missingInOrder(log, {"Begin runtime download", "Download cancelled"}), "") << dump(log);
  EXPECT_EQ(log.back().message, "Bootstrapper end with exit code " + std::to_string(expected)) << dump(log);
  EXPECT_THAT(leftInTmp(), ::testing::IsEmpty()) << "downloaded files must be removed";
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, CloseProgressWindow,
    ::testing::Values(CloseCase{"InstallerByWindowManager", CloseBy::WindowManager, false},
                      CloseCase{"InstallerByEscape", CloseBy::Escape, false},
                      CloseCase{"RevocationListByWindowManager", CloseBy::WindowManager, true},
                      CloseCase{"RevocationListByEscape", CloseBy::Escape, true}),
    [](const ::testing::TestParamInfo<CloseCase>& i) { return std::string(i.param.name); });

// The X server is ended (SIGTERM) while the progress window shows a transfer, or
// while the alert of a failure (an invalid signature, 13) is up: the run
// ends as on SIGTERM, with 11 or with the failure's code, one end record and
// no downloaded file left; never with the toolkit's own status 1.
TEST_F(DesktopSession, DisplayGoneEndsTheRunAsATerminationRequest) {
  struct Case {
    const char* what;
    bool invalidSignature;  // else the installer's download hangs
    int expected;
  };
  for (const Case& c : {Case{"mid-download", false, 11}, Case{"alert of an invalid signature up", true, 13}}) {
    SCOPED_TRACE(c.what);
    if (!x_) {
      x_ = std::make_unique<vantortest::XvfbServer>();
      ASSERT_FALSE(x_->display().empty());
    }
    if (c.invalidSignature) {
      // A signature, valid in itself, over another file.
      fs::copy_file(std::string(VANTOR_RUNTIME_INSTALLER_VARIANT_DIR) + "/exit7/installer.p7", served(kSignature),
                    fs::copy_options::overwrite_existing);
      startServer();
    } else {
      startServer({{kInstaller, std::string("/stall") + kInstaller}});
    }
    mac().clearSyslog();
    auto run = mac().startBackground({exe_}, onDisplay());
    const std::string window = findWindow(display(), c.invalidSignature ? "Install Sample" : "Installing Sample", 60);
    ASSERT_FALSE(window.empty()) << "no window; " << run->errSoFar() << dump(mac().syslog());
    if (!c.invalidSignature) {
      ASSERT_TRUE(mac().waitForSyslogMessage("Download destination", 30s));
    }
    wm_.reset();
    x_->kill();

    const harness::RunResult r = run->wait(30s);
    run.reset();
    server_.reset();
    x_.reset();
    ASSERT_TRUE(r.exited()) << r.describe();
    EXPECT_EQ(r.exitCode, c.expected) << r.describe();
    const std::vector<harness::SyslogRecord> log = mac().syslog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message, "Bootstrapper end with exit code " + std::to_string(c.expected)) << dump(log);
    EXPECT_THAT(leftInTmp(), ::testing::IsEmpty()) << "downloaded files must be removed";
  }
}

}  // namespace
