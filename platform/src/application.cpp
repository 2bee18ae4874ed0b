// The application object and the program entry. The object itself is the
// core's; its event loop, modal loops and display are the GUI module's,
// which making the object loads (platform/gui_module.h).
#include "platform/application.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <optional>
#include <vector>

#include "platform/gui_module.h"
#include "platform/interface_file.h"
#include "platform/process.h"
#include "platform/termination_signals.h"

namespace platform {
namespace {

// The path the toolkit is told the program has: argv[0] of applicationMain,
// else the process's first argument.
std::optional<std::string> programPathGiven;

std::string programPath() {
  if (programPathGiven) return *programPathGiven;
  const std::vector<std::string>& arguments = processArguments();
  return arguments.empty() ? std::string() : arguments.front();
}

// applicationMain sends the launch itself, before the module exists; run()
// must not send it a second time.
bool launchSent = false;

}  // namespace

bool displayAvailable() { return gui::module().displayAvailable(); }

Application::Application() {
  gui::Module& module = gui::module();
  hasDisplay_ = module.createApplication(programPath());
  // A termination handler set before the loop existed is served by it from
  // now on.
  if (const int pipe = terminationSignalPipe(); pipe >= 0) module.watchTerminationPipe(pipe);
}

Application& Application::sharedApplication() {
  static NoDestructor<Application> app;
  return app.get();
}

int Application::run() {
  if (exitBeforeLoop_) return *std::exchange(exitBeforeLoop_, std::nullopt);
  if (!launchSent) {
    launchSent = true;
    gui::module().post([this] {
      if (delegate_) delegate_->applicationDidFinishLaunching();
    });
  }
  ++loopDepth_;
  const int code = gui::module().exec();
  --loopDepth_;
  return code;
}

void Application::terminate(int code) {
  // The toolkit ignores an exit asked for before its loop runs; the code is
  // kept for run() instead, so a launch that ends the program's work at once
  // still ends the loop it is followed by.
  if (loopDepth_ == 0) {
    exitBeforeLoop_ = code;
    return;
  }
  gui::module().exit(code);
}

int Application::runModalForWindow(Window& window) {
  if (!hasDisplay_) return kModalResponseAbort;
  ++modalDepth_;
  const int code = gui::module().runModal(window);
  --modalDepth_;
  return code;
}

void Application::stopModalWithCode(int code) { gui::module().stopModal(code); }

int applicationMain(int argc, char** argv, const std::string& mainInterfaceName) {
  if (argc > 0 && argv != nullptr && argv[0] != nullptr) programPathGiven = argv[0];
  std::unique_ptr<InterfaceFile> mainInterface = loadInterfaceFile(mainInterfaceName);
  if (!mainInterface) {
    std::fprintf(stderr, "%s: no interface file named \"%s\"\n", programPath().c_str(),
                 mainInterfaceName.c_str());
    return 1;
  }
  ApplicationDelegate* delegate = mainInterface->applicationDelegate();
  // The main interface owns the delegate and lives as long as the process:
  // it is handed to storage that is never destroyed rather than destroyed
  // on return.
  static NoDestructor<std::vector<std::unique_ptr<InterfaceFile>>> keep;
  keep.get().push_back(std::move(mainInterface));

  // The launch comes before the application object: a program that does its
  // work and ends there (hands it to another program, answers a query)
  // never loads the window system. Whatever it starts that needs the event
  // loop (a window, a download, a timer) loads it, and the loop runs below.
  launchSent = true;
  if (delegate != nullptr) delegate->applicationDidFinishLaunching();
  Application& app = Application::sharedApplication();
  app.setDelegate(delegate);
  return app.run();
}

}  // namespace platform
