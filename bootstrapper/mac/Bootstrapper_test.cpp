// Unit tests of the Bootstrapper's pieces that need no process ending: the
// start-up fields over a bundle in a scratch folder, the application-name
// rule, the log form of a child's command line, and markAsExecutable on real
// files. The launch decision and the child installers are tested end to end
// (bootstrapper/e2e/).
#include "Bootstrapper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "LocalizedStrings.h"
#include "support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders, writes `text`, then sets `mode` exactly with chmod, so the
// process umask does not change it. The temporary stream closes at the end of its statement, so
// the file exists before chmod runs. A failed ASSERT here only leaves this helper, not the calling
// test.
void write(const std::string& path, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Uses lstat, so a symbolic link gives its own mode, not its target's. The mask keeps the
// permission bits plus setuid, setgid and sticky, and drops the file-type bits. A missing path
// gives 0.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Only the exact eight bytes "Install " are stripped. "Install" (seven bytes) and any other case
// or spacing stay whole, and "Install " alone becomes the empty name.
TEST(BootstrapperName, OnlyTheExactInstallPrefixIsStripped) {
  struct Case {
    const char* appName;
    const char* name;
  };
  const Case cases[] = {
      {"Install Sample", "Sample"},
      {"Install My Sample App", "My Sample App"},
      {"Install  Sample", " Sample"},  // only the one blank of the prefix goes
      {"Install Install Sample", "Install Sample"},
      {"install Sample", "install Sample"},
      {"INSTALL Sample", "INSTALL Sample"},
      {"InstallSample", "InstallSample"},
      {"Install", "Install"},
      {"Install ", ""},
      {"Sample", "Sample"},
      {"", ""},
  };
  // Streaming the input into the expectation names the failing case in its message.
  for (const auto& c : cases) EXPECT_EQ(Bootstrapper::applicationNameFromAppName(c.appName), c.name) << c.appName;
}

// Traces the format: the quoted display name and a blank, then each argument and a blank. So three
// arguments end in a trailing blank, and no arguments leave just the quoted name and one blank.
TEST(BootstrapperCommandLine, EveryArgumentFollowedByOneBlankNothingQuoted) {
  EXPECT_EQ(Bootstrapper::subprocessCommandLine("Vantor Runtime Installer", {"-silent", "-eulaAccepted", "/D"}),
            "\"Vantor Runtime Installer\" -silent -eulaAccepted /D ");
  EXPECT_EQ(Bootstrapper::subprocessCommandLine("Vantor Application Installer", {"/Users/a b/Install X.app/X"}),
            "\"Vantor Application Installer\" /Users/a b/Install X.app/X ");
  EXPECT_EQ(Bootstrapper::subprocessCommandLine("Vantor Application Installer", {}),
            "\"Vantor Application Installer\" ");
  // An empty argument still brings its blank; a "%" is kept as it is.
  EXPECT_EQ(Bootstrapper::subprocessCommandLine("X", {"", "100%d"}), "\"X\"  100%d ");
}

// Each test gets its own scratch folder through `scratch_`, so bundles from different tests never
// meet.
class BootstrapperStartUp : public ::testing::Test {
 protected:
  // "<scratch>/<bundleName>.app" with Contents/MacOS/<exe> and Resources.
  std::string makeBundle(const std::string& exe) {
    // The bundle folder is named after the executable, so "Install Sample" lives in "Install
    // Sample.app".
    const std::string bundle = scratch_.path() + "/" + exe + ".app";
    write(bundle + "/Contents/MacOS/" + exe, "#!/bin/sh\n", 0755);
    fs::create_directories(bundle + "/Contents/Resources");
    return bundle;
  }
  std::unique_ptr<Bootstrapper> start(const std::string& bundle, const std::string& exe) {
    // Passes the program path at index 0 and one extra argument, with a bundle opened on the
    // scratch path in place of the process's main bundle.
    return std::make_unique<Bootstrapper>(std::vector<std::string>{bundle + "/Contents/MacOS/" + exe, "-silent"},
                                          platform::Bundle::bundleWithPath(bundle));
  }
  vantortest::ScratchFolder scratch_;
};

TEST_F(BootstrapperStartUp, FieldsFromTheExecutableNameAndTheBundle) {
  const std::string bundle = makeBundle("Install Sample");
  fs::create_directories(bundle + "/Contents/Resources/Sample");
  write(bundle + "/Contents/Resources/Config.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Channel</key>"
        "<string>beta</string></dict></plist>\n");
  // Trace: exe "Install Sample" gives appName "Install Sample" and application name "Sample". The
  // package path is then Resources/Sample, and the title is message 9 followed by "Sample".
  const auto b = start(bundle, "Install Sample");

  EXPECT_EQ(b->exePath(), bundle + "/Contents/MacOS/Install Sample");
  EXPECT_EQ(b->appName(), "Install Sample");
  ASSERT_TRUE(b->appPath());
  EXPECT_EQ(*b->appPath(), bundle + "/Contents/Resources/Sample");
  // value() throws if message 9 is absent, which fails the test instead of comparing with garbage.
  EXPECT_EQ(b->localizedWindowTitle(), LocalizedStrings::getEmbeddedMessage(9).value() + "Sample");
  EXPECT_FALSE(b->installerLaunchPath());
  // No main interface has connected an outlet, so the downloader stays null.
  EXPECT_EQ(b->downloader(), nullptr);
  ASSERT_TRUE(b->config());
  // Checked first because at() throws on a missing key.
  ASSERT_TRUE(b->config()->count("Channel"));
  EXPECT_EQ(*b->config()->at("Channel").asString(), "beta");
}

TEST_F(BootstrapperStartUp, PackageDirectoryMustBeAFolderNamedByTheApplicationName) {
  struct Case {
    const char* what;
    std::string exe;
    std::string made;  // what is placed in Resources under that name
    bool asFolder;
    bool found;
    std::string lookedFor;
  };
  const std::vector<Case> cases = {
      {"folder of the stripped name", "Install Sample", "Sample", true, true, "Sample"},
      {"plain file of that name", "Install Sample", "Sample", false, false, "Sample"},
      {"nothing there", "Install Sample", "Other", true, false, "Sample"},
      {"lower-case prefix uses the whole name", "install Sample", "Sample", true, false, "install Sample"},
      {"no blank uses the whole name", "InstallSample", "InstallSample", true, true, "InstallSample"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Three cases share the executable "Install Sample". Removing each bundle at the end keeps one
    // case's folder or file from being found by the next.
    const std::string bundle = makeBundle(c.exe);
    const std::string made = bundle + "/Contents/Resources/" + c.made;
    if (c.asFolder)
      fs::create_directories(made);
    else
      write(made, "not a folder");
    const auto b = start(bundle, c.exe);
    // The looked-for path is recorded whether or not the folder exists. A plain file of the right
    // name does not count.
    EXPECT_EQ(b->lookedForAppPath(), bundle + "/Contents/Resources/" + c.lookedFor);
    EXPECT_EQ(b->appPath().has_value(), c.found);
    if (c.found) {
      EXPECT_EQ(*b->appPath(), b->lookedForAppPath());
    }
    fs::remove_all(bundle);
  }
}

// A program whose own path cannot be resolved has no main bundle. Nothing
// stands in for it: not even a package folder of the right name in the
// working folder is taken.
TEST_F(BootstrapperStartUp, NoMainBundleNoPackage) {
  // A folder named after the application is placed in the working folder, to show that it is not
  // taken when there is no bundle.
  fs::create_directories(scratch_.path() + "/Sample");
  const fs::path before = fs::current_path();
  // The working folder is changed only around the constructor and restored before the checks.
  fs::current_path(scratch_.path());
  // A bare, relative program name with a null bundle.
  const auto b = std::make_unique<Bootstrapper>(std::vector<std::string>{"Install Sample"}, nullptr);
  fs::current_path(before);
  EXPECT_FALSE(b->appPath());
  EXPECT_EQ(b->lookedForAppPath(), "(null)");
  EXPECT_FALSE(b->config());
  EXPECT_EQ(b->appName(), "Install Sample");
}

TEST_F(BootstrapperStartUp, ConfigIsNoneWhenMissingOrUnreadable) {
  const std::string bundle = makeBundle("Install Sample");
  // First with no Config.plist, then with one that does not parse; both give none.
  EXPECT_FALSE(start(bundle, "Install Sample")->config());
  write(bundle + "/Contents/Resources/Config.plist", "this is no property list");
  EXPECT_FALSE(start(bundle, "Install Sample")->config());
}

// Each case is before | 0111. For example, 0644 gives 0755, 04644 keeps setuid as 04755, and 01600
// keeps sticky as 01711.
TEST(BootstrapperMarkAsExecutable, AddsTheExecuteBitsAndKeepsTheRest) {
  vantortest::ScratchFolder scratch;
  struct Case {
    mode_t before;
    mode_t after;
  };
  const Case cases[] = {
      {0644, 0755}, {0600, 0711}, {0400, 0511}, {0755, 0755}, {0000, 0111}, {04644, 04755}, {01600, 01711},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.before);
    const std::string file = scratch.path() + "/installer";
    // Removed and recreated at 0600 so the write can open the file. Only after that are the case's
    // bits set, which may forbid writing (0400, 0000).
    fs::remove(file);
    write(file, "#!/bin/sh\n", 0600);
    ASSERT_EQ(chmod(file.c_str(), c.before), 0);
    EXPECT_TRUE(Bootstrapper::markAsExecutable(file));
    EXPECT_EQ(modeOf(file), c.after);
  }
}

// The relative link target resolves against the link's folder. The mode is read from the target
// (0640 gives 0751) and the link itself stays a link.
TEST(BootstrapperMarkAsExecutable, ReadsThePermissionsOfALinksTarget) {
  vantortest::ScratchFolder scratch;
  const std::string target = scratch.path() + "/real-installer";
  const std::string link = scratch.path() + "/installer";
  write(target, "#!/bin/sh\n", 0640);
  ASSERT_EQ(symlink("real-installer", link.c_str()), 0);
  EXPECT_TRUE(Bootstrapper::markAsExecutable(link));
  EXPECT_EQ(modeOf(target), 0751);
  EXPECT_TRUE(fs::is_symlink(link));
}

// Both a missing path and a link to nothing have no permissions to read, so both give false.
TEST(BootstrapperMarkAsExecutable, FalseWhenThereIsNothingToChange) {
  vantortest::ScratchFolder scratch;
  EXPECT_FALSE(Bootstrapper::markAsExecutable(scratch.path() + "/missing"));
  const std::string dangling = scratch.path() + "/dangling";
  ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);
  EXPECT_FALSE(Bootstrapper::markAsExecutable(dangling));
}

}  // namespace
