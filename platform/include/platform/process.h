// Process information and child processes.
#pragma once


#include <optional>
#include <string>
#include <vector>

#include "platform/start_signal_state.h"

namespace platform {

// The arguments the process was started with, program path at index 0, as
// given (from /proc/self/cmdline). Never empty for a running program.
const std::vector<std::string>& processArguments();

// The absolute path of the running program's file, or none when it cannot
// be named. The kernel's name for the file (/proc/self/exe, read without a
// length limit) comes first, without links. Where the kernel cannot name it
// (its full path is longer than a page, PATH_MAX) the name the program was
// started by is taken, made absolute and with its final links followed, so
// a program reached through a linked folder keeps that folder in its path.
// Either name is used only when it reaches the running file itself (same
// device and inode); otherwise, as for a file removed since the start or
// started through a name that is gone, the answer is none.
std::optional<std::string> executablePath();

// The outcome of running a child to its end.
struct ChildResult {
  bool started = false;  // false: the child could not be started at all
  int error = 0;         // errno of the failed start when !started
  int status = 0;        // exit status, or the signal number when it was killed
  bool signalled = false;
};

// Starts the program at `path` with `arguments` (argv[1...]; argv[0] is
// `path`), inheriting environment, working directory and standard streams
// (posix_spawn), and waits until it has ended. The child starts with the
// signal mask and dispositions this process was started with
// (startSignalState()): what was ignored then is ignored in the child, every
// other signal (SIGCHLD too) has its default effect, whatever this process
// changed since. No time limit. While the
// termination signals are caught (platform/termination_signals.h), one that
// another process sends during the wait is passed on to the child and the
// wait goes on; it does not reach the termination handler.
ChildResult runChildAndWait(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace platform
