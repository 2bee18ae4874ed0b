#include "RuntimeEntry.h"

#include <dlfcn.h>

#include <cstdint>

#include "LauncherExitCode.h"
#include "LibInstall.h"
#include "MissingRuntimeAlert.h"
#include "platform/file_manager.h"
#include "platform/no_destructor.h"
#include "platform/paths.h"

namespace objrt = vantor::objrt;

namespace {
constexpr const char* kRuntimeExecutable = "Versions/1.0/Brenmoor Vantor_64";
constexpr const char* kEntryClassName = "EntryPoints";
}  // namespace

int LocateAndLoadRuntime(std::unique_ptr<objrt::Object>& entryObject,
                         std::optional<std::string>& runtimeFolder) {
  const std::optional<std::string> location = install::getRuntimeLocation();
  if (!location) return launcher::RuntimeNotFound;

  const std::string path = platform::appendPathComponent(*location, kRuntimeExecutable);
  // Only a regular file is handed to the loader: it opens what it is given
  // and waits there for ever when that is a FIFO (and reads a device without
  // end), so the alert would never come. Anything else fails to load, as a
  // missing file does. (A file swapped for a FIFO between this check and the
  // load is out of reach: the framework folder is the administrator's.)
  if (!platform::isRegularFileAtPath(path)) return launcher::RuntimeUnavailable;
  // The handle is not kept: the runtime is never unloaded, it owns the process
  // from the hand-over on. Loading runs the library's constructors, which
  // register its classes.
  if (dlopen(path.c_str(), RTLD_LAZY) == nullptr) return launcher::RuntimeUnavailable;

  // The class is asked for through its bundle, as the platform's launchers
  // do, so that an EntryPoints from anywhere but the loaded runtime's own
  // image is not taken for it.
  const std::optional<objrt::Bundle> bundle = objrt::bundleForClass(objrt::lookUpClass(kEntryClassName));
  if (!bundle) return launcher::RuntimeUnavailable;
  const objrt::Class* entryClass = bundle->classNamed(kEntryClassName);
  if (entryClass == nullptr) return launcher::RuntimeUnavailable;

  entryObject = objrt::init(*entryClass, objrt::alloc(*entryClass));
  if (!entryObject) return launcher::RuntimeUnavailable;

  runtimeFolder = platform::deletingLastPathComponent(path);
  return launcher::RuntimeLoaded;
}

int LaunchRuntimeEntry(const char* selectorName) {
  // The entry object is held for the rest of the process and never released:
  // not on return, and not at exit either, where its destructor would run
  // after the runtime's own statics are gone (the runtime was loaded later,
  // so its exit handlers run first), or while the entry method is still on
  // the stack when the application calls exit(). So the holder lives in
  // static storage that is never destroyed. The folder string lives in this
  // frame, which outlasts the hand-over.
  static platform::NoDestructor<std::unique_ptr<objrt::Object>> holder;
  std::unique_ptr<objrt::Object>& entryObject = holder.get();
  std::optional<std::string> runtimeFolder;

  if (LocateAndLoadRuntime(entryObject, runtimeFolder) == launcher::RuntimeLoaded) {
    try {
      const std::string selector(selectorName);
      objrt::String argument(*runtimeFolder);
      const objrt::Result result = objrt::performSelector(*entryObject, selector, &argument);
      // The runtime gives its exit status in the low 32 bits.
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(result));
    } catch (const objrt::Exception&) {
      // Ended here, neither shown nor logged: the user gets the same alert as
      // for a runtime that cannot be found.
    }
  }
  return ShowMissingRuntimeAlert();
}
