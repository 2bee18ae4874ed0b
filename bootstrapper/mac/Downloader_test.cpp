// The Downloader on a real event loop against the real download server on
// loopback over HTTPS (the demo TLS authority added to the service's trust),
// with recording stand-ins for its window, bar and button. Temporary files go
// to a folder of each test (TMPDIR). The log records it writes are checked in
// the emulated Mac (Downloader_e2e_test.cpp), where the real system log is
// captured.
#include "Downloader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "DownloadServer.h"
#include "platform/notification.h"
#include "platform/run_loop.h"
#include "support/Files.h"
#include "support/ScratchFolder.h"

namespace {

using vantor::testing::ConnectProxy;
using vantor::testing::DownloadServer;
using vantor::testing::DownloadServerOptions;

using vantortest::readFile;
using vantortest::writeFile;

// lstat, so a dangling link still counts as existing; the cleanup checks rely on that.
bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// Fixed seeds give each test the same file contents on every run.
std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

// Records how often the window was shown and closed. Visibility follows the last of the two calls.
class FakeWindow : public platform::Window {
 public:
  void setTitle(const std::string& t) override { title_ = t; }
  std::string title() const override { return title_; }
  void makeKeyAndOrderFront() override {
    ++shows;
    visible_ = true;
  }
  void close() override {
    ++closes;
    visible_ = false;
  }
  bool isVisible() const override { return visible_; }
  int shows = 0;
  int closes = 0;

 private:
  std::string title_;
  bool visible_ = false;
};

class FakeButton : public platform::Button {
 public:
  void setTitle(const std::string& t) override { title_ = t; }
  std::string title() const override { return title_; }
  // Every enable and disable is appended to history, so a test can count how many times the button
  // was made live.
  void setEnabled(bool e) override {
    enabled_ = e;
    history.push_back(e);
  }
  bool isEnabled() const override { return enabled_; }
  void setAction(std::function<void()> a) override { action_ = std::move(a); }
  std::vector<bool> history;

