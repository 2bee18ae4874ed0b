// vantor-progress-screenshots: the bootstrapper's progress window at known
// points of a throttled download, in the language of a given code, saved as
// PNG files for the documentation (tools/screenshots.sh progress).
//
//   vantor-progress-screenshots <language code> <file prefix>
//
// The download server runs in this process on loopback and trickles a
// 48,000,000-byte installer; the window is captured once the client holds
// 12,300,000 bytes (the server then sends nothing more), and again for a
// response without a length after 3,400,000 bytes:
//   <prefix>-length.png     announced length, 12.3 MB of 48.0 MB
//   <prefix>-no-length.png  no length announced, 3.4 MB received
// The language is chosen the way the program chooses it, from LANGUAGE
// (set to the code before the first text is asked for). Needs a display
// (DISPLAY or QT_QPA_PLATFORM=offscreen); exits 1 when a picture could not
// be taken.
#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "DownloadServer.h"
#include "Downloader.h"
#include "LocalizedStrings.h"
#include "ProgressWindow.h"
#include "embeddedmessages.h"
#include "platform/application.h"
#include "platform/notification.h"
#include "platform/run_loop.h"

namespace {

constexpr std::size_t kTotal = 48'000'000;
constexpr std::size_t kStopWithLength = 12'300'000;
constexpr std::size_t kStopWithoutLength = 3'400'000;

// Captures the progress window while the download stands at `stopAt` bytes.
bool capture(Downloader& d, ProgressWindowController& controller, const std::string& url, std::size_t stopAt,
             const std::string& file) {
  d.setUrlStrings(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{url}));
  d.startDownload("InstallerDownloadDone");
  const bool reached = platform::runLoopUntil(
      [&] { return d.bytesReceived() >= static_cast<std::int64_t>(stopAt); }, 60);
  // Long enough for the window to show the figures of this point.
  platform::runLoopFor(0.6);
  bool saved = false;
  if (reached && controller.isVisible()) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == QLatin1String(kProgressWindowInterfaceName))
        saved = w->grab().save(QString::fromStdString(file), "PNG");
  }
  d.stopDownLoad();
  platform::runLoopFor(0.1);  // the done notification
  std::printf("%s: %s\n", file.c_str(), saved ? "saved" : "NOT saved");
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <language code> <file prefix>\n", argv[0]);
    return 2;
  }
  setenv("LANGUAGE", argv[1], 1);
  const std::string prefix = argv[2];
  if (!platform::Application::sharedApplication().hasDisplay()) {
    std::fprintf(stderr, "%s: needs a display\n", argv[0]);
    return 1;
  }

  char tmpl[] = "/tmp/vantor-progress-screenshots.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string root = tmpl;
  std::filesystem::create_directories(root + "/served");
  std::filesystem::create_directories(root + "/tmp");
  setenv("TMPDIR", (root + "/tmp").c_str(), 1);
  {
    std::ofstream out(root + "/served/installer", std::ios::binary);
    const std::string block(1 << 20, 'v');
    for (std::size_t left = kTotal; left > 0; left -= std::min(left, block.size()))
      out.write(block.data(), static_cast<std::streamsize>(std::min(left, block.size())));
  }

  bool ok = false;
  {
    vantor::testing::DownloadServerOptions options;
    options.root = root + "/served";
    options.slowPieceBytes = 256 * 1024;
    options.slowPieceDelayMs = 40;
    vantor::testing::DownloadServer server(options);
    if (server.ok()) {
      auto service = platform::UrlDownloadService::create(
          {{vantor::testing::DownloadServer::readFile(vantor::testing::DownloadServer::demoCaCertificatePath())},
           16});
      Downloader d(service);
      const std::string title = LocalizedStrings::getEmbeddedMessage(kMsgWindowTitlePrefix).value_or("") + "Sample";
      auto controller = ProgressWindowController::connect(d, [title] { return title; });
      d.setLocalizedPleaseWait(LocalizedStrings::getEmbeddedMessage(kMsgPleaseWait).value_or(""));
      d.setLocalizedCancel(LocalizedStrings::getEmbeddedMessage(kMsgCancel).value_or(""));
      ok = capture(d, *controller, server.url("/trickle/" + std::to_string(kStopWithLength) + "/installer"),
                   kStopWithLength, prefix + "-length.png");
      ok = capture(d, *controller,
                   server.url("/trickle-chunked/" + std::to_string(kStopWithoutLength) + "/installer"),
                   kStopWithoutLength, prefix + "-no-length.png") &&
           ok;
      d.cleanupTempFiles();
    }
  }
  std::filesystem::remove_all(root);
  return ok ? 0 : 1;
}
