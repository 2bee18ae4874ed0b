// The progress window wired to a real Downloader: in this process on Qt's
// offscreen platform (real widgets, no server), during a real download from
// the loopback server; its figures against the bytes the server sent, read
// also the way a screen reader reads them (Qt's accessibility interface);
// the console line without a display; and the Cancel button pressed with a
// real key event on an X server (Xvfb), in the probe program that runs a list
// the way the bootstrapper does.
#include "ProgressWindow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>

#include "DownloadServer.h"
#include "Downloader.h"
#include "LocalizedStrings.h"
#include "embeddedmessages.h"
#include "gui_test_support.h"
#include "platform/application.h"
#include "platform/data_size.h"
#include "platform/run_loop.h"
#include "support/Xvfb.h"
#include "support/ScratchFolder.h"

#ifndef DOWNLOAD_PROBE_PATH
#error "DOWNLOAD_PROBE_PATH must name vantor-download-probe"
#endif

namespace {

using vantor::testing::DownloadServer;
using vantor::testing::DownloadServerOptions;

// What WatchedDownloader records once, mid-transfer; bar and progress start at -1, so a snapshot
// that was never filled in cannot pass for zero progress.
struct Snapshot {
  bool visible = false;
  std::string title, text, buttonTitle;
  bool enabled = false;
  double bar = -1, progress = -1;
};

// Looks at the window while the transfer runs, once past the threshold.
class WatchedDownloader : public Downloader {
 public:
  using Downloader::Downloader;
  // Set by the test after connect; while it is null, no snapshot is taken.
  ProgressWindowController* controller = nullptr;
  // Stays empty until the first data callback after progress rises above zero, and is filled only
  // once, so it holds the earliest moment past zero rather than the end.
  std::optional<Snapshot> during;
  // The base class runs first so that currentProgressPercent already counts the bytes just
  // received. The widgets are read here, during the transfer, because the tests show that after
  // completion the window is hidden and the bar is back at 0.
  void didReceiveDataOfLength(platform::UrlDownload& d, std::uint64_t n) override {
    Downloader::didReceiveDataOfLength(d, n);
    if (!during && currentProgressPercent() > 0 && controller) {
      auto& f = controller->interfaceFile();
      Snapshot s;
      s.visible = f.window()->isVisible();
      s.title = f.window()->title();
      s.text = f.textField("pleaseWaitText")->stringValue();
      s.buttonTitle = f.button("cancelButton")->title();
      s.enabled = f.button("cancelButton")->isEnabled();
      s.bar = f.progressIndicator("progressBar")->doubleValue();
      // Taken in the same callback as the bar value, so the test can compare the two exactly.
      s.progress = currentProgressPercent();
      during = s;
    }
  }
};

class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test of the fixture needs widgets; without a display they would not exist.
    ASSERT_TRUE(platform::Application::sharedApplication().hasDisplay())
        << "runs on the offscreen platform (QT_QPA_PLATFORM=offscreen)";
    // For the length of each test, the temporary directory is a scratch folder; TearDown drops the
    // variable again.
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    // Seed 1 makes the 524,288-byte file the same on every run; the figures test relies on that
    // total, shown as 524,3 kB.
    std::mt19937 gen(1);
    std::string data(512 * 1024, '\0');
    for (auto& c : data) c = static_cast<char>(gen());
    std::ofstream(root_.path() + "/large", std::ios::binary) << data;
    DownloadServerOptions options;
    options.root = root_.path();
    // The served file goes out in small delayed pieces, so data callbacks arrive while the window
    // is up and progress passes zero before the end.
    options.slowPieceBytes = 32 * 1024;
    options.slowPieceDelayMs = 20;
    server_ = std::make_unique<DownloadServer>(options);
    ASSERT_TRUE(server_->ok());
    service_ = platform::UrlDownloadService::create(
        {{DownloadServer::readFile(DownloadServer::demoCaCertificatePath())}, 16});
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  // The observer is registered before startDownload so that a completion posted early is not
  // missed. It is removed afterwards because its lambda writes to `done`, a local of this frame. A
  // run that does not finish within 30 s fails the expectation and then returns.
  void runList(Downloader& d, const std::string& path) {
    bool done = false;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, "InstallerDownloadDone", &d, [&](const platform::Notification&) { done = true; });
    // A list of exactly one URL, so the done notification belongs to this file alone.
    d.setUrlStrings(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{server_->url(path)}));
    d.startDownload("InstallerDownloadDone");
    EXPECT_TRUE(platform::runLoopUntil([&] { return done; }, 30));
    platform::NotificationCenter::defaultCenter().removeObserver(this);
  }

  vantortest::ScratchFolder root_, tmp_;
  std::unique_ptr<DownloadServer> server_;
  std::shared_ptr<platform::UrlDownloadService> service_;
};

