// The Downloader's progress window: the interface file "ProgressWindow"
// (ProgressWindow.ui, part of the main interface) with the "please wait"
// text, a determinate bar 0..100, a line of figures with a busy indicator
// beside it, and the Cancel button, wired to a Downloader:
//   - the Downloader's progressWindow outlet is this controller, which shows
//     the window (not shown at start) with the current texts: the title from
//     the title source (the Bootstrapper's localizedWindowTitle), the text
//     localizedPleaseWait, the button title localizedCancel, all read when
//     the window comes to the front, since they are set after the interface
//     was loaded;
//   - progressBar is bound to the observable "currentProgressPercent";
//   - cancelButton's action is stopDownLoad;
//   - while the window is shown, the line "figuresText" tells what is
//     happening without words (ProgressFigures: "12.3 MB / 48.0 MB ·
//     1.2 MB/s · 0:42"), sampled from the Downloader's byte counts four
//     times a second; when the response announced no length, the line shows
//     the bytes received and "busyIndicator" (hidden otherwise) moves, while
//     the bar stays where currentProgressPercent puts it (0). Sizes are
//     written in the locale of the language the catalogue chose (its
//     record's code; English for the fallback), or the one given with
//     setFiguresLocale;
//   - every control gets an accessible name and description made of the
//     window's own texts, so a screen reader tells what each one is.
// Without a display there are no widgets: when standard error is a terminal
// the controller draws a one-line progress there instead ("please wait"
// text, the percentage and the same figures), redrawn in place at most four
// times a second; otherwise nothing is shown.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/interface_file.h"
#include "ProgressFigures.h"
#include "platform/key_value.h"
#include "platform/timer.h"
#include "platform/widgets.h"

class Downloader;

inline constexpr char kProgressWindowInterfaceName[] = "ProgressWindow";

class ProgressWindowController : public platform::Window {
 public:
  // Loads "ProgressWindow" and connects it to `downloader` (not owned; it
  // must outlive the controller: adopt the Downloader into the main interface
  // before the controller). `windowTitle` gives the title when the window is
  // shown (may be empty: no title).
  static std::unique_ptr<ProgressWindowController> connect(Downloader& downloader,
                                                           std::function<std::string()> windowTitle);
  // The same over an interface file the caller loaded (tests).
  ProgressWindowController(Downloader& downloader, std::unique_ptr<platform::InterfaceFile> file,
                           std::function<std::string()> windowTitle, bool consoleLine);
  ~ProgressWindowController() override;

  // Window: what the Downloader's progressWindow outlet calls.
  void setTitle(const std::string& title) override;
  std::string title() const override;
  void makeKeyAndOrderFront() override;
  void close() override;
  bool isVisible() const override;
  void setAccessibilityLabel(const std::string& name) override;
  void setAccessibilityHelp(const std::string& description) override;

  // The locale the figures are written in (a BCP 47 style identifier such
  // as "de"); empty (the default) means the language the catalogue chose.
  void setFiguresLocale(std::string localeIdentifier) { figuresLocale_ = std::move(localeIdentifier); }
  std::string figuresLocale() const;

  // How often the figures are sampled and redrawn while shown.
  static constexpr double kFiguresInterval = 0.25;

  // The loaded file (outlets by name), for tests and screenshots.
  platform::InterfaceFile& interfaceFile() { return *file_; }

 private:
  void startFigures();
  void stopFigures();
  void updateFigures();
  void drawConsoleLine();
  // A person asked to close the window: the Cancel button's action when it
  // is enabled, nothing otherwise.
  void closeRequested();

  Downloader& downloader_;
  std::unique_ptr<platform::InterfaceFile> file_;
  std::function<std::string()> windowTitle_;
  platform::Window* window_ = nullptr;
  platform::TextField* text_ = nullptr;
  platform::ProgressIndicator* bar_ = nullptr;
  platform::Button* button_ = nullptr;
  platform::TextField* figuresText_ = nullptr;
  platform::ProgressIndicator* busy_ = nullptr;
  platform::KeyValueObservable::ObserverToken barToken_ = 0;
  std::unique_ptr<platform::Timer> timer_;
  ProgressFigures figures_;
  std::string figuresLocale_;
  bool consoleLine_ = false;
  bool consoleVisible_ = false;
  std::string lastConsoleLine_;
};
