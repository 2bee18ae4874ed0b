// Finding and loading the GUI module (platform/gui_module.h).
#include "platform/gui_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/application.h"
#include "platform/embedded_module.h"
#include "platform/no_destructor.h"
#include "platform/paths.h"
#include "platform/process.h"

// Defined when the module is linked into the program; null otherwise (a weak
// reference pulls nothing in).
extern "C" __attribute__((weak)) platform::gui::Module* vantor_gui_module();

namespace platform::gui {
namespace {

Module* loaded = nullptr;

WindowSystemUnavailableHandler& unavailableHandler() {
  static NoDestructor<WindowSystemUnavailableHandler> handler;
  return handler.get();
}

[[noreturn]] void unavailable(const std::string& why) {
  const std::vector<std::string>& arguments = processArguments();
  const std::string program = arguments.empty() ? std::string("vantor") : lastPathComponent(arguments.front());
  std::fprintf(stderr, "%s: the window system cannot be loaded: %s\n", program.c_str(), why.c_str());
  if (const WindowSystemUnavailableHandler handler = unavailableHandler()) handler(why);
  std::exit(kWindowSystemUnavailableStatus);
}

Module* load() {
  if (vantor_gui_module != nullptr) return vantor_gui_module();
  std::string error;
  // RTLD_LOCAL: the toolkit's symbols stay out of the global scope; the
  // module reaches the core through the symbols the program exports, and the
  // core reaches the module only through its entry.
  void* handle = loadEmbeddedModule(kGuiModuleSection, "vantor-gui-module", RTLD_NOW | RTLD_LOCAL, &error);
  if (handle == nullptr) unavailable(error);
  using Entry = Module* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle, "vantor_gui_module"));
  if (entry == nullptr) unavailable("the module has no entry");
  Module* module = entry();
  if (module == nullptr || module->interfaceVersion() != kModuleInterfaceVersion)
    unavailable("the module belongs to another build");
  return module;
}

}  // namespace

Module& module() {
  if (loaded == nullptr) loaded = load();
  return *loaded;
}

bool moduleLoaded() { return loaded != nullptr; }

}  // namespace platform::gui

namespace platform {

void setWindowSystemUnavailableHandler(WindowSystemUnavailableHandler handler) {
  gui::unavailableHandler() = std::move(handler);
}

}  // namespace platform