TEST_F(ProgressWindowTest, TheWindowFollowsTheDownloader) {
  WatchedDownloader d(service_);
  // The lambda supplies the window title, which the snapshot later compares.
  auto controller = ProgressWindowController::connect(d, [] { return std::string("Install Sample"); });
  // Set before the download starts, so every data callback can see the controller.
  d.controller = controller.get();
  auto& file = controller->interfaceFile();
  ASSERT_NE(file.window(), nullptr);
  ASSERT_NE(file.textField("pleaseWaitText"), nullptr);
  ASSERT_NE(file.progressIndicator("progressBar"), nullptr);
  ASSERT_NE(file.button("cancelButton"), nullptr);
  // connect hands the controller and its widgets to the downloader as outlets; the next two lines
  // check that they are the same objects.
  EXPECT_EQ(d.progressWindow(), controller.get());
  EXPECT_EQ(d.progressBar(), file.progressIndicator("progressBar"));
  EXPECT_EQ(d.cancelButton(), file.button("cancelButton"));
  // Before any transfer, the window is hidden and Cancel cannot be pressed.
  EXPECT_FALSE(file.window()->isVisible()) << "not shown at start";
  EXPECT_FALSE(file.button("cancelButton")->isEnabled());

  // The texts arrive after the interface was loaded, as in the program.
  d.setLocalizedPleaseWait("Bitte warten...");
  // Both texts are set after connect and must still reach the already-loaded widgets.
  d.setLocalizedCancel("Abbrechen");
  runList(d, "/slow/large");
  ASSERT_TRUE(d.during.has_value()) << "no progress was published";
  EXPECT_TRUE(d.during->visible);
  EXPECT_EQ(d.during->title, "Install Sample");
  EXPECT_EQ(d.during->text, "Bitte warten...");
  EXPECT_EQ(d.during->buttonTitle, "Abbrechen");
  EXPECT_TRUE(d.during->enabled);
  EXPECT_GT(d.during->progress, 0.0);
  // Equal at the same instant, so the bar shows the downloader's value itself, not a rounded or
  // lagging copy.
  EXPECT_DOUBLE_EQ(d.during->bar, d.during->progress) << "the bar follows the observable value";

  // After the list finishes, the window is hidden, Cancel is disabled and the bar is reset to 0.
  EXPECT_FALSE(file.window()->isVisible());
  EXPECT_FALSE(file.button("cancelButton")->isEnabled());
  EXPECT_EQ(file.progressIndicator("progressBar")->doubleValue(), 0.0);
}

using Read = platform::testing::AccessibleRead;
// Finds one control by object name in a list of reads; the tests compare its result against
// nullptr.
const auto control = platform::testing::accessibleControl;

// The shown progress window's controls, as a screen reader reads them.
std::vector<Read> readControls() {
  // Keeps the last visible top-level widget with the interface's name. If there is none, null is
  // passed on, and the tests then check for an empty or missing result.
  QWidget* top = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(kProgressWindowInterfaceName)) top = w;
  return platform::testing::readAccessibleControls(top);
}

