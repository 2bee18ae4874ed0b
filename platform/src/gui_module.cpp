// Finding and loading the GUI module (platform/gui_module.h).
#include "platform/gui_module.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/embedded_module.h"
#include "platform/window_system.h"

// Defined when the module is linked into the program; null otherwise (a weak
// reference pulls nothing in).
extern "C" __attribute__((weak)) platform::gui::Module* vantor_gui_module();

namespace platform::gui {
namespace {

Module* loaded = nullptr;

[[noreturn]] void unavailable(const std::string& why) {
  // The name the program was started by, without its folder (as argv[0]).
  std::fprintf(stderr, "%s: the window system cannot be loaded: %s\n", program_invocation_short_name, why.c_str());
  if (const WindowSystemUnavailableHandler handler = windowSystemUnavailableHandler()) handler(why);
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