 private:
  std::string title_;
  bool enabled_ = false;
  std::function<void()> action_;
};

// The live list and its snapshot differ once the Downloader later empties or refills the shared
// list, which SetUrlStringsEmptiesTheDeliveredList relies on.
struct Delivered {
  std::string name;
  const void* object = nullptr;
  bool success = false;
  platform::SharedStringList files;    // the live list
  std::vector<std::string> filesThen;  // its content at delivery
};

// A Downloader whose user presses Cancel once `cancelAfterBytes` arrived.
class CancellingDownloader : public Downloader {
 public:
  using Downloader::Downloader;
  std::int64_t cancelAfterBytes = -1;
  // The base handler runs first, so bytesReceived includes this chunk. Resetting the threshold to
  // -1 makes the cancel happen only once.
  void didReceiveDataOfLength(platform::UrlDownload& d, std::uint64_t n) override {
    Downloader::didReceiveDataOfLength(d, n);
    if (cancelAfterBytes >= 0 && bytesReceived() >= cancelAfterBytes) {
      cancelAfterBytes = -1;
      stopDownLoad(this);
    }
  }
};

class DownloaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Proxy variables from the outer environment are removed so the service connects directly. The
    // proxy case sets its own and unsets it again.
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(v);
  }

  void SetUp() override {
    // Points TMPDIR at a folder of this test, so each run directory the Downloader creates lands
    // there and can be inspected.
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    installer_ = randomBytes(100000, 11);
    writeFile(root_.file("installer"), installer_);
    writeFile(root_.file("installer.p7"), "detached signature bytes");
    writeFile(root_.file("large"), randomBytes(1024 * 1024, 5));
    DownloadServerOptions options;
    options.root = root_.path();
    server_ = std::make_unique<DownloadServer>(options);
    ASSERT_TRUE(server_->ok());
    // The service is created with the demo authority's certificate text as its trust, which the
    // loopback server's certificate chains to.
    service_ = platform::UrlDownloadService::create(
        {{DownloadServer::readFile(DownloadServer::demoCaCertificatePath())}, 16});
    downloader_ = std::make_unique<CancellingDownloader>(service_);
    wire(*downloader_);
  }

  void TearDown() override {
    // The notification centre was given raw pointers to each wired Downloader, and blocks
    // capturing this fixture. They are removed before the objects they point at are destroyed.
    for (Downloader* d : observed_) platform::NotificationCenter::defaultCenter().removeObserver(d);
    downloader_.reset();
    // Nothing queued may leak into the next test.
    platform::runLoopUntil([] { return platform::NotificationQueue::defaultQueue().pendingCount() == 0; }, 2);
    unsetenv("TMPDIR");
  }

  // Hooks a Downloader to the shared fakes and the progress and notification recorders. Every test
  // that makes its own Downloader and runs it must call this, as AnUntrustedServerFailsWith1202
  // does.
  void wire(Downloader& d) {
    d.setProgressWindow(&window_);
    d.setCancelButton(&button_);
    d.addObserver("currentProgressPercent", [this](const std::string&, const platform::Value& v) {
      progress_.push_back(platform::doubleFromValue(v));
    });
    for (const char* name : {"InstallerDownloadDone", "CrlDownloadDone", "OtherDownloadDone"}) {
      platform::NotificationCenter::defaultCenter().addObserver(
          &d, name, &d, [this](const platform::Notification& n) {
            Delivered r;
            r.name = n.name;
            r.object = n.object;
            // Missing keys leave success false and both file fields empty rather than failing
            // here; the tests check those fields afterwards.
            if (const bool* s = n.get<bool>(DownloaderKeySuccess)) r.success = *s;
            if (const auto* f = n.get<platform::SharedStringList>(DownloaderKeyFiles)) {
              r.files = *f;
              // The snapshot is copied only when the shared pointer is non-null.
              if (*f) r.filesThen = **f;
            }
            delivered_.push_back(std::move(r));
          });
    }
    observed_.push_back(&d);
  }

  // Runs one list to its notification, then a little longer to catch a
  // second one that must not come.
  void run(Downloader& d, const std::vector<std::string>& urls,
           const std::string& name = "InstallerDownloadDone") {
    // Each run starts from an empty record, so delivered_[0] always belongs to this list.
    delivered_.clear();
    // The list is handed over as a shared const vector; the Downloader keeps that same pointer, as
    // urlStrings() is shown to return it.
    d.setUrlStrings(std::make_shared<const std::vector<std::string>>(urls));
    d.startDownload(name);
    ASSERT_TRUE(platform::runLoopUntil([this] { return !delivered_.empty(); }, 30)) << "no notification";
    // After the first notification, the loop keeps running for 0.3 more so that a second, unwanted
    // notification would be caught by the size check.
    platform::runLoopFor(0.3);
    ASSERT_EQ(delivered_.size(), 1u) << "exactly one notification per list";
    EXPECT_EQ(delivered_[0].name, name);
    EXPECT_EQ(delivered_[0].object, static_cast<const void*>(&d));
    // Pointer equality: the notification carries the same list object resultPaths() returns, not a
    // copy of it.
    EXPECT_EQ(delivered_[0].files, d.resultPaths()) << "the live list, not a copy";
  }

  std::string url(const std::string& path) { return server_->url(path, "localhost"); }
  // Where the Downloader put `name`: its private folder of the run.
  std::string dl(const std::string& name) const { return downloader_->runDirectory() + name; }

  vantortest::ScratchFolder root_;
  vantortest::ScratchFolder tmp_;
  std::string installer_;
  std::unique_ptr<DownloadServer> server_;
  std::shared_ptr<platform::UrlDownloadService> service_;
  FakeWindow window_;
  FakeButton button_;
  std::vector<double> progress_;
  std::vector<Delivered> delivered_;
  std::vector<Downloader*> observed_;
  std::unique_ptr<CancellingDownloader> downloader_;
};