// A window whose download stands still at a known byte count: the server
// trickles the file up to that point and then sends nothing more.
TEST_F(ProgressWindowTest, FiguresTellTheBytesTheServerSentInTheChosenLanguage) {
  // The catalogue chooses German, so the figures are written the German way.
  setenv("LANGUAGE", "de", 1);
  // LANGUAGE is set before the first catalogue lookup. The assertion after it checks that this
  // lookup made the choice, so the Cancel text below comes from the same catalogue even though the
  // variable is removed right after.
  const std::string pleaseWait = LocalizedStrings::getEmbeddedMessage(kMsgPleaseWait).value_or("");
  ASSERT_EQ(embeddedStringLocaleIndex(), 0) << "no text was asked for before this test";
  const std::string cancel = LocalizedStrings::getEmbeddedMessage(kMsgCancel).value_or("");
  unsetenv("LANGUAGE");

  Downloader d(service_);
  auto controller = ProgressWindowController::connect(d, [] { return std::string("Sample wird installiert"); });
  auto& file = controller->interfaceFile();
  ASSERT_NE(file.textField("figuresText"), nullptr);
  ASSERT_NE(file.progressIndicator("busyIndicator"), nullptr);
  // No locale is set on the controller here; it takes "de" from the catalogue's choice. The next
  // test sets "en" by hand instead.
  EXPECT_EQ(controller->figuresLocale(), "de");
  d.setLocalizedPleaseWait(pleaseWait);
  d.setLocalizedCancel(cancel);

  // 300,000 of 524,288 bytes: 100 × 300000 / 524288 ≈ 57.22 %. The figures use units of 1000
  // bytes, hence 300,0 kB and 524,3 kB.
  constexpr std::int64_t kTotal = 512 * 1024, kSent = 300000;
  d.setUrlStrings(std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{server_->url("/trickle/" + std::to_string(kSent) + "/large")}));
  d.startDownload("InstallerDownloadDone");
  const auto started = std::chrono::steady_clock::now();
  // Waits until the server's stopping point is reached; the trickle path then sends nothing more.
  ASSERT_TRUE(platform::runLoopUntil([&] { return d.bytesReceived() >= kSent; }, 30));
  // Past the next redraw, and well inside the span the speed is averaged over.
  platform::runLoopFor(0.8);
  // The speed in the line must still come from the trickle. A run slower than 3 s would make the
  // pattern checks below meaningless, so it fails here instead.
  ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "the machine is too slow";
  EXPECT_EQ(d.bytesReceived(), kSent) << "the server stops at a known point";

  const std::string figures = file.textField("figuresText")->stringValue();
  // rfind with position 0 only matches at the start, which makes this a starts-with test.
  EXPECT_EQ(figures.rfind("300,0 kB / 524,3 kB \u00b7 ", 0), 0u) << figures;
  EXPECT_EQ(figures.rfind(platform::formattedDataSize(kSent, "de") + " / " + platform::formattedDataSize(kTotal, "de"), 0),
            0u);
  // The whole line: both sizes, a speed with one decimal in kB/s or MB/s, and a remaining time as
  // minutes and two-digit seconds from 00 to 59.
  EXPECT_TRUE(std::regex_match(figures, std::regex("300,0 kB / 524,3 kB \u00b7 [0-9]+,[0-9] (kB|MB)/s \u00b7 [0-9]+:[0-5][0-9]")))
      << figures;
  // The bar is the determinate bar the observable value drives, exactly.
  EXPECT_DOUBLE_EQ(d.currentProgressPercent(), 100.0 * kSent / kTotal);
  EXPECT_DOUBLE_EQ(file.progressIndicator("progressBar")->doubleValue(), d.currentProgressPercent());
  // The length was announced, so the indeterminate indicator stays hidden.
  EXPECT_TRUE(file.progressIndicator("busyIndicator")->isHidden()) << "the length is known";

  // A screen reader: every control has a name and a description, made of the
  // window's own texts.
  const std::vector<Read> controls = readControls();
  // An empty list would make the loop below pass without checking anything.
  ASSERT_FALSE(controls.empty());
  for (const auto& c : controls) {
    EXPECT_FALSE(c.name.empty()) << c.objectName;
    EXPECT_FALSE(c.description.empty()) << c.objectName;
  }
  const Read* bar = control(controls, "progressBar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->name, pleaseWait);
  EXPECT_EQ(bar->description, figures);
  const Read* button = control(controls, "cancelButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->name, cancel);
  EXPECT_EQ(button->description, "Sample wird installiert");
  const Read* text = control(controls, "pleaseWaitText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->name, pleaseWait);
  const Read* line = control(controls, "figuresText");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->name, figures);
  EXPECT_EQ(line->description, pleaseWait);
  // The same search as in readControls, this time to ask Qt's accessibility interface about the
  // window itself.
  QWidget* top = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(kProgressWindowInterfaceName)) top = w;
  ASSERT_NE(top, nullptr);
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(top);
  EXPECT_EQ(window->text(QAccessible::Name).toStdString(), "Sample wird installiert");
  EXPECT_EQ(window->text(QAccessible::Description).toStdString(), pleaseWait);

  // Stopping hides the window and empties the figures line.
  d.stopDownLoad();
  EXPECT_EQ(file.textField("figuresText")->stringValue(), "") << "cleared with the window";
}

