// The start of the downloaded runtime installer (installWithInstaller) in the
// emulated Mac, through a small driver over the real Bootstrapper: the
// argument list the child receives, its working directory, the log command
// line and outcome records byte for byte, and what happens when the child
// cannot be started at all.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EmulatedMac.h"
#include "FixtureTree.h"
#include "support/Files.h"

namespace fs = std::filesystem;
using harness::EmulatedMac;
using harness::RunOptions;
using harness::RunResult;
using ::testing::ElementsAreArray;

namespace {

// Records its working directory and arguments, one per line, and ends with
// the status written in /tmp/installer-status (0 when there is none).
constexpr char kRecordingInstaller[] = R"(#!/bin/sh
{ pwd; for a in "$@"; do printf '%s\n' "$a"; done; } > /tmp/runtime-installer.txt
status=0
[ -f /tmp/installer-status ] && status=$(cat /tmp/installer-status)
exit "$status"
)";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const auto nl = text.find('\n', start);
    out.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string withoutTimestamp(const harness::SyslogRecord& r) {
  const std::size_t close = r.raw.find('>');
  if (close == std::string::npos || r.timestamp.empty()) return "unparsable: " + r.raw;
  return r.raw.substr(0, close + 1) + r.raw.substr(close + 1 + r.timestamp.size() + 1);
}

