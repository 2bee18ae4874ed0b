// Windows and controls as the system's code sees them. The Qt widgets behind
// them stay inside the platform layer; the system's code holds these as
// not-owned outlets (plain pointers) filled from an interface file. Unit tests
// may implement them with small recording fakes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What assistive technology (a screen reader) says of a window or control:
// its name (the label read first) and its description (read after it, or on
// request). Both replace the earlier values. The default does nothing, for
// stand-ins that nobody reads.
class Accessible {
 public:
  virtual ~Accessible() = default;
  virtual void setAccessibilityLabel(const std::string& /*name*/) {}
  virtual void setAccessibilityHelp(const std::string& /*description*/) {}
};

class Window : public Accessible {
 public:
  ~Window() override = default;
  virtual void setTitle(const std::string& title) = 0;
  virtual std::string title() const = 0;
  // Shows the window in front of the others and gives it the keyboard.
  virtual void makeKeyAndOrderFront() = 0;
  // Hides the window (it can be shown again).
  virtual void close() = 0;
  virtual bool isVisible() const = 0;
  // What a person's request to close the window does: the window manager's
  // close button (or its close key) and Escape. With an action set the
  // request only calls it, from the event loop, and the window stays as it
  // is; the action decides (for example to act as the window's Cancel
  // button, or to ignore the request). With none (null, the default) the
  // window hides. Closing a window never ends the event loop either way.
  virtual void setCloseRequestAction(std::function<void()> /*action*/) {}
};

class Button : public Accessible {
 public:
  ~Button() override = default;
  virtual void setTitle(const std::string& title) = 0;
  virtual std::string title() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool isEnabled() const = 0;
  // The action sent when the user presses the button (replaces the previous).
  virtual void setAction(std::function<void()> action) = 0;
};

class TextField : public Accessible {
 public:
  ~TextField() override = default;
  virtual void setStringValue(const std::string& text) = 0;
  virtual std::string stringValue() const = 0;
};

class ProgressIndicator : public Accessible {
 public:
  ~ProgressIndicator() override = default;
  // Determinate indicator over [min, max]; values outside are shown clamped.
  virtual void setRange(double min, double max) = 0;
  virtual void setDoubleValue(double value) = 0;
  virtual double doubleValue() const = 0;
  // An indeterminate indicator shows that work goes on without telling how
  // much is done (a moving busy animation); the value is kept and shown
  // again when it becomes determinate. Determinate by default.
  virtual void setIndeterminate(bool indeterminate) = 0;
  virtual bool isIndeterminate() const = 0;
  // A hidden indicator takes no room in its window.
  virtual void setHidden(bool hidden) = 0;
  virtual bool isHidden() const = 0;
};

// One span of text: plain, or a link to `link` (shown blue and underlined).
struct TextRun {
  std::string text;                 // UTF-8
  std::optional<std::string> link;  // the address of a link run
  bool operator==(const TextRun&) const = default;
};
using AttributedText = std::vector<TextRun>;

class TextView : public Accessible {
 public:
  ~TextView() override = default;
  // Replaces the whole content.
  virtual void setAttributedText(const AttributedText& text) = 0;
  // The content as the view holds it: maximal runs of equal attributes.
  virtual AttributedText attributedText() const = 0;
};

}  // namespace platform
