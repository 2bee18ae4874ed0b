/*
 * Connects a Downloader to the widgets of the "ProgressWindow" interface file, or, when there is
 * no window but standard error is a terminal, to a single console line. The constructor looks up
 * the outlets, hands the bar and button to the Downloader and binds the bar to
 * "currentProgressPercent". makeKeyAndOrderFront fills the texts and accessibility strings, then
 * starts a repeating timer. On each tick, updateFigures samples the Downloader's byte counts into
 * a ProgressFigures and redraws the figures line or console line. close stops the timer, and the
 * destructor detaches everything it attached, so the Downloader never calls into a destroyed
 * controller.
 */
#include "ProgressWindow.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "Downloader.h"
#include "LocalizedStrings.h"
#include "embeddedmessages.h"
#include "platform/application.h"

namespace {

// Code points, for erasing the rest of a longer console line.
std::size_t codePoints(const std::string& s) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). For example, "é" is 0xC3
  // 0xA9 and counts as 1, and " · " is 4 bytes but counts as 3.
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::unique_ptr<ProgressWindowController> ProgressWindowController::connect(
    Downloader& downloader, std::function<std::string()> windowTitle) {
  // Without a loaded file an empty InterfaceFile is used, so file_ is never null and
  // interfaceFile() can always dereference it.
  auto file = platform::loadInterfaceFile(kProgressWindowInterfaceName);
  if (!file) file = std::make_unique<platform::InterfaceFile>();
  // The console line is used only when there is no display and file descriptor 2 is a terminal;
  // isatty returns 1 only for a terminal.
  const bool console = !platform::Application::sharedApplication().hasDisplay() && ::isatty(2) == 1;
  return std::make_unique<ProgressWindowController>(downloader, std::move(file), std::move(windowTitle),
                                                    console);
}

ProgressWindowController::ProgressWindowController(Downloader& downloader,
                                                   std::unique_ptr<platform::InterfaceFile> file,
                                                   std::function<std::string()> windowTitle,
                                                   bool consoleLine)
    : downloader_(downloader),
      file_(std::move(file)),
      windowTitle_(std::move(windowTitle)),
      consoleLine_(consoleLine) {
  // Each outlet may be null, and every later use checks for that.
  window_ = file_->window();
  text_ = file_->textField("pleaseWaitText");
  bar_ = file_->progressIndicator("progressBar");
  button_ = file_->button("cancelButton");
  figuresText_ = file_->textField("figuresText");
  busy_ = file_->progressIndicator("busyIndicator");

  // These Downloader outlets point back at this controller; the destructor clears each one only
  // while it still holds this controller's value.
  downloader_.setProgressWindow(this);
  downloader_.setProgressBar(bar_);
  downloader_.setCancelButton(button_);
  if (bar_) {
    // The range 0..100 matches the percentage scale of currentProgressPercent.
    bar_->setRange(0.0, 100.0);
    // The binding: the bar follows the observable value, the Downloader
    // never talks to the bar itself.
    barToken_ = downloader_.addObserver(
        "currentProgressPercent",
        [bar = bar_](const std::string&, const platform::Value& v) { bar->setDoubleValue(platform::doubleFromValue(v)); },
        true);
  }
  if (busy_) {
    busy_->setIndeterminate(true);
    busy_->setHidden(true);
  }
  if (button_) {
    button_->setEnabled(false);
    // The action captures this, so the destructor removes it before the controller goes away.
    button_->setAction([this] { downloader_.stopDownLoad(this); });
  }
  // Closing the window (its close button, Escape) is the Cancel button: while
  // a transfer runs it stops it; otherwise the window stays, as the disabled
  // button does nothing.
  if (window_) window_->setCloseRequestAction([this] { closeRequested(); });
}

// The close action and the timer go first, so that no callback reaches updateFigures or
// closeRequested while the members are being torn down.
ProgressWindowController::~ProgressWindowController() {
  if (window_) window_->setCloseRequestAction(nullptr);
  timer_.reset();
  if (barToken_) downloader_.removeObserver(barToken_);
  if (button_) button_->setAction(nullptr);
  if (downloader_.progressWindow() == this) downloader_.setProgressWindow(nullptr);
  if (downloader_.progressBar() == bar_) downloader_.setProgressBar(nullptr);
  if (downloader_.cancelButton() == button_) downloader_.setCancelButton(nullptr);
}

void ProgressWindowController::closeRequested() {
  // Without a button, whether the Downloader has a transfer decides if a close request cancels.
  const bool cancellable = button_ != nullptr ? button_->isEnabled() : downloader_.hasTransfer();
  if (cancellable) downloader_.stopDownLoad(this);
}

void ProgressWindowController::setTitle(const std::string& title) {
  if (window_) window_->setTitle(title);
}

std::string ProgressWindowController::title() const { return window_ ? window_->title() : std::string(); }

void ProgressWindowController::setAccessibilityLabel(const std::string& name) {
  if (window_) window_->setAccessibilityLabel(name);
}

void ProgressWindowController::setAccessibilityHelp(const std::string& description) {
  if (window_) window_->setAccessibilityHelp(description);
}

