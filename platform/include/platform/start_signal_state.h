// The signal state the process started with, which its children get back
// (platform/process.h) and whose ignored termination signals stay ignored
// (platform/termination_signals.h).
#pragma once

#include <signal.h>

namespace platform {

// The signal state the process was started with, recorded by a load-time
// constructor before main and before any library changed it (the network
// layer ignores SIGPIPE, the termination service catches SIGTERM, SIGINT and
// SIGHUP).
struct StartSignalState {
  sigset_t mask;     // the blocked signals
  sigset_t ignored;  // the signals whose disposition was SIG_IGN
};
const StartSignalState& startSignalState();

// At start, before main, SIGCHLD is given its default disposition when the
// process inherited it ignored (or with SA_NOCLDWAIT): a careless parent's
// setting must not make the kernel reap our children and lose their status.

}  // namespace platform
