// The pieces the GUI module's entry (module_entry.cpp) is made of, one group per
// source file. Private to the module.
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

// application_qt.cpp: the toolkit's application object and its loops.
bool displayAvailable();
bool createApplication(const std::string& programPath);
int exec();
void exit(int code);
int runModal(Window& window);
void stopModal(int code);
void post(std::function<void()> task);

// run_loop_qt.cpp
bool runLoopUntil(const std::function<bool()>& done, double timeoutSeconds);

// timer_qt.cpp
std::unique_ptr<Timer> scheduledTimer(double intervalSeconds, bool repeats, std::function<void()> fire);

// alert_qt.cpp
int runAlertWindow(const AlertContent& alert);

// termination_watch_qt.cpp
void watchTerminationPipe(int fd);

// url_download_curl.cpp
std::shared_ptr<UrlDownloadService> createDownloadService(UrlDownloadOptions options);
std::optional<std::string> absoluteUrlString(const std::string& text);

// data_size_qt.cpp
std::string formattedDataSize(std::int64_t bytes, const std::string& localeIdentifier);

}  // namespace platform::gui