// No length announced: the bar stays at 0 as the observable value says, a
// separate indicator shows that work goes on, the line counts the bytes.
TEST_F(ProgressWindowTest, WithoutALengthABusyIndicatorMovesAndTheLineCountsBytes) {
  Downloader d(service_);
  auto controller = ProgressWindowController::connect(d, [] { return std::string("Install Sample"); });
  // Sets the locale by hand, so the line uses English decimal points.
  controller->setFiguresLocale("en");
  auto& file = controller->interfaceFile();
  d.setLocalizedPleaseWait("Please wait.");
  d.setLocalizedCancel("Cancel");
  platform::ProgressIndicator* busy = file.progressIndicator("busyIndicator");
  ASSERT_NE(busy, nullptr);
  EXPECT_TRUE(busy->isHidden()) << "hidden until a transfer without a length runs";

  // The chunked trickle sends 200,000 bytes with no length, so expectedBytes reports -1 below.
  constexpr std::int64_t kSent = 200000;
  d.setUrlStrings(std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{server_->url("/trickle-chunked/" + std::to_string(kSent) + "/large")}));
  d.startDownload("InstallerDownloadDone");
  ASSERT_TRUE(platform::runLoopUntil([&] { return d.bytesReceived() >= kSent; }, 30));
  // Gives the window time to redraw after the last byte.
  platform::runLoopFor(0.4);
  EXPECT_EQ(d.bytesReceived(), kSent);
  EXPECT_EQ(d.expectedBytes(), -1);
  EXPECT_FALSE(busy->isHidden());
  EXPECT_TRUE(busy->isIndeterminate());
  EXPECT_EQ(d.currentProgressPercent(), 0.0);
  EXPECT_EQ(file.progressIndicator("progressBar")->doubleValue(), 0.0);
  const std::string figures = file.textField("figuresText")->stringValue();
  // Without a length there is neither a total nor a remaining time. The speed part is optional
  // because the line may be drawn before any speed is known.
  EXPECT_TRUE(std::regex_match(figures, std::regex("200\\.0 kB( \u00b7 [0-9.]+ (B|kB|MB)/s)?"))) << figures;

  const std::vector<Read> controls = readControls();
  const Read* indicator = control(controls, "busyIndicator");
  ASSERT_NE(indicator, nullptr);
  EXPECT_EQ(indicator->name, "Please wait.");
  EXPECT_EQ(indicator->description, figures);

  d.stopDownLoad();
  EXPECT_TRUE(busy->isHidden());
}