TEST_F(DownloaderTest, StartsIdleWithProgressZero) {
  Downloader d(service_);
  EXPECT_EQ(d.currentProgressPercent(), 0.0);
  EXPECT_EQ(d.valueForKey("currentProgressPercent"), platform::Value(0.0));
  EXPECT_EQ(d.currentUrlIndex(), 0);
  ASSERT_NE(d.resultPaths(), nullptr);
  EXPECT_TRUE(d.resultPaths()->empty());
  EXPECT_TRUE(d.cleanupPaths().empty());
  EXPECT_FALSE(d.ignoreFailures());
  EXPECT_FALSE(d.silent());
  EXPECT_FALSE(d.lastError().has_value());
  EXPECT_FALSE(d.hasTransfer());
  d.setRuntimeArgs(std::nullopt);
  EXPECT_TRUE(d.runtimeArgs().empty());
  std::vector<std::string> args = {"-silent", "-location", "/Applications"};
  d.setRuntimeArgs(args);
  args.clear();
  EXPECT_EQ(d.runtimeArgs(), (std::vector<std::string>{"-silent", "-location", "/Applications"}));
}

TEST_F(DownloaderTest, TwoUrlsSucceedInOrderWithOneNotification) {
  Downloader& d = *downloader_;
  run(d, {url("/installer"), url("/installer.p7")});
  EXPECT_TRUE(delivered_[0].success);
  const std::vector<std::string> expected = {dl("installer"), dl("installer.p7")};
  EXPECT_EQ(delivered_[0].filesThen, expected);
  EXPECT_EQ(readFile(expected[0]), installer_);
  EXPECT_EQ(readFile(expected[1]), "detached signature bytes");
  EXPECT_EQ(d.cleanupPaths(), expected);
  // The index counts URLs handled: two URLs that succeeded leave it at 2.
  EXPECT_EQ(d.currentUrlIndex(), 2);
  EXPECT_FALSE(d.lastError().has_value());
  EXPECT_FALSE(d.hasTransfer());
  // Shown for each URL, closed at the end; the button is live only meanwhile.
  EXPECT_EQ(window_.shows, 2);
  EXPECT_FALSE(window_.isVisible());
  ASSERT_FALSE(button_.history.empty());
  EXPECT_EQ(button_.history.front(), true);
  EXPECT_FALSE(button_.isEnabled());
  EXPECT_EQ(d.currentProgressPercent(), 0.0) << "reset when the list ends";
  // Every request reloads from the server.
  EXPECT_EQ(server_->countRequests("/installer"), 2u);
}

TEST_F(DownloaderTest, AFirstFailureEndsTheListWithoutTryingTheRest) {
  Downloader& d = *downloader_;
  run(d, {url("/status/404/installer"), url("/installer.p7")});
  EXPECT_FALSE(delivered_[0].success);
  // An HTTP error status creates no file, so nothing is listed.
  EXPECT_TRUE(delivered_[0].filesThen.empty());
  ASSERT_TRUE(d.lastError().has_value());
  EXPECT_EQ(d.lastError()->domain, platform::UrlErrorDomain);
  EXPECT_EQ(d.lastError()->code, -1100);
  EXPECT_EQ(server_->countRequests("/installer.p7"), 0u);
  // The failing first URL moves the index to 1 before the list ends, unlike a cancel, which leaves
  // it at 0.
  EXPECT_EQ(d.currentUrlIndex(), 1);
  EXPECT_FALSE(window_.isVisible());
  EXPECT_FALSE(button_.isEnabled());
}

