#include "platform/start_signal_state.h"

namespace platform {
namespace {

StartSignalState recordedStart;

// Runs before main (and before the constructors of ordinary priority), so
// what it sees is what the parent handed over.
__attribute__((constructor(101))) void recordStartSignalState() {
  sigemptyset(&recordedStart.mask);
  sigemptyset(&recordedStart.ignored);
  ::sigprocmask(SIG_BLOCK, nullptr, &recordedStart.mask);
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction current {};
    if (::sigaction(s, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_IGN)
      sigaddset(&recordedStart.ignored, s);
  }
  struct sigaction child {};
  if (::sigaction(SIGCHLD, nullptr, &child) == 0 &&
      (sigismember(&recordedStart.ignored, SIGCHLD) == 1 || (child.sa_flags & SA_NOCLDWAIT))) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    ::sigaction(SIGCHLD, &defaults, nullptr);
  }
  sigdelset(&recordedStart.ignored, SIGCHLD);
}

}  // namespace

const StartSignalState& startSignalState() { return recordedStart; }

}  // namespace platform
