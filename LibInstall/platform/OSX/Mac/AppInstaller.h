// Starting the two child installers: the Application Installer inside the
// installed runtime framework (install::runAppInstaller, declared in
// LibInstall.h) and, through the same helper, the downloaded runtime
// installer. When a child cannot be started, its status is replaced by one of
// the bootstrapper's codes (naib::NAIBErrorCode: AppInstallerNoRuntimeLocation,
// AppInstallerNotFound, ChildNotExecutable, ChildNotFound).
#pragma once

#include <string>
#include <vector>

namespace install {

// The path of the Application Installer bundle inside a framework folder.
inline constexpr const char* kAppInstallerRelativePath =
    "Versions/1.0/Brenmoor Vantor Application Installer.app";

// Starts the program at `path` with `arguments` (argv[1...]), inheriting the
// environment, the working directory and the standard streams, and waits
// for it without a time limit. Returns its exit status; for a child ended by
// a signal, the signal number (what the platform's task object reports as
// its termination status). When the child cannot be started, returns
// naib::ChildNotFound (127) when the file does not exist, or
// naib::ChildNotExecutable (126); never a success. Writes no log.
int platform_runSubprocess(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace install
