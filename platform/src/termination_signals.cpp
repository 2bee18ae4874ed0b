// The termination service: the signal handler and its pipe, and the
// program's handler they lead to. The GUI module, once loaded, watches the
// pipe from the event loop (platform/gui_module.h); before that the handler
// runs wherever the program delivers pending signals.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/gui_module.h"
#include "platform/no_destructor.h"
#include "platform/start_signal_state.h"
#include "platform/termination_signals.h"

namespace platform {
namespace {

// The byte written for a signal: its number, with this bit when the kernel
// generated it for the terminal.
constexpr unsigned char kFromTerminalBit = 0x80;

// Read by the handler on any thread: lock-free atomics only.
std::atomic<int> sWriteEnd{-1};
std::atomic<bool> sCaught{false};
int sReadEnd = -1;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free descriptor");

extern "C" void writeSignalByte(int signalNumber, siginfo_t* info, void*) {
  const int savedErrno = errno;
  unsigned char byte = static_cast<unsigned char>(signalNumber & 0x7f);
  // SI_KERNEL: the terminal driver (Ctrl-C, hang-up) rather than kill() or
  // sigqueue() from a process.
  if (info != nullptr && info->si_code == SI_KERNEL) byte |= kFromTerminalBit;
  const int fd = sWriteEnd.load(std::memory_order_relaxed);
  // A full pipe drops the byte: thousands of requests are already waiting.
  if (fd >= 0) (void)!::write(fd, &byte, 1);
  errno = savedErrno;
}

bool makePipe() {
  if (sReadEnd >= 0) return true;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  sReadEnd = fds[0];
  sWriteEnd.store(fds[1]);
  return true;
}

void setDefault(int signalNumber) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(signalNumber, &sa, nullptr);
}

void drain() {
  unsigned char buffer[256];
  while (sReadEnd >= 0 && ::read(sReadEnd, buffer, sizeof buffer) > 0) {
  }
}

// The program's handler. Never destroyed: a handler that exits the process
// runs inside a delivery, and exit handlers must not tear it down under it.
TerminationHandler& programHandler() {
  static NoDestructor<TerminationHandler> handler;
  return handler.get();
}

}  // namespace

const std::vector<int>& terminationSignals() {
  static const std::vector<int> signals{SIGTERM, SIGINT, SIGHUP};
  return signals;
}

bool ignoredAtStart(int signalNumber) { return sigismember(&startSignalState().ignored, signalNumber) == 1; }

int catchTerminationSignals() {
  if (sCaught) return sReadEnd;
  if (!makePipe()) return -1;
  std::vector<int> changed;
  std::vector<struct sigaction> previous;
  for (const int s : terminationSignals()) {
    // Ignored by whoever started us (nohup's SIGHUP, SIGINT for a background
    // job of a shell without job control): that choice stands.
    if (ignoredAtStart(s)) continue;
    struct sigaction sa {};
    sa.sa_sigaction = writeSignalByte;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    struct sigaction old {};
    if (::sigaction(s, &sa, &old) != 0) {
      // Put back what the ones before had.
      for (std::size_t i = 0; i < previous.size(); ++i) ::sigaction(changed[i], &previous[i], nullptr);
      return -1;
    }
    changed.push_back(s);
    previous.push_back(old);
  }
  sCaught = true;
  return sReadEnd;
}

void releaseTerminationSignals() {
  if (!sCaught) return;
  for (const int s : terminationSignals())
    if (!ignoredAtStart(s)) setDefault(s);
  sCaught = false;
  drain();
}

int terminationSignalPipe() { return sCaught ? sReadEnd : -1; }

CaughtSignal takeCaughtTerminationSignal() {
  CaughtSignal caught;
  if (sReadEnd < 0) return caught;
  unsigned char byte = 0;
  ssize_t n;
  do {
    n = ::read(sReadEnd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) return caught;
  caught.number = byte & 0x7f;
  caught.fromTerminal = (byte & kFromTerminalBit) != 0;
  return caught;
}

bool setTerminationHandler(TerminationHandler handler) {
  const int fd = catchTerminationSignals();
  if (fd < 0) return false;
  programHandler() = std::move(handler);
  // With the event loop already there, it hands over each signal as it
  // comes; otherwise the module starts watching when it is loaded.
  if (gui::moduleLoaded()) gui::module().watchTerminationPipe(fd);
  return true;
}

void clearTerminationHandler() {
  programHandler() = nullptr;
  if (gui::moduleLoaded()) gui::module().watchTerminationPipe(-1);
  releaseTerminationSignals();
}

void deliverPendingTerminationSignals() {
  if (!programHandler()) return;
  for (CaughtSignal s = takeCaughtTerminationSignal(); s.number != 0; s = takeCaughtTerminationSignal()) {
    // A copy: the handler may replace or clear itself.
    const TerminationHandler handler = programHandler();
    if (handler) handler(s.number);
  }
}

void requestTermination(int signalNumber) {
  const TerminationHandler handler = programHandler();
  if (handler) handler(signalNumber);
}

}  // namespace platform