TEST(RuntimeInstallerStart, ArgumentsLogAndOutcome) {
  VANTOR_REQUIRE_EMULATED_MAC();
  EmulatedMac mac;
  // A package path with blanks in it, passed as one argument and logged
  // unquoted.
  const std::string bundle = "/Users/tester/My Downloads/Install Sample.app";
  const std::string package = bundle + "/Contents/Resources/Sample";
  vantortest::writeFile(mac.hostPath(package + "/payload.txt"), "files\n");
  vantortest::writeFile(mac.hostPath("/tmp/installer"), kRecordingInstaller, 0755);
  vantortest::writeFile(mac.hostPath("/tmp/not-executable"), kRecordingInstaller, 0644);
  fs::create_directories(mac.home() + "/Work");

  struct Case {
    const char* what;
    std::string installer;
    std::vector<std::string> options;
    std::string status;                     // what the installer ends with
    int expected;                           // what installWithInstaller returns
    std::vector<std::string> childArgs;     // empty: the child must not run
  };
  const std::vector<Case> cases = {
      {"no options", "/tmp/installer", {}, "0", 0, {"-x1", package}},
      {"two options, failing child", "/tmp/installer", {"-silent", "-eulaAccepted"}, "7", 7,
       {"-silent", "-eulaAccepted", package}},
      {"a location with blanks", "/tmp/installer", {"-location", "/Users/tester/My Apps"}, "0", 0,
       {"-location", "/Users/tester/My Apps", package}},
      {"missing installer", "/tmp/no-such-installer", {"-silent"}, "0", 127, {}},
      {"installer without execute permission", "/tmp/not-executable", {}, "0", 126, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vantortest::writeFile(mac.hostPath("/tmp/installer-status"), c.status);
    fs::remove(mac.hostPath("/tmp/runtime-installer.txt"));
    mac.clearSyslog();

    std::vector<std::string> argv{VANTOR_CHILD_DRIVER, bundle, c.installer};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    RunOptions options;
    options.workingDirectory = "/Users/tester/Work";
    const RunResult r = mac.run(argv, options);
    ASSERT_TRUE(r.exited()) << r.describe();
    ASSERT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_EQ(r.out, "status " + std::to_string(c.expected) + "\n");

    std::vector<std::string> logged = c.options;
    if (logged.empty()) logged.push_back("-x1");
    logged.push_back(package);
    std::string commandLine = "\"Vantor Runtime Installer\" ";
    for (const auto& a : logged) commandLine += a + " ";
    const std::string id = "<13>bootstrapper-child-driver: ";
    const std::string outcome = c.expected == 0
                                    ? id + "Subprocess Runtime Installer succeeded"
                                    : "<11>bootstrapper-child-driver: Subprocess Runtime Installer failed (" +
                                          std::to_string(c.expected) + ")";
    std::vector<std::string> records;
    for (const auto& rec : mac.syslog()) records.push_back(withoutTimestamp(rec));
    EXPECT_THAT(records, ElementsAreArray({id + "Launching subprocess with commandline " + commandLine, outcome}));

    const std::string received = vantortest::readFile(mac.hostPath("/tmp/runtime-installer.txt"));
    if (c.childArgs.empty()) {
      EXPECT_EQ(received, "");
    } else {
      std::vector<std::string> expected{"/Users/tester/Work"};
      expected.insert(expected.end(), c.childArgs.begin(), c.childArgs.end());
      EXPECT_EQ(lines(received), expected);
    }
  }
}

// A termination request that comes while the signature is checked (the main
// thread busy, the event loop not running) ends the run with 11 before the
// installer starts, however the verification's answer is ordered against
// it; the installer must never be started only to be sent the request.
TEST(RuntimeInstallerStart, RequestDuringVerificationEndsWith11BeforeTheInstallerStarts) {
  VANTOR_REQUIRE_EMULATED_MAC();
  EmulatedMac mac;
  const std::string bundle = "/Users/tester/Downloads/Install Sample.app";
  vantortest::writeFile(mac.hostPath(bundle + "/Contents/Resources/Sample/payload.txt"), "files\n");
  vantortest::writeFile(mac.hostPath("/tmp/installer"), kRecordingInstaller, 0755);
  vantortest::writeFile(mac.hostPath("/tmp/installer.p7"), "not a signature");

  const RunResult r =
      mac.run({VANTOR_CHILD_DRIVER, "--request-during-verification", bundle, "/tmp/installer", "/tmp/installer.p7"});
  ASSERT_TRUE(r.exited()) << r.describe();
  EXPECT_EQ(r.exitCode, 11) << r.describe();
  EXPECT_FALSE(fs::exists(mac.hostPath("/tmp/runtime-installer.txt"))) << "the installer ran";
  const std::vector<harness::SyslogRecord> log = mac.syslog();
  ASSERT_FALSE(log.empty());
  for (const auto& rec : log) EXPECT_EQ(rec.message.find("Launching subprocess"), std::string::npos) << rec.message;
  EXPECT_EQ(withoutTimestamp(log.back()), "<11>bootstrapper-child-driver: Bootstrapper end with exit code 11");
}

// A command line of 250 KB (a deployer's long list of options): the
// installer receives every argument whole, and the log still has one record
// for its start, cut to 8 KiB and marked with "...", where the C library
// would drop a datagram that size without a word.
TEST(RuntimeInstallerStart, HugeCommandLineIsLoggedCutAndPassedWhole) {
  VANTOR_REQUIRE_EMULATED_MAC();
  EmulatedMac mac;
  const std::string bundle = "/Users/tester/Downloads/Install Sample.app";
  const std::string package = bundle + "/Contents/Resources/Sample";
  vantortest::writeFile(mac.hostPath(package + "/payload.txt"), "files\n");
  vantortest::writeFile(mac.hostPath("/tmp/installer"), kRecordingInstaller, 0755);

  // Five arguments of 50 000 bytes (one argument may not pass 128 KiB); the
  // first has a two-byte character at text bytes 8188 and 8189, across the
  // cut at 8189, so the cut falls before it.
  std::vector<std::string> options;
  for (int i = 0; i < 5; ++i) options.push_back(std::string(50000, static_cast<char>('a' + i)));
  const std::string start = "Launching subprocess with commandline \"Vantor Runtime Installer\" ";
  options[0].replace(8188 - start.size(), 2, "\xc3\xa9");  // "é"
  std::vector<std::string> argv{VANTOR_CHILD_DRIVER, bundle, "/tmp/installer"};
  argv.insert(argv.end(), options.begin(), options.end());
  const RunResult r = mac.run(argv);
  ASSERT_TRUE(r.exited()) << r.describe();
  EXPECT_EQ(r.out, "status 0\n");

  std::vector<std::string> expectedArgs = options;
  expectedArgs.insert(expectedArgs.begin(), mac.homePath());
  expectedArgs.push_back(package);
  EXPECT_TRUE(lines(vantortest::readFile(mac.hostPath("/tmp/runtime-installer.txt"))) == expectedArgs)
      << "the installer did not receive its arguments whole";

  const std::vector<harness::SyslogRecord> log = mac.syslog();
  ASSERT_EQ(log.size(), 2u);
  const std::string& text = log[0].message;
  EXPECT_EQ(text.size(), 8188u + 3u) << "cut before the two-byte character";
  EXPECT_EQ(text.substr(0, start.size()), start);
  EXPECT_EQ(text.substr(start.size(), text.size() - start.size() - 3), options[0].substr(0, text.size() - start.size() - 3));
  EXPECT_EQ(text.substr(text.size() - 3), "...");
  EXPECT_EQ(log[1].message, "Subprocess Runtime Installer succeeded");
}

}  // namespace