std::string ProgressWindowController::figuresLocale() const {
  if (!figuresLocale_.empty()) return figuresLocale_;
  const int index = embeddedStringLocaleIndex();
  // The fallback record (and no choice yet) writes English.
  if (index < 0 || index >= kFallbackLanguageIndex) return "en";
  return allMessages[index].languageCode;
}

void ProgressWindowController::makeKeyAndOrderFront() {
  if (window_) {
    // The title is read when the window is shown. Without a title source, the window's existing
    // title is kept and is not set again.
    const std::string title = windowTitle_ ? windowTitle_() : window_->title();
    const std::string& pleaseWait = downloader_.localizedPleaseWait();
    const std::string& cancel = downloader_.localizedCancel();
    if (windowTitle_) window_->setTitle(title);
    if (text_) text_->setStringValue(pleaseWait);
    if (button_) button_->setTitle(cancel);
    // Names and descriptions from the window's own texts: the bar and the
    // busy indicator are what the user waits for, the button cancels the
    // installation the title names. The figures go into the descriptions as
    // they change (updateFigures).
    window_->setAccessibilityLabel(title);
    window_->setAccessibilityHelp(pleaseWait);
    if (text_) {
      text_->setAccessibilityLabel(pleaseWait);
      text_->setAccessibilityHelp(title);
    }
    if (bar_) bar_->setAccessibilityLabel(pleaseWait);
    if (busy_) busy_->setAccessibilityLabel(pleaseWait);
    if (figuresText_) figuresText_->setAccessibilityHelp(pleaseWait);
    if (button_) {
      button_->setAccessibilityLabel(cancel);
      button_->setAccessibilityHelp(title);
    }
    // The figures start before the window comes to the front, so the first frame already shows a
    // line.
    startFigures();
    window_->makeKeyAndOrderFront();
    return;
  }
  if (consoleLine_) {
    consoleVisible_ = true;
    // Clearing the last line makes the first draw print in full with no padding.
    lastConsoleLine_.clear();
    startFigures();
  }
}

void ProgressWindowController::close() {
  stopFigures();
  if (window_) {
    window_->close();
    return;
  }
  // The newline ends the redrawn line so later output starts on a fresh line; consoleVisible_
  // makes it happen once per showing.
  if (consoleLine_ && consoleVisible_) {
    consoleVisible_ = false;
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
}

bool ProgressWindowController::isVisible() const { return window_ ? window_->isVisible() : consoleVisible_; }

void ProgressWindowController::startFigures() {
  // Samples from an earlier showing are dropped so they cannot skew the speed. The immediate
  // update fills the line without waiting one interval, and the timer guard keeps a second show
  // from adding a second timer.
  figures_.reset();
  updateFigures();
  if (!timer_) timer_ = platform::Timer::scheduledTimer(kFiguresInterval, true, [this] { updateFigures(); });
}

void ProgressWindowController::stopFigures() {
  timer_.reset();
  figures_.reset();
  if (figuresText_) figuresText_->setStringValue("");
  if (busy_) busy_->setHidden(true);
}

void ProgressWindowController::updateFigures() {
  // Sampled on every tick; ProgressFigures starts over by itself when the count drops or the
  // announced length changes.
  const std::int64_t received = downloader_.bytesReceived();
  const std::int64_t expected = downloader_.expectedBytes();
  figures_.sample(ProgressFigures::Clock::now(), received, expected);
  const std::string line = figures_.text(figuresLocale());
  if (figuresText_) {
    figuresText_->setStringValue(line);
    figuresText_->setAccessibilityLabel(line);
  }
  if (bar_) bar_->setAccessibilityHelp(line);
  if (busy_) {
    // Only once data flows without a length: before the response nobody
    // knows yet whether one will be announced.
    busy_->setHidden(!(expected <= 0 && received > 0 && downloader_.hasTransfer()));
    busy_->setAccessibilityHelp(line);
  }
  drawConsoleLine();
}

void ProgressWindowController::drawConsoleLine() {
  if (!consoleLine_ || !consoleVisible_) return;
  const double percent = downloader_.currentProgressPercent();
  // The percentage is clamped to 0..100 and rounded, so 99.6 gives 100 and -3 gives 0. The "%3d"
  // width keeps " 7%" and "100%" the same length.
  const int shown = static_cast<int>(std::lround(std::fmin(std::fmax(percent, 0.0), 100.0)));
  char head[16];
  std::snprintf(head, sizeof head, " %3d%%", shown);
  std::string line = downloader_.localizedPleaseWait() + head;
  const std::string figures = figures_.text(figuresLocale());
  if (!figures.empty()) line += "  " + figures;
  // An unchanged line is not written again.
  if (line == lastConsoleLine_) return;
  // One line, redrawn in place; blanks cover what a longer line left.
  const std::size_t now = codePoints(line), before = codePoints(lastConsoleLine_);
  std::string out = "\r" + line;
  if (before > now) out += std::string(before - now, ' ');
  lastConsoleLine_ = line;
  std::fputs(out.c_str(), stderr);
  std::fflush(stderr);
}
