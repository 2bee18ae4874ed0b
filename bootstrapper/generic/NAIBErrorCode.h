// Every exit code the bootstrapper decides itself, including those that the
// installation services (install::runAppInstaller, install::
// platform_runSubprocess) return in place of a child's status. The process
// ends with one of these, or with a child installer's exit status passed
// through unchanged, so any value can reach the caller.
#pragma once

#include <cstdint>

namespace naib {

// Unscoped with a fixed 32-bit type: the values go straight to exit().
enum NAIBErrorCode : std::int32_t {
  // Installation done (the child installer reported 0), or "-version" answered.
  Success = 0,
  // The command line was rejected and the usage line printed.
  InvalidParameters = 2,
  // install::runAppInstaller found no runtime framework location, so the
  // Application Installer cannot be located.
  AppInstallerNoRuntimeLocation = 3,
  // install::runAppInstaller found no Application Installer bundle inside
  // the framework, or the bundle names no executable that exists.
  AppInstallerNotFound = 5,
  // The runtime must be downloaded but "-allowDownload" was not given.
  AllowDownloadMissing = 10,
  // The download failed or was cancelled, did not deliver exactly two files,
  // or the downloaded installer cannot be made executable.
  DownloadFailed = 11,
  // The package directory is missing from the bundle's resources.
  AppDirNotFound = 12,
  // The downloaded installer failed signature verification.
  SignatureInvalid = 13,
  // An installed runtime needs an update and updates are disabled.
  RuntimeUpdateDisabled = 15,
  // The window system (the GUI module the program carries, with Qt and
  // libcurl) cannot be loaded when the first window, dialog or download
  // needs it: a library of the toolkit is missing. Nothing was downloaded
  // yet. Equals platform::kWindowSystemUnavailableStatus.
  WindowSystemUnavailable = 70,
  // A child installer (the Application Installer or the downloaded runtime
  // installer) exists but could not be run: not executable, or not a program.
  // The value follows the shell's convention, so a deployer reading the exit
  // status sees what a shell would report.
  ChildNotExecutable = 126,
  // A child installer could not be started because its file does not exist
  // (the shell's value for a command not found).
  ChildNotFound = 127,
};

}  // namespace naib