TEST_F(DownloaderTest, IgnoringFailuresRunsTheListToItsEnd) {
  Downloader& d = *downloader_;
  d.setIgnoreFailures(true);
  // The failing URL in the middle is skipped. Only the two good files are listed, and success is
  // still reported.
  run(d, {url("/installer"), url("/status/410/x.crl"), url("/installer.p7")}, "CrlDownloadDone");
  EXPECT_TRUE(delivered_[0].success);
  EXPECT_EQ(delivered_[0].filesThen,
            (std::vector<std::string>{dl("installer"), dl("installer.p7")}));
  ASSERT_TRUE(d.lastError().has_value());
  EXPECT_EQ(d.lastError()->code, -1100);
  EXPECT_EQ(d.currentUrlIndex(), 3);
}

TEST_F(DownloaderTest, IgnoringFailuresWhenEveryUrlFails) {
  Downloader& d = *downloader_;
  d.setIgnoreFailures(true);
  // The dropped connection fails after its file was created: that path is
  // listed (and later removed by cleanupTempFiles); the others made none.
  run(d, {url("/status/404/a.crl"), url("/drop/5000/large"), url("/status/500/b.crl")}, "CrlDownloadDone");
  EXPECT_TRUE(delivered_[0].success);
  EXPECT_EQ(delivered_[0].filesThen, (std::vector<std::string>{dl("large")}));
  ASSERT_TRUE(d.lastError().has_value());
  // With every URL failing, lastError holds the code of the last URL, not the first.
  EXPECT_EQ(d.lastError()->code, -1011) << "the most recent failure";
  const std::string partial = dl("large");
  // cleanupTempFiles must remove the partial file left by the dropped connection.
  d.cleanupTempFiles();
  EXPECT_FALSE(exists(partial));
}

TEST_F(DownloaderTest, CancelDuringTheFirstUrl) {
  CancellingDownloader& d = *downloader_;
  // Cancel as soon as any data has arrived from the slow route.
  d.cancelAfterBytes = 1;
  run(d, {url("/slow/large"), url("/installer.p7")});
  EXPECT_FALSE(delivered_[0].success);
  EXPECT_EQ(d.currentUrlIndex(), 0);
  EXPECT_EQ(server_->countRequests("/installer.p7"), 0u);
  // The file was created before the cancel, so it is listed even though its transfer was not
  // finished.
  EXPECT_EQ(delivered_[0].filesThen, (std::vector<std::string>{dl("large")}));
  EXPECT_FALSE(window_.isVisible());
  EXPECT_FALSE(button_.isEnabled());
  EXPECT_FALSE(d.lastError().has_value()) << "a cancel is not a failure";
  EXPECT_TRUE(d.hasTransfer()) << "released only when the next transfer starts";
  // Nothing more comes from the cancelled transfer.
  const std::int64_t bytes = d.bytesReceived();
  platform::runLoopFor(0.5);
  EXPECT_EQ(d.bytesReceived(), bytes);
  EXPECT_EQ(delivered_.size(), 1u);
}

TEST_F(DownloaderTest, WithoutALengthTheProgressStaysZero) {
  Downloader& d = *downloader_;
  progress_.clear();
  // The chunked route sends no length, so no percentage can be computed. The observer is still
  // called, but only ever with 0.
  run(d, {url("/chunked/large")});
  EXPECT_TRUE(delivered_[0].success);
  EXPECT_EQ(readFile(dl("large")).size(), 1024u * 1024u);
  ASSERT_FALSE(progress_.empty());
  for (double p : progress_) EXPECT_EQ(p, 0.0);
}

TEST_F(DownloaderTest, WithALengthTheBarFollowsThroughTheObservablePath) {
  Downloader& d = *downloader_;
  progress_.clear();
  run(d, {url("/large")});
  std::vector<double> nonZero;
  for (double p : progress_)
    if (p != 0.0) nonZero.push_back(p);
  ASSERT_GE(nonZero.size(), 2u);
  // The first published value already lies above 16384 bytes of the 1048576-byte file, that is
  // above 1.5625 percent, matching the threshold shown in ProgressIsPublishedOnlyPastTheThreshold.
  EXPECT_GT(nonZero.front(), 16384.0 / (1024 * 1024) * 100.0);
  EXPECT_TRUE(std::is_sorted(nonZero.begin(), nonZero.end()));
  EXPECT_DOUBLE_EQ(nonZero.back(), 100.0);
}