// Silent mode keeps the window hidden for the whole transfer, but Cancel is still enabled during
// it.
TEST_F(ProgressWindowTest, SilentKeepsTheWindowHidden) {
  WatchedDownloader d(service_);
  auto controller = ProgressWindowController::connect(d, [] { return std::string("Install Sample"); });
  d.controller = controller.get();
  d.setSilent(true);
  runList(d, "/slow/large");
  ASSERT_TRUE(d.during.has_value());
  EXPECT_FALSE(d.during->visible);
  EXPECT_TRUE(d.during->enabled);
}

// The controller lives only inside the braces. Its destruction must clear all three outlets and
// stop observing the progress value; setValue afterwards must still succeed.
TEST_F(ProgressWindowTest, ReleasingTheControllerDisconnectsIt) {
  Downloader d(service_);
  {
    auto controller = ProgressWindowController::connect(d, nullptr);
    EXPECT_NE(d.progressWindow(), nullptr);
  }
  EXPECT_EQ(d.progressWindow(), nullptr);
  EXPECT_EQ(d.progressBar(), nullptr);
  EXPECT_EQ(d.cancelButton(), nullptr);
  EXPECT_TRUE(d.setValue("currentProgressPercent", 50.0));  // no observer left behind
}

TEST_F(ProgressWindowTest, WithoutWidgetsATerminalGetsOneProgressLine) {
  Downloader d(service_);
  d.setLocalizedPleaseWait("Please wait...");
  // Standard error through a pipe for the length of the test.
  int fds[2];
  // From here to the restore, standard error, descriptor 2, writes into the pipe.
  ASSERT_EQ(::pipe(fds), 0);
  const int saved = ::dup(2);
  ::dup2(fds[1], 2);
  constexpr std::int64_t kSent = 300000;
  std::chrono::duration<double> shownFor{};
  {
    // Built directly with an empty interface and no title provider. With true it writes a progress
    // line to standard error; the quiet one below, built with false, must write nothing.
    ProgressWindowController console(d, std::make_unique<platform::InterfaceFile>(), nullptr, true);
    console.setFiguresLocale("en");
    d.setUrlStrings(std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{server_->url("/trickle/" + std::to_string(kSent) + "/large")}));
    const auto started = std::chrono::steady_clock::now();
    d.startDownload("InstallerDownloadDone");
    platform::runLoopUntil([&] { return d.bytesReceived() >= kSent; }, 30);
    platform::runLoopFor(0.8);
    // Closing the line is what writes the single line feed checked below.
    d.stopDownLoad();  // closes the line
    shownFor = std::chrono::steady_clock::now() - started;
    // Shown and moved to 50 %, then closed; the checks below show that none of this reached the
    // pipe.
    ProgressWindowController quiet(d, std::make_unique<platform::InterfaceFile>(), nullptr, false);
    quiet.makeKeyAndOrderFront();
    d.setValue("currentProgressPercent", 50.0);
    platform::runLoopFor(0.3);
    quiet.close();
  }
  // Flushes stdio's buffer into the pipe before descriptor 2 goes back to the saved one. Closing
  // the write end afterwards lets the read loop end at end of file.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);

  // Redrawn in place, one line feed at the end, nothing from the quiet one.
  ASSERT_FALSE(out.empty());
  // Each redraw starts with a carriage return that puts the cursor back at the start of the line.
  EXPECT_EQ(out.front(), '\r');
  EXPECT_EQ(out.back(), '\n');
  // Exactly one line feed, the one written when the line is closed.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  std::vector<std::string> draws;
  // Each draw is the text after a carriage return, up to the next carriage return or line feed.
  for (std::size_t at = 0; (at = out.find('\r', at)) != std::string::npos; ++at)
    draws.push_back(out.substr(at + 1, out.find_first_of("\r\n", at + 1) - at - 1));
  // The first draw comes before any byte: 0 % and 0 B, with no total yet.
  EXPECT_EQ(draws.front(), "Please wait...   0%  0 B");
  // The last figures: the bytes the server sent of the announced length.
  const std::string last = draws.back().substr(0, draws.back().find_last_not_of(' ') + 1);
  // 57 % is 57.22 % without its fraction, followed by the same figures as in the window, in
  // English form.
  EXPECT_TRUE(std::regex_match(last, std::regex("Please wait\\.\\.\\.  57%  300\\.0 kB / 524\\.3 kB \u00b7 [0-9.]+ (kB|MB)/s \u00b7 [0-9]+:[0-5][0-9]")))
      << last;
  // At most four redraws a second, plus the first.
  EXPECT_LE(draws.size(), 2 + static_cast<std::size_t>(shownFor.count() / ProgressWindowController::kFiguresInterval))
      << out;
}

