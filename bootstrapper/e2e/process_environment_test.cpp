// The bootstrapper started the ways scripts and service managers start it:
// under nohup (SIGHUP ignored), as a background job of a non-interactive
// shell (SIGINT and SIGQUIT ignored), by a parent that left SIGCHLD ignored.
// The real program in the emulated Mac hands the package to an Application
// Installer that records the signal state it was started with, then waits
// until the test lets it end; meanwhile the test sends the ignored signal.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EmulatedMac.h"
#include "FixtureTree.h"
#include "support/Xvfb.h"
#include "platform/process.h"
#include "support/Files.h"

namespace fs = std::filesystem;
using harness::EmulatedMac;
using namespace std::chrono_literals;

namespace {

// Records the blocked and ignored signal masks of its own process as the
// kernel shows them (with builtins only: the shell blocks every signal
// while it forks), then waits for /tmp/go.
constexpr char kRecordingAppInstaller[] = R"(#!/bin/sh
while IFS= read -r line; do
  case "$line" in SigBlk:*|SigIgn:*) printf '%s\n' "$line" ;; esac
done < /proc/$$/status > /tmp/child-signals.txt
while [ ! -e /tmp/go ]; do sleep 0.05; done
exit 0
)";

// The standard signals (1 to 31) of a mask line of /proc/<pid>/status
// ("SigIgn:\t0000000000000003"); the C library's own real-time signals,
// which it sets up in every child it starts, are left out.
std::vector<int> standardSignalsOf(const std::string& text, const std::string& name) {
  const std::size_t at = text.find(name + ":\t");
  if (at == std::string::npos) return {-1};
  const unsigned long long bits = std::stoull(text.substr(at + name.size() + 2, 16), nullptr, 16);
  std::vector<int> out;
  for (int s = 1; s < 32; ++s)
    if (bits & (1ULL << (s - 1))) out.push_back(s);
  return out;
}

struct Case {
  const char* name;
  std::vector<int> ignoredAtStart;  // set by the starting process
  int sentMeanwhile;                // 0: none
};

class StartedByAScript : public ::testing::TestWithParam<Case> {};

// "Install Sample.app" in ~/Downloads and the sample runtime 3.1 in
// /Library/Frameworks, whose Application Installer is `appInstaller` (a
// script); returns the emulated path of the bootstrapper.
std::string handOverSetUp(EmulatedMac& mac, const char* appInstaller) {
  const std::string package = mac.scratch() + "/packages/Sample";
  vantortest::writeFile(package + "/payload.txt", "files\n");
  fs::create_directories(mac.home() + "/Downloads");
  const platform::ChildResult made = platform::runChildAndWait(
      "/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/null", VANTOR_MAKE_BUNDLE, "--demo", "--bootstrapper",
                  VANTOR_BOOTSTRAPPER_PATH, "--package", package, "--output", mac.home() + "/Downloads", "--force"});
  EXPECT_TRUE(made.started && made.status == 0);

  const std::string fw = harness::installSampleFramework(mac.library(), VANTOR_SAMPLE_FRAMEWORK, "3.1.0.488");
  const std::string installer = fw + "/Versions/1.0/" + harness::kAppInstallerBundleName + "/Contents/MacOS/" +
                                harness::kAppInstallerExecutableName;
  fs::remove(installer);
  vantortest::writeFile(installer, appInstaller, 0755);
  return mac.homePath() + "/Downloads/Install Sample.app/Contents/MacOS/Install Sample";
}

TEST_P(StartedByAScript, InheritedIgnoresStandAndReachTheInstaller) {
  VANTOR_REQUIRE_EMULATED_MAC();
  const Case& c = GetParam();
  EmulatedMac mac;
  const std::string exe = handOverSetUp(mac, kRecordingAppInstaller);

  // The starting process: perl sets the dispositions and execs the program
  // (an ignored signal stays ignored across exec).
  std::string setUp;
  for (const int s : c.ignoredAtStart) setUp += "$SIG{" + std::string(sigabbrev_np(s)) + "}='IGNORE';";
  auto run = mac.startBackground({"/usr/bin/perl", "-e", setUp + "exec {$ARGV[0]} @ARGV or exit 127", exe});

  const std::string record = mac.hostPath("/tmp/child-signals.txt");
  for (int i = 0; i < 600 && vantortest::readFile(record).find("SigIgn:") == std::string::npos; ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_NE(vantortest::readFile(record).find("SigIgn"), std::string::npos)
      << "the Application Installer did not start; " << run->errSoFar();
  // What the installer was started with is what the bootstrapper was started
  // with: nothing blocked, the inherited ignores, SIGCHLD and SIGPIPE at
  // their defaults.
  std::vector<int> expectedIgnored;
  for (const int s : c.ignoredAtStart)
    if (s != SIGCHLD) expectedIgnored.push_back(s);
  const std::string recorded = vantortest::readFile(record);
  EXPECT_EQ(standardSignalsOf(recorded, "SigBlk"), std::vector<int>{}) << recorded;
  EXPECT_EQ(standardSignalsOf(recorded, "SigIgn"), expectedIgnored) << recorded;

  if (c.sentMeanwhile != 0) {
    ASSERT_TRUE(run->signal(c.sentMeanwhile));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(run->running()) << "an ignored signal ended the run";
  }
  vantortest::writeFile(mac.hostPath("/tmp/go"), "");

  const harness::RunResult r = run->wait(30s);
  run.reset();
  ASSERT_TRUE(r.exited()) << r.describe();
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  const std::vector<harness::SyslogRecord> log = mac.syslog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].message, "Subprocess Application Installer succeeded");
  EXPECT_EQ(log.back().message, "Bootstrapper end with exit code 0");
}

INSTANTIATE_TEST_SUITE_P(
    ProcessEnvironment, StartedByAScript,
    ::testing::Values(Case{"Plain", {}, 0}, Case{"NohupThenHangUp", {SIGHUP}, SIGHUP},
                      Case{"BackgroundJobThenInterrupt", {SIGINT, SIGQUIT}, SIGINT},
                      Case{"ChildSignalIgnored", {SIGCHLD}, 0}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A display whose server accepts the socket but refuses the client (it
// wants an authorization cookie this user does not have: after su or sudo,
// a stale forwarded display) is no display: "-version" is answered and the
// hand-over runs, with the console stand-ins, where the toolkit would abort
// the process.
TEST(RefusedDisplay, IsNoDisplay) {
  VANTOR_REQUIRE_EMULATED_MAC();
  EmulatedMac mac;
  const std::string exe = handOverSetUp(mac, "#!/bin/sh\nexit 0\n");
  const std::string cookies = mac.scratch() + "/server-cookies";
  const platform::ChildResult added = platform::runChildAndWait(
      "/usr/bin/xauth", {"-q", "-f", cookies, "add", ":0", "MIT-MAGIC-COOKIE-1", "0123456789abcdef0123456789abcdef"});
  ASSERT_TRUE(added.started && added.status == 0);
  vantortest::XvfbServer refusing({"-auth", cookies});
  if (refusing.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  harness::RunOptions options;
  options.display = refusing.display();

  harness::RunResult r = mac.run({exe, "-version"}, options);
  ASSERT_TRUE(r.exited()) << r.describe();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "32.0.0.89\n");

  mac.clearSyslog();
  r = mac.run({exe}, options);
  ASSERT_TRUE(r.exited()) << r.describe();
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  const std::vector<harness::SyslogRecord> log = mac.syslog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().message, "Bootstrapper end with exit code 0");
}

}  // namespace