// A transfer nobody started, for feeding the delegate's callbacks by hand.
struct IdleTransfer : platform::UrlDownload {
  void setDestination(const std::string&, bool) override {}
  void cancel() override {}
  const platform::UrlRequest& request() const override { return request_; }
  platform::UrlRequest request_;
};

TEST_F(DownloaderTest, ProgressIsPublishedOnlyPastTheThreshold) {
  // The callbacks fed directly: the numbers are the point here.
  Downloader d(service_);
  std::vector<double> seen;
  d.addObserver("currentProgressPercent",
                [&](const std::string&, const platform::Value& v) { seen.push_back(platform::doubleFromValue(v)); });
  IdleTransfer transfer;
  platform::UrlResponse response;
  response.expectedContentLength = 100000;
  d.didReceiveResponse(transfer, response);
  EXPECT_EQ(d.expectedBytes(), 100000);
  struct Step {
    std::uint64_t length;
    double percent;
    std::size_t published;  // observer calls so far
  };
  const std::vector<Step> steps = {
      {16000, 0.0, 1}, {384, 0.0, 1}, {1, 16.385, 2}, {83615, 100.0, 3}, {100000, 200.0, 4}};
  for (const Step& s : steps) {
    d.didReceiveDataOfLength(transfer, s.length);
    EXPECT_DOUBLE_EQ(d.currentProgressPercent(), s.percent) << d.bytesReceived();
    EXPECT_EQ(seen.size(), s.published) << d.bytesReceived();
  }
  // A second response for the same transfer starts over.
  response.expectedContentLength = -1;
  // An unknown length (-1) after the reset keeps the percentage at 0 however many bytes follow.
  d.didReceiveResponse(transfer, response);
  EXPECT_EQ(d.bytesReceived(), 0);
  EXPECT_EQ(d.currentProgressPercent(), 0.0);
  d.didReceiveDataOfLength(transfer, 50000);
  EXPECT_EQ(d.currentProgressPercent(), 0.0);
  // The plain setter stores without telling anyone.
  const std::size_t before = seen.size();
  d.setCurrentProgressPercent(42.0);
  EXPECT_EQ(seen.size(), before);
  // Setting through the key is the observable path that reaches the observer.
  EXPECT_TRUE(d.setValue("currentProgressPercent", 43.0));
  EXPECT_EQ(seen.size(), before + 1);
  EXPECT_EQ(seen.back(), 43.0);
}

TEST_F(DownloaderTest, DecodesExactlyTheTwoGzipTypes) {
  Downloader d(service_);
  IdleTransfer transfer;
  const std::vector<std::pair<std::string, bool>> cases = {
      {"application/gzip", true},         {"application/x-gzip", true},
      {"Application/gzip", false},        {"application/x-gzip2", false},
      {"application/octet-stream", false}, {"", false}};
  for (const auto& [type, decode] : cases) EXPECT_EQ(d.shouldDecodeSourceDataOfMIMEType(transfer, type), decode) << type;
}

TEST_F(DownloaderTest, GzipTypedDataIsStoredDecodedOtherTypesAsDelivered) {
  Downloader& d = *downloader_;
  // The second file is requested with a type outside the two gzip types, so its bytes are stored
  // as received and still begin with the gzip header.
  run(d, {url("/gzip/installer"), url("/gzip/installer.p7?type=application/octet-stream")});
  ASSERT_TRUE(delivered_[0].success);
  ASSERT_EQ(delivered_[0].filesThen.size(), 2u);
  EXPECT_EQ(readFile(delivered_[0].filesThen[0]), installer_);
  const std::string raw = readFile(delivered_[0].filesThen[1]);
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x1f) << "still gzip data";
  EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0x8b);
}

