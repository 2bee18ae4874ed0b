// NoDestructor<T>: a T constructed in place and never destroyed, for objects
// with static storage that must outlive everything else in the process.
//
// A function-local `static NoDestructor<T> x(args...)` constructs its T on
// first use (thread-safe, as any local static) and never runs T's destructor,
// not at exit() either. That is what the application object, the toolkit's
// application instance, dialogs still on screen and the launcher's hand-over
// object need: exit() may be called from deep inside their own callbacks, or
// while a later-loaded library's objects still point at them, and tearing
// them down in the middle of that would be a use after free. The memory is
// released with the process; LeakSanitizer does not report it, because the
// storage is reachable from static data.
//
// Header-only and free of Qt: both the core and the GUI module use it.
#pragma once

#include <new>
#include <utility>

namespace platform {

template <typename T>
class NoDestructor {
 public:
  // Constructs the T with `args` (parentheses, not braces). A T whose
  // constructor is private names NoDestructor<T> a friend.
  template <typename... Args>
  explicit NoDestructor(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }

  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;
  // Trivial on purpose: the T inside is left alone.
  ~NoDestructor() = default;

  T& get() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }
  const T& get() const noexcept { return *std::launder(reinterpret_cast<const T*>(storage_)); }
  T& operator*() noexcept { return get(); }
  const T& operator*() const noexcept { return get(); }
  T* operator->() noexcept { return &get(); }
  const T* operator->() const noexcept { return &get(); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace platform
