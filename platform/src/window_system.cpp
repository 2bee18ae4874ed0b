/*
 * Keeps one process-wide handler for an unavailable window system: created on first use, never
 * destroyed, replaced by the setter and read by the getter.
 */
#include "platform/window_system.h"

#include <utility>

#include "platform/no_destructor.h"

namespace platform {
namespace {

WindowSystemUnavailableHandler& handler() {
  static NoDestructor<WindowSystemUnavailableHandler> h;
  return h.get();
}

}  // namespace

void setWindowSystemUnavailableHandler(WindowSystemUnavailableHandler h) { handler() = std::move(h); }

const WindowSystemUnavailableHandler& windowSystemUnavailableHandler() { return handler(); }

}  // namespace platform