// Files and links another user planted in TMPDIR under the names the server
// offers stay untouched: the downloads go into a new private folder inside
// it, which is gone with its files after cleanupTempFiles.
TEST_F(DownloaderTest, DownloadsGoIntoANewPrivateFolderInsideTmpdir) {
  writeFile(tmp_.file("installer"), "someone else's");
  const std::string victim = tmp_.file("victim");
  writeFile(victim, "not to be touched");
  // A link planted under a name the server offers, pointing at a file outside; it must not be
  // written through.
  ASSERT_EQ(::symlink(victim.c_str(), tmp_.file("installer.p7").c_str()), 0);
  Downloader& d = *downloader_;
  run(d, {url("/installer"), url("/installer.p7")});
  ASSERT_TRUE(delivered_[0].success);
  const std::string folder = d.runDirectory();
  ASSERT_EQ(folder.rfind(tmp_.path() + "/download.", 0), 0u) << folder;
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Only the owner may enter or list the run folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(delivered_[0].filesThen, (std::vector<std::string>{folder + "installer", folder + "installer.p7"}));
  EXPECT_EQ(readFile(folder + "installer"), installer_);
  EXPECT_EQ(readFile(tmp_.file("installer")), "someone else's");
  EXPECT_EQ(readFile(victim), "not to be touched") << "the planted link was not followed";
  d.cleanupTempFiles();
  EXPECT_FALSE(exists(folder)) << "the run's folder goes with its files";
  // After cleanup, the Downloader no longer names a run folder.
  EXPECT_TRUE(d.runDirectory().empty());
  EXPECT_EQ(readFile(tmp_.file("installer")), "someone else's");
}

TEST_F(DownloaderTest, SilentNeverShowsTheWindowButStillDrivesTheButton) {
  Downloader& d = *downloader_;
  d.setSilent(true);
  run(d, {url("/installer"), url("/installer.p7")});
  EXPECT_TRUE(delivered_[0].success);
  EXPECT_EQ(window_.shows, 0);
  EXPECT_GE(window_.closes, 1);
  // The button is enabled once per URL even in silent mode. The window is only ever closed, never
  // shown.
  EXPECT_EQ(std::count(button_.history.begin(), button_.history.end(), true), 2);
  EXPECT_FALSE(button_.isEnabled());
}

TEST_F(DownloaderTest, AnotherNotificationNameChangesNothingElse) {
  Downloader& d = *downloader_;
  run(d, {url("/installer")}, "OtherDownloadDone");
  EXPECT_TRUE(delivered_[0].success);
  EXPECT_EQ(delivered_[0].filesThen, (std::vector<std::string>{dl("installer")}));
}

TEST_F(DownloaderTest, SetUrlStringsEmptiesTheDeliveredList) {
  Downloader& d = *downloader_;
  run(d, {url("/installer"), url("/installer.p7")});
  const platform::SharedStringList delivered = delivered_[0].files;
  ASSERT_EQ(delivered->size(), 2u);
  auto next = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{url("/large")});
  d.setUrlStrings(next);
  // The list the notification handed out is emptied in place, so anyone still holding it sees no
  // files.
  EXPECT_TRUE(delivered->empty());
  EXPECT_EQ(d.urlStrings(), next) << "the caller's list itself";
  EXPECT_EQ(d.currentUrlIndex(), 0);
  // Clean-up paths persist across setUrlStrings, so files from earlier lists can still be removed.
  EXPECT_EQ(d.cleanupPaths().size(), 2u) << "the files are still remembered for clean-up";
}

