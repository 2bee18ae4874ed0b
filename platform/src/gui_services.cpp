// The public services that the GUI module does: each call loads the module on
// first use and hands the work to it (platform/gui_module.h).
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/data_size.h"
#include "platform/gui_module.h"
#include "platform/run_loop.h"
#include "platform/timer.h"
#include "platform/url_download.h"

namespace platform {
namespace {

// The application object first: every service below runs on its loop.
gui::Module& moduleWithApplication() {
  Application::sharedApplication();
  return gui::module();
}

}  // namespace

int runAlert(const AlertContent& alert) {
  AlertContent shown = alert;
  if (shown.buttons.empty()) shown.buttons.push_back("OK");
  gui::Module& module = moduleWithApplication();
  if (!Application::sharedApplication().hasDisplay()) {
    writeConsoleAlert(shown.messageText, shown.informativeText, shown.buttons);
    return 1000;
  }
  return module.runAlertWindow(shown);
}

bool runLoopUntil(const std::function<bool()>& done, double timeoutSeconds) {
  return moduleWithApplication().runLoopUntil(done, timeoutSeconds);
}

void runLoopFor(double seconds) {
  runLoopUntil([] { return false; }, seconds);
}

std::unique_ptr<Timer> Timer::scheduledTimer(double intervalSeconds, bool repeats, std::function<void()> fire) {
  return moduleWithApplication().scheduledTimer(intervalSeconds, repeats, std::move(fire));
}

std::string formattedDataSize(std::int64_t bytes, const std::string& localeIdentifier) {
  return gui::module().formattedDataSize(bytes, localeIdentifier);
}

std::optional<std::string> absoluteUrlString(const std::string& text) {
  return gui::module().absoluteUrlString(text);
}

std::shared_ptr<UrlDownloadService> UrlDownloadService::sharedService() {
  static const std::shared_ptr<UrlDownloadService> service = create({});
  return service;
}

std::shared_ptr<UrlDownloadService> UrlDownloadService::create(UrlDownloadOptions options) {
  return moduleWithApplication().createDownloadService(std::move(options));
}

}  // namespace platform
