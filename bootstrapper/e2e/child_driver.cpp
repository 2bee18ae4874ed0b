// A test driver for the runtime installer's start: builds a Bootstrapper
// over a given bootstrapper bundle (as if its executable were
// "<bundle>/Contents/MacOS/Install Sample") and calls installWithInstaller,
// so the start of the downloaded installer can be checked inside the
// emulated Mac without going through a download.
//
//   bootstrapper-child-driver <bundle> <installer path> [validated options...]
// Prints "status <n>" on standard output and exits 0.
//
//   bootstrapper-child-driver --request-during-verification <bundle> <installer> <signature>
// The moment a termination request comes while the downloaded files are
// verified on the main thread: the program's handler is set as the
// application sets it, SIGTERM arrives, the files are verified, and the
// verification's "valid" answer reaches the Bootstrapper before the event
// loop has run (the order in which the request used to be lost). The
// Bootstrapper ends the process itself; "not ended" and 1 otherwise.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Bootstrapper.h"
#include "platform/bundle.h"
#include "platform/termination_signals.h"

namespace {

int requestDuringVerification(Bootstrapper& bootstrapper, const std::string& installer,
                              const std::string& signature) {
  platform::setTerminationHandler([&bootstrapper](int s) { bootstrapper.terminationRequested(s); });
  ::raise(SIGTERM);
  bootstrapper.handleDownloaderDone(
      true, std::make_shared<std::vector<std::string>>(std::vector<std::string>{installer, signature}));
  bootstrapper.handleSignatureDone(true, nullptr);
  std::printf("not ended\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--request-during-verification") {
    const std::shared_ptr<platform::Bundle> bundle = platform::Bundle::bundleWithPath(argv[2]);
    if (!bundle) return 2;
    Bootstrapper bootstrapper({std::string(argv[2]) + "/Contents/MacOS/Install Sample"}, bundle);
    return requestDuringVerification(bootstrapper, argv[3], argv[4]);
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <bundle> <installer> [options...]\n", argv[0]);
    return 2;
  }
  const std::string bundlePath = argv[1];
  const std::shared_ptr<platform::Bundle> bundle = platform::Bundle::bundleWithPath(bundlePath);
  if (!bundle) {
    std::fprintf(stderr, "no bundle at %s\n", bundlePath.c_str());
    return 2;
  }
  Bootstrapper bootstrapper({bundlePath + "/Contents/MacOS/Install Sample"}, bundle);
  const std::vector<std::string> options(argv + 3, argv + argc);
  const int status = bootstrapper.installWithInstaller(argv[2], options);
  std::printf("status %d\n", status);
  return 0;
}
