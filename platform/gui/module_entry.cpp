// The GUI module's entry: the table the core calls through (see
// platform/gui_module.h).
#include "module_parts.h"
#include "platform/gui_module.h"
#include "platform/no_destructor.h"

namespace platform::gui {
namespace {

// Forwards each call of the Module table to the platform::gui function of the same name, declared
// in module_parts.h, passing arguments and results through unchanged. It holds no state of its
// own.
class QtModule final : public Module {
 public:
  // Answers the version constant compiled into this module, kModuleInterfaceVersion, not a value
  // read at run time.
  int interfaceVersion() const override { return kModuleInterfaceVersion; }
  bool displayAvailable() override { return gui::displayAvailable(); }
  bool createApplication(const std::string& programPath) override { return gui::createApplication(programPath); }
  int exec() override { return gui::exec(); }
  void exit(int code) override { gui::exit(code); }
  int runModal(Window& window) override { return gui::runModal(window); }
  void stopModal(int code) override { gui::stopModal(code); }
  void post(std::function<void()> task) override { gui::post(std::move(task)); }
  bool runLoopUntil(const std::function<bool()>& done, double timeoutSeconds) override {
    return gui::runLoopUntil(done, timeoutSeconds);
  }
  // The timer's ownership passes to the caller through the returned unique_ptr.
  std::unique_ptr<Timer> scheduledTimer(double intervalSeconds, bool repeats, std::function<void()> fire) override {
    return gui::scheduledTimer(intervalSeconds, repeats, std::move(fire));
  }
  int runAlertWindow(const AlertContent& alert) override { return gui::runAlertWindow(alert); }
  void watchTerminationPipe(int fd) override { gui::watchTerminationPipe(fd); }
  std::shared_ptr<UrlDownloadService> createDownloadService(UrlDownloadOptions options) override {
    return gui::createDownloadService(std::move(options));
  }
  std::optional<std::string> absoluteUrlString(const std::string& text) override {
    return gui::absoluteUrlString(text);
  }
  std::string formattedDataSize(std::int64_t bytes, const std::string& localeIdentifier) override {
    return gui::formattedDataSize(bytes, localeIdentifier);
  }
};

}  // namespace
}  // namespace platform::gui

// C linkage and default visibility keep this symbol exported under its plain, unmangled name, so
// it can be looked up by that name.
extern "C" __attribute__((visibility("default"))) platform::gui::Module* vantor_gui_module() {
  // A function-local static is built on the first call, and that initialization is thread-safe by
  // the language. Every later call returns the address of the same object, kept inside a
  // NoDestructor.
  static platform::NoDestructor<platform::gui::QtModule> module;
  return &module.get();
}
