// The contract between the platform layer's core and its GUI module.
//
// The core (platform_core: POSIX and libplist, no toolkit) serves every
// public header of the layer. What needs the window system or the download
// library is done by the GUI module (platform_gui: Qt, libcurl): the
// application object's event loop, modal loops, windows and alerts, timers,
// the delivery of queued notifications, downloads and locale-aware data
// sizes. The core loads the module the first time one of those is asked for,
// so a run that needs none of them (a program that hands its work to another
// and ends, a version query) never maps Qt or libcurl at all.
//
// Where the module comes from, in this order:
//   1. linked into the program (tests, tools, the launcher's alert part):
//      the program then defines vantor_gui_module itself;
//   2. carried in the section kGuiModuleSection of the running executable's
//      file (the bootstrapper; see vantor_embed_gui_module in
//      platform/CMakeLists.txt): read into an anonymous memory file and
//      loaded from there. Its references to the core are resolved against
//      the executable, which exports the platform layer's symbols.
// A program in which neither is found, or whose module cannot be loaded (a
// library of the window system is missing), ends with a message on standard
// error (see setWindowSystemUnavailableHandler in platform/application.h).
//
// Main thread only, as every service behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/alert.h"
#include "platform/timer.h"
#include "platform/url_download.h"
#include "platform/widgets.h"

namespace platform::gui {

// The section of an executable's file that carries the module's bytes.
inline constexpr char kGuiModuleSection[] = ".vantor_gui_module";

// Changed whenever Module changes, so a module of another build is refused
// rather than called through a different table.
inline constexpr int kModuleInterfaceVersion = 1;

// What the module does for the core. One instance per process, owned by the
// module and never destroyed.
class Module {
 public:
  virtual int interfaceVersion() const = 0;

  // Whether a GUI application could be made now (platform/application.h).
  virtual bool displayAvailable() = 0;
  // Makes the toolkit's application object, a GUI one when a display is
  // usable (or a host already made a GUI one), a console one otherwise;
  // `programPath` is the only argument the toolkit sees. Returns whether it
  // has a display. Called once, by the core's Application constructor.
  virtual bool createApplication(const std::string& programPath) = 0;

  // The application's event loop: runs until exit(); returns its code.
  virtual int exec() = 0;
  virtual void exit(int code) = 0;
  // A modal loop for `window` (which must come from this module); see
  // Application::runModalForWindow.
  virtual int runModal(Window& window) = 0;
  virtual void stopModal(int code) = 0;
  // Runs `task` from the event loop after the current callback has returned.
  virtual void post(std::function<void()> task) = 0;
  virtual bool runLoopUntil(const std::function<bool()>& done, double timeoutSeconds) = 0;

  virtual std::unique_ptr<Timer> scheduledTimer(double intervalSeconds, bool repeats,
                                                std::function<void()> fire) = 0;
  // Shows `alert` as a window (the application has a display; `alert` has at
  // least one button). Returns 1000 + the pressed button's index.
  virtual int runAlertWindow(const AlertContent& alert) = 0;

  // Hands each signal that arrives in the termination pipe `fd` to the
  // core's handler from the event loop, and a broken display connection to
  // it as SIGHUP (platform/termination_signals.h); a negative `fd` stops
  // watching the pipe. Idempotent.
  virtual void watchTerminationPipe(int fd) = 0;

  virtual std::shared_ptr<UrlDownloadService> createDownloadService(UrlDownloadOptions options) = 0;
  virtual std::optional<std::string> absoluteUrlString(const std::string& text) = 0;
  virtual std::string formattedDataSize(std::int64_t bytes, const std::string& localeIdentifier) = 0;

 protected:
  ~Module() = default;
};

// ---- Served by the core ---------------------------------------------------

// The module, loaded on the first call (see above for where from). Never
// returns when it cannot be loaded.
Module& module();

// Whether module() has been called successfully, so a service can act on the
// module only when it is there anyway (the termination watch).
bool moduleLoaded();

}  // namespace platform::gui

// The module's entry: the one symbol the core looks up in a loaded module.
extern "C" platform::gui::Module* vantor_gui_module();