// ---- on a real X server ----------------------------------------------------

TEST(ProgressWindowOnXvfb, TheCancelButtonStopsTheDownload) {
  vantortest::XvfbServer x;
  // Skips rather than fails on machines where Xvfb is not available.
  if (x.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  vantortest::ScratchFolder root, tmp;
  {
    std::ofstream out(root.path() + "/large", std::ios::binary);
    // 4 MiB sent in 4096-byte pieces, each delayed by 100 ms, is far more than fits in the test's
    // timings, so the download is still running when the key is pressed.
    out << std::string(4 * 1024 * 1024, 'v');
  }
  DownloadServerOptions options;
  options.root = root.path();
  options.slowPieceBytes = 4096;
  options.slowPieceDelayMs = 100;
  DownloadServer server(options);
  ASSERT_TRUE(server.ok());
  // The probe's stdout goes to this file through the shell, with DISPLAY pointing it at the Xvfb
  // server.
  const std::string result = tmp.path() + "/result";
  // The probe writes its answers to a file: BackgroundChild drops its output.
  vantortest::BackgroundChild child(
      {"/bin/sh", "-c",
       std::string("exec '") + DOWNLOAD_PROBE_PATH + "' --window 'Install Sample' --ca '" +
           DownloadServer::demoCaCertificatePath() + "' InstallerDownloadDone '" + server.url("/slow/large") +
           "' '" + server.url("/large") + "' > '" + result + "'"},
      vantortest::environmentWith({{"DISPLAY", x.display()}, {"TMPDIR", tmp.path()}},
                                   {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"}));
  ASSERT_TRUE(child.started());
  // Waits up to 20 s for a visible window whose name is exactly the title passed with --window,
  // and takes the first id found.
  const std::string window = vantortest::onDisplay(
      x.display(), "timeout 20 xdotool search --sync --onlyvisible --name '^Install Sample$' | head -n1");
  ASSERT_FALSE(window.empty()) << "no progress window appeared";
  // -1 means the probe has not exited yet, so the key press below cancels a running transfer.
  EXPECT_EQ(child.waitFor(std::chrono::milliseconds(300)), -1) << "still downloading";
  // The Cancel button is the window's only control that takes the focus.
  vantortest::onDisplay(x.display(), "xdotool windowfocus --sync " + window + " key space");
  // After Space on the focused Cancel button, the probe exits with 0. It reports one failed run at
  // index 0 with one notification.
  EXPECT_EQ(child.waitFor(std::chrono::seconds(20)), 0);
  std::ifstream in(result);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("success=0\n"), std::string::npos) << all;
  EXPECT_NE(all.find("index=0\n"), std::string::npos) << all;
  EXPECT_NE(all.find("notifications=1\n"), std::string::npos) << all;
  // The second URL was never requested, so cancelling stops the whole list, not just the current
  // file.
  EXPECT_EQ(server.countRequests("/large"), 0u) << "the second URL was not tried";
}

}  // namespace