TEST_F(DownloaderTest, CleanupSkipsAVanishedPathAndEmptiesTheList) {
  Downloader& d = *downloader_;
  run(d, {url("/installer"), url("/installer.p7")});
  // A second list on the same Downloader adds its file to the clean-up paths, giving three.
  run(d, {url("/large")}, "CrlDownloadDone");
  ASSERT_EQ(d.cleanupPaths().size(), 3u);
  // Removing one file first shows cleanup tolerates a path that no longer exists and still removes
  // the rest.
  ASSERT_EQ(::unlink(dl("installer").c_str()), 0);
  const std::string signature = dl("installer.p7"), large = dl("large");
  d.cleanupTempFiles();
  EXPECT_TRUE(d.cleanupPaths().empty());
  EXPECT_FALSE(exists(signature));
  EXPECT_FALSE(exists(large));
}

TEST_F(DownloaderTest, LastErrorOutlivesLaterLists) {
  Downloader& d = *downloader_;
  d.setIgnoreFailures(true);
  run(d, {url("/status/404/a.crl")}, "CrlDownloadDone");
  EXPECT_TRUE(delivered_[0].success);
  d.setIgnoreFailures(false);
  // A later successful list does not clear the error kept from the earlier one.
  run(d, {url("/installer")});
  EXPECT_TRUE(delivered_[0].success);
  ASSERT_TRUE(d.lastError().has_value());
  EXPECT_EQ(d.lastError()->code, -1100);
}

TEST_F(DownloaderTest, AnUntrustedServerFailsWith1202) {
  // A separate service that trusts only a different authority, so the loopback server's
  // certificate fails verification.
  auto other = platform::UrlDownloadService::create(
      {{DownloadServer::readFile(DownloadServer::demoOtherCaCertificatePath())}, 16});
  Downloader d(other);
  wire(d);
  run(d, {url("/installer")});
  EXPECT_FALSE(delivered_[0].success);
  ASSERT_TRUE(d.lastError().has_value());
  EXPECT_EQ(d.lastError()->code, -1202);
  EXPECT_TRUE(delivered_[0].filesThen.empty());
}

TEST_F(DownloaderTest, AUrlThatCannotBeFetchedEndsLikeAFailedTransfer) {
  Downloader& d = *downloader_;
  // A URL that cannot be turned into a request ends the list like a failed transfer, and the good
  // URL after it is never requested.
  run(d, {"not a url", url("/installer")});
  EXPECT_FALSE(delivered_[0].success);
  ASSERT_TRUE(d.lastError().has_value());
  EXPECT_EQ(d.lastError()->code, platform::UrlErrorBadURL);
  EXPECT_EQ(server_->countRequests("/installer"), 0u);
  EXPECT_FALSE(button_.isEnabled());

  d.setIgnoreFailures(true);
  // With failures ignored, the unusable URL is skipped and the good one is fetched.
  run(d, {"not a url", url("/installer")});
  EXPECT_TRUE(delivered_[0].success);
  EXPECT_EQ(delivered_[0].filesThen, (std::vector<std::string>{dl("installer")}));
}

TEST_F(DownloaderTest, DownloadsThroughTheProxyOfTheEnvironment) {
  ConnectProxy proxy;
  ASSERT_TRUE(proxy.ok());
  setenv("https_proxy", proxy.proxyUrl().c_str(), 1);
  Downloader& d = *downloader_;
  run(d, {url("/installer")});
  // Unset right after the run, so later tests connect directly again.
  unsetenv("https_proxy");
  EXPECT_TRUE(delivered_[0].success);
  EXPECT_EQ(readFile(dl("installer")), installer_);
  // Exactly one tunnel request to the server's host and port shows the transfer went through the
  // proxy.
  EXPECT_EQ(proxy.requests(),
            (std::vector<std::string>{"CONNECT localhost:" + std::to_string(server_->port())}));
}

TEST_F(DownloaderTest, RedirectsAreFollowed) {
  Downloader& d = *downloader_;
  // The route redirects three times before serving the installer, and the stored file must still
  // be its exact bytes.
  run(d, {url("/redirect/3/installer")});
  EXPECT_TRUE(delivered_[0].success);
  EXPECT_EQ(readFile(dl("installer")), installer_);
}

}  // namespace
