// The window system as a whole: what a program is told when it cannot be
// had. Windows, alerts, timers, run loops and downloads load it on their
// first use (the layer's GUI module, platform/gui_module.h); a library it
// needs may be missing on a machine where the program itself starts.
#pragma once

#include <functional>
#include <string>

namespace platform {

// The exit status of a program whose window system cannot be loaded (a
// library of the toolkit is missing): EX_SOFTWARE.
inline constexpr int kWindowSystemUnavailableStatus = 70;

// Called when a service needs the window system (the layer's GUI module) and
// it cannot be loaded, after a message naming `reason` has gone to standard
// error: for a program that has more to do on its way out (a log record). It
// must end the process; when there is none, or it returns, the process exits
// with kWindowSystemUnavailableStatus. Replaces an earlier one; null for none.
using WindowSystemUnavailableHandler = std::function<void(const std::string& reason)>;
void setWindowSystemUnavailableHandler(WindowSystemUnavailableHandler handler);

// The handler set, or null.
const WindowSystemUnavailableHandler& windowSystemUnavailableHandler();

}  // namespace platform
