// The URL download service against the real download server on loopback
// (HTTPS with the demo TLS authority, plain HTTP, a CONNECT proxy), on a real
// Qt event loop, with a delegate that records every callback.
#include "platform/url_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "DownloadServer.h"
#include "proxy_environment.h"
#include "support/Files.h"
#include "support/ScratchFolder.h"

namespace platform {
namespace {

using vantor::testing::ConnectProxy;
using vantor::testing::DownloadServer;
using vantor::testing::DownloadServerOptions;
using vantor::testing::HostileServer;

// Creates the one QCoreApplication on first call and returns it on every later call; it is never
// deleted. argc and argv are static because Qt requires both to stay valid for the whole lifetime
// of the application object.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "url_download_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* instance = new QCoreApplication(argc, argv);
  return *instance;
}

// Pumps the Qt event loop until the predicate holds or `ms` milliseconds pass. Each processEvents
// call blocks for at most 10 ms waiting for events, so the loop neither spins nor oversleeps the
// deadline. The predicate is checked once more at the end, so the result is the state after the
// last batch of events, not the loop condition.
bool runUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  return done();
}

using vantortest::readFile;
using vantortest::writeFile;

// Deterministic pseudo-random bytes: the same seed always gives the same content, so a payload can
// be rebuilt and compared. Each char keeps the low 8 bits of one 32-bit draw.
std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

// Window bits 15 + 32 let zlib detect a gzip or a zlib header by itself. The output buffer (four
// times the input plus 1024 bytes) is reused on every round. Whatever each inflate call produced
// is appended, and the loop goes on while inflate returns Z_OK. It stops at stream end or on an
// error, and returns what was decoded up to that point.
std::string gunzip(const std::string& in) {
  z_stream zs{};
  inflateInit2(&zs, 15 + 32);
  std::string out(in.size() * 4 + 1024, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  std::string result;
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    result.append(out.data(), out.size() - zs.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&zs);
  return result;
}

// Records each callback as one line; data callbacks add up into `received`.
class RecordingDelegate : public UrlDownloadDelegate {
 public:
  // `folder` is the directory under which decideDestinationWithSuggestedFilename places the
  // suggested name.
  explicit RecordingDelegate(std::string folder) : folder_(std::move(folder)) {}

  // One entry per callback, except that consecutive data callbacks collapse into a single "data"
  // entry. That is why the expected sequences in the tests list "data" only once.
  std::vector<std::string> events;
  // Sum of the lengths from every data callback, whether or not the body is decoded.
  std::uint64_t received = 0;
  // Counts data callbacks one by one, with no merging, unlike `events`.
  int dataCallbacks = 0;
  std::optional<UrlResponse> response;
  std::optional<Error> error;
  std::string createdPath;
  bool finished = false;
  // Answer given to shouldDecodeSourceDataOfMIMEType.
  bool decodeAnswer = true;
  // Passed to setDestination, so a test can ask to replace an existing file instead of getting a
  // numbered name.
  bool allowOverwrite = false;
  // When set, any redirect hop is refused by returning no request.
  bool refuseRedirects = false;
  // When false, no destination is ever set, and the transfer has nowhere to write.
  bool giveDestination = true;
  int redirectsSeen = 0;
  // Called after each data callback; return true to stop recording there.
  std::function<void(UrlDownload&)> onData;

  // True after either terminal callback. It serves as the predicate that runUntil waits on.
  bool ended() const { return finished || error.has_value(); }

  // A null `redirect` marks the first request; a non-null one marks a redirect hop and carries its
  // response. Returning the request unchanged approves it, and returning nullopt refuses the hop.
  std::optional<UrlRequest> willSendRequest(UrlDownload&, const UrlRequest& request,
                                            const UrlResponse* redirect) override {
    if (redirect) {
      ++redirectsSeen;
      events.push_back("redirect " + std::to_string(redirect->statusCode));
      if (refuseRedirects) return std::nullopt;
    } else {
      events.push_back("request");
    }
    return request;
  }
  void didReceiveResponse(UrlDownload&, const UrlResponse& r) override {
    response = r;
    events.push_back("response " + std::to_string(r.statusCode));
  }
  void decideDestinationWithSuggestedFilename(UrlDownload& d, const std::string& name) override {
    events.push_back("destination " + name);
    // The path is simply folder + "/" + suggested name. The service decides whether it is taken
    // and, if so, how it gets numbered.
    if (giveDestination) d.setDestination(folder_ + "/" + name, allowOverwrite);
  }
  void didCreateDestination(UrlDownload&, const std::string& path) override {
    createdPath = path;
    events.push_back("created");
  }
  void didReceiveDataOfLength(UrlDownload& d, std::uint64_t n) override {
    // Merges runs of data callbacks into one event, while `received` and `dataCallbacks` still
    // count each callback.
    if (events.empty() || events.back() != "data") events.push_back("data");
    received += n;
    ++dataCallbacks;
    // Lets a test cancel or destroy the transfer from inside its own data callback.
    if (onData) onData(d);
  }
  bool shouldDecodeSourceDataOfMIMEType(UrlDownload&, const std::string& mime) override {
    events.push_back("decode? " + mime);
    return decodeAnswer;
  }
  void downloadDidFinish(UrlDownload&) override {
    finished = true;
    events.push_back("finish");
  }
  void didFailWithError(UrlDownload&, const Error& e) override {
    error = e;
    events.push_back("fail " + std::to_string(e.code));
  }

 private:
  std::string folder_;
};

// Each test gets fresh scratch folders, a loopback download server over `root_`, and a service
// that trusts the demo authority.
class UrlDownloadTest : public ::testing::Test {
 protected:
  // app() must exist before any Qt object or event processing in the suite. Proxy variables
  // inherited from the environment are removed so that loopback requests go straight to the test
  // servers. Tests that set them again unset them afterwards.
  static void SetUpTestSuite() {
    app();
    // A proxy set in the environment that runs the tests must not carry
    // the loopback traffic away.
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY",
                          "no_proxy", "NO_PROXY"})
      unsetenv(v);
  }

  void SetUp() override {
    // 100000 bytes from seed 7, written as the served file "installer". The tests compare
    // downloaded content against `payload_`.
    payload_ = randomBytes(100000, 7);
    writeFile(root_.file("installer"), payload_);
    writeFile(root_.file("notes.txt"), "plain text\n");
    DownloadServerOptions options;
    options.root = root_.path();
    server_ = std::make_unique<DownloadServer>(options);
    ASSERT_TRUE(server_->ok());
    // The second field is the redirect-hop limit, as MoreHopsThanTheLimitFail shows with a limit
    // of 2.
    service_ = UrlDownloadService::create(
        {{DownloadServer::readFile(DownloadServer::demoCaCertificatePath())}, 16});
  }

  // Always bypasses any local cache. `timeout` is in seconds: the stall test passes 1.0 and
  // expects the failure well under 15000 ms.
  UrlRequest request(const std::string& url, double timeout = 30.0) {
    return UrlRequest{url, UrlRequestCachePolicy::ReloadIgnoringLocalCacheData, timeout};
  }

  // Runs one transfer to its end (or 20 s).
  std::unique_ptr<UrlDownload> fetch(RecordingDelegate& d, const std::string& url,
                                     std::shared_ptr<UrlDownloadService> service = nullptr,
                                     double timeout = 30.0) {
    // Falls back to the fixture's service when none is given. The transfer is returned so it
    // outlives the wait. If the caller drops it, that happens only after the terminal callback.
    auto download = (service ? service : service_)->startDownload(request(url, timeout), &d);
    EXPECT_NE(download, nullptr);
    // Callbacks must arrive from the event loop, never synchronously inside startDownload. Every
    // event list here therefore starts empty.
    EXPECT_TRUE(d.events.empty()) << "no callback may run inside startDownload";
    // 20 s is the outer bound for any single transfer in these tests.
    EXPECT_TRUE(runUntil([&] { return d.ended(); }, 20000)) << url;
    return download;
  }

  // `root_` is the folder the server serves, and `out_` is the default download folder.
  vantortest::ScratchFolder root_;
  vantortest::ScratchFolder out_;
  std::string payload_;
  std::unique_ptr<DownloadServer> server_;
  std::shared_ptr<UrlDownloadService> service_;
};

// "localhost" is one of the names in the demo certificate, so this HTTPS transfer is trusted.
TEST_F(UrlDownloadTest, FetchesAFileOverHttpsWithEveryCallbackInOrder) {
  RecordingDelegate d(out_.path());
  fetch(d, server_->url("/installer", "localhost"));
  ASSERT_TRUE(d.finished) << (d.error ? d.error->localizedDescription : "");
  EXPECT_EQ(d.events, (std::vector<std::string>{"request", "response 200", "destination installer",
                                                "created", "data", "finish"}));
  EXPECT_EQ(d.response->expectedContentLength, 100000);
  EXPECT_EQ(d.response->mimeType, "application/octet-stream");
  EXPECT_EQ(d.received, 100000u);
  EXPECT_EQ(d.createdPath, out_.file("installer"));
  EXPECT_EQ(readFile(d.createdPath), payload_);
  struct stat st{};
  ASSERT_EQ(::stat(d.createdPath.c_str(), &st), 0);
  // Only the permission bits are compared. The created file must be readable and writable by its
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Read in pieces: the reply never holds more than its capped buffer.
  EXPECT_GE(d.dataCallbacks, 2);
  // No transfer encoding negotiated behind the delegate's back.
  const auto log = server_->requests();
  ASSERT_EQ(log.size(), 1u);
  // Exactly one request reached the server, and it offered no encoding other than identity.
  EXPECT_EQ(log[0].acceptEncoding, "identity");
}

TEST_F(UrlDownloadTest, FailuresCarryTheUrlErrorCodes) {
  struct Case {
    std::string url;
    int code;
    bool fileCreated;
  };
  // The proxy is destroyed when the lambda returns, so its port is left with no listener and
  // connecting to it fails.
  const int closedPort = [] {
    ConnectProxy p;
    return p.port();
  }();
  const std::vector<Case> cases = {
      {server_->url("/missing"), UrlErrorFileDoesNotExist, false},
      {server_->url("/status/404/installer"), UrlErrorFileDoesNotExist, false},
      {server_->url("/status/410/installer"), UrlErrorFileDoesNotExist, false},
      {server_->url("/status/500/installer"), UrlErrorBadServerResponse, false},
      {server_->url("/status/403/installer"), UrlErrorBadServerResponse, false},
      {"https://127.0.0.1:" + std::to_string(closedPort) + "/installer", UrlErrorCannotConnectToHost, false},
      {server_->url("/drop/5000/installer"), UrlErrorNetworkConnectionLost, true},
      {server_->url("/length/+100/installer"), UrlErrorNetworkConnectionLost, true},
      {"file://" + root_.file("no-such-file"), UrlErrorFileDoesNotExist, false},
      {"ftp://127.0.0.1/installer", UrlErrorUnsupportedURL, false},
      {server_->url("/redirect-to/file://" + root_.file("installer")), UrlErrorUnsupportedURL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // A fresh folder per case, so that a file left by one case cannot affect the name or existence
    // check of the next.
    vantortest::ScratchFolder out;
    RecordingDelegate d(out.path());
    fetch(d, c.url);
    ASSERT_TRUE(d.error.has_value());
    EXPECT_EQ(d.error->domain, UrlErrorDomain);
    EXPECT_EQ(d.error->code, c.code);
    EXPECT_FALSE(d.error->localizedDescription.empty());
    EXPECT_FALSE(d.finished);
    EXPECT_EQ(!d.createdPath.empty(), c.fileCreated);
  }
}

TEST_F(UrlDownloadTest, AnHttpErrorIsReportedAfterItsResponseAndCreatesNoFile) {
  RecordingDelegate d(out_.path());
  fetch(d, server_->url("/status/404/installer"));
  // The HTTP error still produces the response callback, but no destination or file follows. -1100
  // is the code that the table above gives for a 404.
  EXPECT_EQ(d.events, (std::vector<std::string>{"request", "response 404", "fail -1100"}));
}

// A response header beyond what a client takes (megabytes, or one field
// just over 100 KiB) is refused before any callback after the request; a
// large but sane one still passes.
TEST_F(UrlDownloadTest, AnOversizedResponseHeaderFailsBeforeAnythingIsCreated) {
  RecordingDelegate huge(out_.path());
  // 4194304 bytes is 4 MiB of header. The only event after the request is the failure, so no
  // response is reported.
  fetch(huge, server_->url("/huge-header/4194304/installer"));
  EXPECT_EQ(huge.events, (std::vector<std::string>{"request", "fail -1011"}));
  EXPECT_TRUE(huge.createdPath.empty());

  RecordingDelegate justOver(out_.path());
  // 102500 is just over 100 KiB (102400), and it is refused the same way.
  fetch(justOver, server_->url("/huge-header/102500/installer"));
  EXPECT_EQ(justOver.events, (std::vector<std::string>{"request", "fail -1011"}));

  RecordingDelegate large(out_.path());
  // 90000 is under 100 KiB, so the transfer completes normally.
  fetch(large, server_->url("/huge-header/90000/installer"));
  EXPECT_TRUE(large.finished) << (large.error ? large.error->localizedDescription : "");
  EXPECT_EQ(readFile(large.createdPath), payload_);
}

TEST_F(UrlDownloadTest, AServerCertificateFromAnotherAuthorityIsUntrusted) {
  // A service that trusts only the other demo authority, which did not sign the server's
  // certificate.
  auto other = UrlDownloadService::create(
      {{DownloadServer::readFile(DownloadServer::demoOtherCaCertificatePath())}, 16});
  RecordingDelegate d(out_.path());
  fetch(d, server_->url("/installer", "localhost"), other);
  ASSERT_TRUE(d.error.has_value());
  EXPECT_EQ(d.error->code, UrlErrorServerCertificateUntrusted);
  // The certificate failure comes before any response, with code -1202, the same code checked as
  // UrlErrorServerCertificateUntrusted just above.
  EXPECT_EQ(d.events, (std::vector<std::string>{"request", "fail -1202"}));
  // The shared service trusts the system store only, which knows nothing of
  // the demo authority on a plain host.
  RecordingDelegate shared(out_.path());
  fetch(shared, server_->url("/installer"), UrlDownloadService::sharedService());
  ASSERT_TRUE(shared.error.has_value());
  EXPECT_EQ(shared.error->code, UrlErrorServerCertificateUntrusted);
}

TEST_F(UrlDownloadTest, TheCertificateMustNameTheHost) {
  // The server certificate names 127.0.0.1 and localhost, not 127.0.0.2.
  DownloadServerOptions options;
  options.root = root_.path();
  // The server listens on another loopback address that its certificate does not name, so trust
  // fails on the name alone.
  options.host = "127.0.0.2";
  DownloadServer other(options);
  ASSERT_TRUE(other.ok());
  RecordingDelegate d(out_.path());
  fetch(d, other.url("/installer"));
  ASSERT_TRUE(d.error.has_value());
  EXPECT_EQ(d.error->code, UrlErrorServerCertificateUntrusted);
}

TEST_F(UrlDownloadTest, AStalledTransferTimesOutAfterItsIdleInterval) {
  RecordingDelegate d(out_.path());
  QElapsedTimer clock;
  clock.start();
  // A 1 s timeout; the stalling path stops sending partway through the body.
  fetch(d, server_->url("/stall/installer"), nullptr, 1.0);
  ASSERT_TRUE(d.error.has_value());
  EXPECT_EQ(d.error->code, UrlErrorTimedOut);
  // Exactly 1024 bytes arrived before the stall, and they were written and left on disk after the
  // failure.
  EXPECT_EQ(d.received, 1024u);
  EXPECT_EQ(readFile(d.createdPath).size(), 1024u) << "the partial file stays for its owner";
  // The bound shows the failure came from the 1 s idle timeout, not from fetch's 20 s wait.
  EXPECT_LT(clock.elapsed(), 15000);
}

TEST_F(UrlDownloadTest, RedirectChainsAreApprovedHopByHop) {
  RecordingDelegate d(out_.path());
  fetch(d, server_->url("/redirect/3/installer"));
  ASSERT_TRUE(d.finished);
  EXPECT_EQ(d.redirectsSeen, 3);
  // Each of the three 302 hops passes through willSendRequest before the final response.
  EXPECT_EQ(d.events, (std::vector<std::string>{"request", "redirect 302", "redirect 302", "redirect 302",
                                                "response 200", "destination installer", "created",
                                                "data", "finish"}));
  EXPECT_EQ(readFile(d.createdPath), payload_);
  // Three requests to the redirecting paths and one to the target: each hop is sent exactly once.
  EXPECT_EQ(server_->countRequests("/redirect/"), 3u);
  EXPECT_EQ(server_->countRequests("/installer"), 1u);
}

TEST_F(UrlDownloadTest, ARefusedRedirectEndsTheTransferUnsent) {
  RecordingDelegate d(out_.path());
  // The first hop is refused, so the server sees only the original request and the transfer ends
  // as cancelled.
  d.refuseRedirects = true;
  fetch(d, server_->url("/redirect/2/installer"));
  ASSERT_TRUE(d.error.has_value());
  EXPECT_EQ(d.error->code, UrlErrorCancelled);
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(UrlDownloadTest, MoreHopsThanTheLimitFail) {
  // A hop limit of 2: two redirects still succeed, and a third fails.
  auto limited = UrlDownloadService::create(
      {{DownloadServer::readFile(DownloadServer::demoCaCertificatePath())}, 2});
  RecordingDelegate ok(out_.path());
  fetch(ok, server_->url("/redirect/2/installer"), limited);
  EXPECT_TRUE(ok.finished);
  vantortest::ScratchFolder out;
  RecordingDelegate d(out.path());
  fetch(d, server_->url("/redirect/3/installer"), limited);
  ASSERT_TRUE(d.error.has_value());
  EXPECT_EQ(d.error->code, UrlErrorHTTPTooManyRedirects);
}

TEST_F(UrlDownloadTest, BodiesWithoutOrWithAShorterLength) {
  RecordingDelegate chunked(out_.path());
  fetch(chunked, server_->url("/chunked/installer"));
  ASSERT_TRUE(chunked.finished);
  // A chunked body announces no length, which is reported as -1.
  EXPECT_EQ(chunked.response->expectedContentLength, -1);
  EXPECT_EQ(readFile(chunked.createdPath), payload_);

  vantortest::ScratchFolder out;
  RecordingDelegate shorter(out.path());
  // The server announces 100 bytes fewer than the file holds. The transfer finishes with exactly
  // the announced 99900 bytes and no error.
  fetch(shorter, server_->url("/length/-100/installer"));
  ASSERT_TRUE(shorter.finished);
  EXPECT_EQ(shorter.response->expectedContentLength, 99900);
  EXPECT_EQ(readFile(shorter.createdPath), payload_.substr(0, 99900));
}

TEST_F(UrlDownloadTest, GzipTypedBodiesAreDecodedOnlyWhenTheDelegateSaysSo) {
  RecordingDelegate decoded(out_.path());
  fetch(decoded, server_->url("/gzip/installer"));
  ASSERT_TRUE(decoded.finished);
  // Index 2 puts the decode question after the request and response events and before the
  // destination is chosen.
  EXPECT_EQ(decoded.events[2], "decode? application/x-gzip");
  EXPECT_EQ(readFile(decoded.createdPath), payload_);
  // The progress counts what came over the wire, against the announced length.
  EXPECT_EQ(static_cast<std::int64_t>(decoded.received), decoded.response->expectedContentLength);

  vantortest::ScratchFolder out2;
  RecordingDelegate kept(out2.path());
  kept.decodeAnswer = false;
  // With the delegate declining, the gzip bytes are stored as they arrived, and unpacking them
  // here gives back the payload.
  fetch(kept, server_->url("/gzip/installer?type=application/gzip"));
  ASSERT_TRUE(kept.finished);
  const std::string raw = readFile(kept.createdPath);
  EXPECT_NE(raw, payload_);
  EXPECT_EQ(gunzip(raw), payload_);

  vantortest::ScratchFolder out3;
  RecordingDelegate other(out3.path());
  // For a body not typed as gzip, the delegate is never asked and the bytes are stored undecoded.
  fetch(other, server_->url("/gzip/installer?type=application/octet-stream"));
  ASSERT_TRUE(other.finished);
  for (const auto& e : other.events) EXPECT_EQ(e.rfind("decode?", 0), std::string::npos) << e;
  EXPECT_EQ(gunzip(readFile(other.createdPath)), payload_);
}

TEST_F(UrlDownloadTest, BrokenGzipDataFailsTheTransfer) {
  // A gzip header followed by a block of the reserved type; and a sound
  // stream cut short.
  writeFile(root_.file("corrupt.gz"), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xff\xff\xff\xff", 14));
  {
    RecordingDelegate whole(out_.path());
    fetch(whole, server_->url("/gzip/installer"));
    ASSERT_TRUE(whole.finished);
    vantortest::ScratchFolder packed;
    RecordingDelegate raw(packed.path());
    raw.decodeAnswer = false;
    // Fetches the gzip form undecoded so its first 5000 bytes can be saved as a stream cut short.
    fetch(raw, server_->url("/gzip/installer"));
    writeFile(root_.file("truncated.gz"), readFile(raw.createdPath).substr(0, 5000));
  }
  // Each file is fetched by its own name with the default decode answer. Invalid data inside the
  // stream and a stream that ends early get different codes.
  for (const auto& [name, code] : std::vector<std::pair<std::string, int>>{
           {"corrupt.gz", UrlErrorDownloadDecodingFailedMidStream},
           {"truncated.gz", UrlErrorDownloadDecodingFailedToComplete}}) {
    vantortest::ScratchFolder out;
    RecordingDelegate d(out.path());
    fetch(d, server_->url("/" + name));
    ASSERT_TRUE(d.error.has_value()) << name;
    EXPECT_EQ(d.error->code, code) << name;
  }
}

TEST_F(UrlDownloadTest, ExistingNamesGetANumberBeforeTheExtension) {
  // A served name with an extension that also already exists in the download folder.
  writeFile(root_.file("installer.p7"), "signature");
  writeFile(out_.file("installer.p7"), "first");
  // Planted to show that the number goes before the extension: "installer.p7-1" does not block
  // "installer-1.p7".
  writeFile(out_.file("installer.p7-1"), "not in the way");
  RecordingDelegate d(out_.path());
  fetch(d, server_->url("/installer.p7"));
  ASSERT_TRUE(d.finished);
  EXPECT_EQ(d.createdPath, out_.file("installer-1.p7"));
  EXPECT_EQ(readFile(d.createdPath), "signature");
  // The existing file is left untouched rather than overwritten.
  EXPECT_EQ(readFile(out_.file("installer.p7")), "first");

  RecordingDelegate again(out_.path());
  fetch(again, server_->url("/installer.p7"));
  // The next free number is used, so a second transfer gets -2.
  EXPECT_EQ(again.createdPath, out_.file("installer-2.p7"));

  writeFile(out_.file("installer"), "x");
  RecordingDelegate noExtension(out_.path());
  fetch(noExtension, server_->url("/installer"));
  // Without an extension, the number is simply appended.
  EXPECT_EQ(noExtension.createdPath, out_.file("installer-1"));
}

TEST_F(UrlDownloadTest, APlantedSymbolicLinkIsNeverFollowed) {
  const std::string victim = out_.file("victim");
  writeFile(victim, "keep me");
  // "installer" in the download folder becomes a link to another file, and "notes.txt" becomes a
  // link to a path that does not exist.
  ASSERT_EQ(::symlink(victim.c_str(), out_.file("installer").c_str()), 0);
  ASSERT_EQ(::symlink(out_.file("nowhere").c_str(), out_.file("notes.txt").c_str()), 0);

  RecordingDelegate d(out_.path());
  fetch(d, server_->url("/installer"));
  ASSERT_TRUE(d.finished);
  // A link counts as an existing name, so the download gets a numbered name and the link target
  // keeps its content.
  EXPECT_EQ(d.createdPath, out_.file("installer-1"));
  EXPECT_EQ(readFile(victim), "keep me");

  // A dangling link is not followed either: no file appears at its target.
  RecordingDelegate dangling(out_.path());
  fetch(dangling, server_->url("/notes.txt"));
  EXPECT_EQ(dangling.createdPath, out_.file("notes-1.txt"));
  // F_OK access failing shows that nothing was created through the dangling link.
  EXPECT_NE(::access(out_.file("nowhere").c_str(), F_OK), 0);

  // Overwriting replaces the link itself, never its target.
  RecordingDelegate overwrite(out_.path());
  overwrite.allowOverwrite = true;
  fetch(overwrite, server_->url("/installer"));
  ASSERT_TRUE(overwrite.finished);
  EXPECT_EQ(overwrite.createdPath, out_.file("installer"));
  struct stat st{};
  // lstat examines the name itself, so S_ISREG proves the link was replaced by a regular file
  // rather than written through.
  ASSERT_EQ(::lstat(out_.file("installer").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(readFile(victim), "keep me");
}

TEST_F(UrlDownloadTest, SuggestedNamesNeverLeaveTheFolder) {
  struct Case {
    std::string url;
    std::string name;
  };
  // Path parts in a Content-Disposition name are dropped down to the last component. Names that
  // reduce to nothing fall back to the URL's last segment. The query string is not part of the
  // name, and an empty path gives "download".
  const std::vector<Case> cases = {
      {server_->url("/disposition/installer?name=runtime.bin"), "runtime.bin"},
      {server_->url("/disposition/installer?name=../../etc/evil"), "evil"},
      {server_->url("/disposition/installer?name=.."), "installer"},
      {server_->url("/installer?query=1"), "installer"},
      {server_->url("/"), "download"},
  };
  writeFile(root_.file("index"), "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    vantortest::ScratchFolder out;
    RecordingDelegate d(out.path());
    fetch(d, c.url);
    // At least request, response and destination must have happened, even when the server answers
    // with an error.
    ASSERT_GE(d.events.size(), 3u);
    // "/" is answered 404 by the server: the name is still offered before.
    if (d.finished) {
      // The file location is checked only for cases that completed.
      EXPECT_EQ(d.createdPath, out.file(c.name));
    }
    if (d.response) {
      EXPECT_EQ(d.response->suggestedFilename, c.name);
    }
  }
}

TEST_F(UrlDownloadTest, CancelFromACallbackStopsEveryFurtherCallback) {
  // 2 MiB (seed 3), large enough that the slow path is still sending when the cancel happens.
  writeFile(root_.file("large"), randomBytes(2 * 1024 * 1024, 3));
  RecordingDelegate d(out_.path());
  d.onData = [&](UrlDownload& download) {
    // Cancels from inside the data callback once at least 8192 bytes are counted.
    if (d.received >= 8192) download.cancel();
  };
  auto download = service_->startDownload(request(server_->url("/slow/large")), &d);
  ASSERT_TRUE(runUntil([&] { return d.received >= 8192; }, 10000));
  const auto eventsAtCancel = d.events;
  const int callbacksAtCancel = d.dataCallbacks;
  // Pumps events for another 500 ms. No callback may arrive, including finish or failure, after
  // the cancel.
  runUntil([] { return false; }, 500);
  EXPECT_EQ(d.events, eventsAtCancel);
  EXPECT_EQ(d.dataCallbacks, callbacksAtCancel);
  EXPECT_FALSE(d.ended());
  // Cancelling an already cancelled transfer must have no effect and produce no callback.
  download->cancel();  // a second cancel does nothing
}

TEST_F(UrlDownloadTest, DestroyingTheTransferInsideItsOwnCallbackIsSafe) {
  RecordingDelegate d(out_.path());
  std::unique_ptr<UrlDownload> download;
  // Destroys the transfer object from inside its own first data callback.
  d.onData = [&](UrlDownload&) { download.reset(); };
  download = service_->startDownload(request(server_->url("/slow/installer")), &d);
  // The pointer becomes null during that callback. The extra 300 ms of events below must then
  // bring nothing further.
  ASSERT_TRUE(runUntil([&] { return download == nullptr; }, 10000));
  runUntil([] { return false; }, 300);
  // Exactly one data callback ran before destruction, and no terminal callback followed.
  EXPECT_EQ(d.dataCallbacks, 1);
  EXPECT_FALSE(d.ended());
}

TEST_F(UrlDownloadTest, NoDestinationMeansNoFile) {
  RecordingDelegate d(out_.path());
  // The destination is offered but never set, so no file can be created and the transfer fails.
  d.giveDestination = false;
  fetch(d, server_->url("/installer"));
  ASSERT_TRUE(d.error.has_value());
  EXPECT_EQ(d.error->code, UrlErrorCannotCreateFile);
}

TEST_F(UrlDownloadTest, FileUrlsAndPlainHttp) {
  RecordingDelegate file(out_.path());
  // A file URL goes through the same callbacks and produces an identical copy.
  fetch(file, "file://" + root_.file("installer"));
  ASSERT_TRUE(file.finished) << (file.error ? file.error->localizedDescription : "");
  EXPECT_EQ(readFile(file.createdPath), payload_);

  DownloadServerOptions plainOptions;
  plainOptions.root = root_.path();
  // The same served folder over plain HTTP, with no TLS.
  plainOptions.tls = false;
  DownloadServer plain(plainOptions);
  vantortest::ScratchFolder out;
  RecordingDelegate http(out.path());
  fetch(http, plain.url("/installer"));
  ASSERT_TRUE(http.finished);
  EXPECT_EQ(readFile(http.createdPath), payload_);
}

TEST_F(UrlDownloadTest, RequestsThatCannotBeMadeGiveNoTransfer) {
  RecordingDelegate d(out_.path());
  // An empty string, text without a scheme, a relative path and a URL with a space are each
  // rejected at once with no transfer.
  for (const std::string url : {"", "not a url", "/relative/path", "https://h/a b"})
    EXPECT_EQ(service_->startDownload(request(url), &d), nullptr) << url;
  // Rejected requests must not call the delegate at all.
  EXPECT_TRUE(d.events.empty());
}

TEST_F(UrlDownloadTest, HttpsGoesThroughTheProxyNamedByTheEnvironment) {
  ConnectProxy proxy;
  ASSERT_TRUE(proxy.ok());
  // Only the scheme-specific variable is set, so HTTPS must tunnel through the proxy with CONNECT.
  setenv("https_proxy", proxy.proxyUrl().c_str(), 1);
  RecordingDelegate d(out_.path());
  fetch(d, server_->url("/installer", "localhost"));
  ASSERT_TRUE(d.finished) << (d.error ? d.error->localizedDescription : "");
  EXPECT_EQ(readFile(d.createdPath), payload_);
  // The tunnel names the host and port from the URL, and it is the only request the proxy saw.
  EXPECT_EQ(proxy.requests(),
            (std::vector<std::string>{"CONNECT localhost:" + std::to_string(server_->port())}));

  // no_proxy names the host: straight to the server.
  setenv("no_proxy", "example.test, localhost", 1);
  vantortest::ScratchFolder out;
  RecordingDelegate direct(out.path());
  fetch(direct, server_->url("/installer", "localhost"));
  EXPECT_TRUE(direct.finished);
  EXPECT_EQ(proxy.requests().size(), 1u);
  unsetenv("no_proxy");
  unsetenv("https_proxy");

  // Plain http uses http_proxy (absolute-form requests), upper case too.
  DownloadServerOptions plainOptions;
  plainOptions.root = root_.path();
  plainOptions.tls = false;
  DownloadServer plain(plainOptions);
  // The upper-case variable is honoured for plain HTTP as well.
  setenv("HTTP_PROXY", proxy.proxyUrl().c_str(), 1);
  vantortest::ScratchFolder out2;
  RecordingDelegate http(out2.path());
  fetch(http, plain.url("/installer"));
  // Unset before the assertions, because a failing ASSERT returns early and would otherwise leave
  // the variable set for later tests.
  unsetenv("HTTP_PROXY");
  ASSERT_TRUE(http.finished);
  ASSERT_EQ(proxy.requests().size(), 2u);
  // Plain HTTP through a proxy sends the full URL in the request line instead of a CONNECT.
  EXPECT_EQ(proxy.requests()[1], "GET " + plain.url("/installer"));
}

// A server that reads the request and closes without a byte of answer is
// asked exactly once, also for a second transfer of the same service (no
// kept-alive connection is found dead and the request sent again).
TEST_F(UrlDownloadTest, AServerClosingWithoutAnAnswerIsAskedOnce) {
  HostileServer hostile(HostileServer::Mode::Close);
  ASSERT_TRUE(hostile.ok());
  for (int i = 1; i <= 2; ++i) {
    vantortest::ScratchFolder out;
    RecordingDelegate d(out.path());
    fetch(d, hostile.url("/crl/root.crl"));
    // -1005 is the lost-connection code. No response event appears, since no byte of an answer
    // arrived.
    EXPECT_EQ(d.events, (std::vector<std::string>{"request", "fail -1005"}));
    // The count after pass i equals i: each transfer sent the request once and never retried.
    EXPECT_EQ(hostile.requestCount(), i);
  }
}

// Header fields without end are cut off at the header bound, long before
// the idle timeout, with nothing made of them.
TEST_F(UrlDownloadTest, AnEndlessHeaderIsCutOffAtItsBound) {
  HostileServer hostile(HostileServer::Mode::EndlessHeader);
  ASSERT_TRUE(hostile.ok());
  RecordingDelegate d(out_.path());
  QElapsedTimer clock;
  clock.start();
  fetch(d, hostile.url("/crl/root.crl"));
  // The same -1011 code as for an oversized header, with no response reported.
  EXPECT_EQ(d.events, (std::vector<std::string>{"request", "fail -1011"}));
  // Ten seconds bounds the cut-off well below fetch's 20 s wait.
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_EQ(hostile.requestCount(), 1);
}

// What a transfer may write is bounded: by the request's maximum (an
// announced length over it fails before a file is made; a body without a
// length fails once past it), and, when inflating, by the decode ratio
// whatever the request allows. Nothing much is left on disk either way.
TEST_F(UrlDownloadTest, SizeBoundsEndTheTransfer) {
  // 2 MiB of random data (seed 9), used unpacked for the chunked case.
  writeFile(root_.file("large"), randomBytes(2 * 1024 * 1024, 9));
  struct Case {
    std::string path;
    std::int64_t maximum;
    bool fileCreated;
    std::int64_t mostWritten;
  };
  // The first case announces 314572800 bytes (300 MiB) against a 1 MiB maximum and creates no
  // file. The chunked 2 MiB file has no announced length, so it fails only after writing, and
  // writes at most 1 MiB. The two gzip bombs decode to 67108864 bytes. The first has no request
  // maximum (-1), and the second has a 16 MiB maximum. `mostWritten` is the largest file size
  // allowed to remain on disk.
  const std::vector<Case> cases = {
      {"/generated/314572800/installer.p7", 1 << 20, false, 0},
      {"/chunked/large", 1 << 20, true, 1 << 20},
      {"/gzip-bomb/67108864/installer", -1, true, kDecodeRatioAllowance + 64 * 2 * 1024 * 1024},
      {"/gzip-bomb/67108864/root.crl", 16 << 20, true, 16 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    vantortest::ScratchFolder out;
    RecordingDelegate d(out.path());
    auto download = service_->startDownload(
        UrlRequest{server_->url(c.path), UrlRequestCachePolicy::ReloadIgnoringLocalCacheData, 30.0, c.maximum}, &d);
    // 30 s instead of fetch's 20 s, since these cases may move tens of megabytes.
    ASSERT_TRUE(runUntil([&] { return d.ended(); }, 30000));
    ASSERT_TRUE(d.error.has_value());
    EXPECT_EQ(d.error->code, UrlErrorDataLengthExceedsMaximum);
    EXPECT_EQ(!d.createdPath.empty(), c.fileCreated);
    if (!d.createdPath.empty()) {
      struct stat st {};
      ASSERT_EQ(::stat(d.createdPath.c_str(), &st), 0);
      // Partial output may remain, but it must stay within the bound for its case.
      EXPECT_LE(st.st_size, c.mostWritten);
    }
  }
}

// A body trickling in below the low-speed rule ends as timed out, although
// every byte comes well within the idle timeout.
TEST_F(UrlDownloadTest, ATricklingBodyEndsByTheLowSpeedRule) {
  HostileServer hostile(HostileServer::Mode::Trickle, 300);
  ASSERT_TRUE(hostile.ok());
  // An empty trust list, a hop limit of 16, and the two further settings that this test depends on
  // to end a slow body.
  UrlDownloadOptions options{{}, 16, 100, 2};
  auto service = UrlDownloadService::create(options);
  RecordingDelegate d(out_.path());
  QElapsedTimer clock;
  clock.start();
  // A 5 s idle timeout. Each byte arrives sooner than that, so only the low-speed rule can end the
  // transfer.
  fetch(d, hostile.url("/crl/root.crl"), service, 5.0);
  ASSERT_TRUE(d.error.has_value());
  EXPECT_EQ(d.error->code, UrlErrorTimedOut);
  // Some body arrived, so the failure came during the transfer, not at connect time.
  EXPECT_GT(d.received, 0u);
  EXPECT_LT(clock.elapsed(), 10000);
}

// A body sent with Content-Encoding gzip is stored decoded, without asking
// the delegate (that question is about gzip-typed files).
TEST_F(UrlDownloadTest, AContentEncodingIsUndone) {
  RecordingDelegate d(out_.path());
  fetch(d, server_->url("/content-encoding/installer"));
  ASSERT_TRUE(d.finished) << (d.error ? d.error->localizedDescription : "");
  // No "decode?" event appears: a Content-Encoding is undone without asking, and the stored file
  // equals the payload.
  EXPECT_EQ(d.events, (std::vector<std::string>{"request", "response 200", "destination installer", "created",
                                                "data", "finish"}));
  EXPECT_EQ(readFile(d.createdPath), payload_);
}

// Content-Disposition parameter names match without regard to case, a
// parameter merely ending in "filename" is not the file name, and a name
// never begins with a dot.
TEST_F(UrlDownloadTest, TheSuggestedNameFromContentDisposition) {
  struct Case {
    std::string query;
    std::string name;
  };
  // "FILENAME" and "FileName" match regardless of case. "x-original-filename" is not the name, so
  // the URL segment is used. A leading dot is stripped, and a name made only of dots falls back to
  // the URL segment.
  const std::vector<Case> cases = {
      {"name=runtime.bin&param=FILENAME", "runtime.bin"},
      {"name=runtime.bin&param=FileName", "runtime.bin"},
      {"name=evil.bin&param=x-original-filename", "installer"},
      {"name=.bash_aliases", "bash_aliases"},
      {"name=...", "installer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    vantortest::ScratchFolder out;
    RecordingDelegate d(out.path());
    fetch(d, server_->url("/disposition/installer?" + c.query));
    ASSERT_TRUE(d.finished);
    EXPECT_EQ(d.response->suggestedFilename, c.name);
    EXPECT_EQ(d.createdPath, out.file(c.name));
  }
}

TEST_F(UrlDownloadTest, AllProxyServesEverySchemeWithoutAVariableOfItsOwn) {
  ConnectProxy proxy;
  ASSERT_TRUE(proxy.ok());
  // Only ALL_PROXY is set, and HTTPS still tunnels through it.
  setenv("ALL_PROXY", proxy.proxyUrl().c_str(), 1);
  RecordingDelegate d(out_.path());
  fetch(d, server_->url("/installer", "localhost"));
  // Unset before the assertions so that an early return cannot leave it set.
  unsetenv("ALL_PROXY");
  ASSERT_TRUE(d.finished) << (d.error ? d.error->localizedDescription : "");
  EXPECT_EQ(readFile(d.createdPath), payload_);
  EXPECT_EQ(proxy.requests(),
            (std::vector<std::string>{"CONNECT localhost:" + std::to_string(server_->port())}));
}

// The expected text is "kind host:port user:password". An empty user and password give a bare ":",
// and nullopt means a direct connection.
TEST(ProxyEnvironment, ChoosesTheVariableOfTheSchemeAndHonoursNoProxy) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string scheme, host;
    int port;
    std::optional<std::string> proxy;  // "kind host:port user:password"
  };
  // Lower case wins over upper case unless the lower-case value is empty. A variable for one
  // scheme never serves the other. Without a port, 1080 is used. socks5h is reported as socks5.
  // Unsupported schemes and unparsable ports give no proxy, and IPv6 brackets are removed.
  // no_proxy matches whole domain labels only ("evilvantor.test" is still proxied). all_proxy
  // yields to a scheme variable and to no_proxy.
  const std::vector<Case> cases = {
      {{}, "https", "a.test", 443, std::nullopt},
      {{{"https_proxy", "http://p:3128"}}, "https", "a.test", 443, "http p:3128 :"},
      {{{"HTTPS_PROXY", "p2:8080"}}, "https", "a.test", 443, "http p2:8080 :"},
      {{{"https_proxy", "http://lower:1"}, {"HTTPS_PROXY", "http://upper:2"}}, "https", "a", 443,
       "http lower:1 :"},
      {{{"https_proxy", ""}, {"HTTPS_PROXY", "http://upper:2"}}, "https", "a", 443, "http upper:2 :"},
      {{{"http_proxy", "http://p:3128"}}, "https", "a.test", 443, std::nullopt},
      {{{"https_proxy", "http://p:3128"}}, "http", "a.test", 80, std::nullopt},
      {{{"http_proxy", "http://u:pw@p"}}, "http", "a.test", 80, "http p:1080 u:pw"},
      {{{"http_proxy", "socks5h://s:1081"}}, "http", "a", 80, "socks5 s:1081 :"},
      {{{"https_proxy", "ftp://p:21"}}, "https", "a", 443, std::nullopt},
      {{{"https_proxy", "http://[::1]:3128/"}}, "https", "a", 443, "http ::1:3128 :"},
      {{{"https_proxy", "http://p:notaport"}}, "https", "a", 443, std::nullopt},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "*"}}, "https", "a", 443, std::nullopt},
      {{{"https_proxy", "http://p:1"}, {"NO_PROXY", "vantor.test"}}, "https", "download.vantor.test", 443,
       std::nullopt},
      {{{"https_proxy", "http://p:1"}, {"no_proxy", "vantor.test"}}, "https", "evilvantor.test", 443,
       "http p:1 :"},
      {{{"ALL_PROXY", "socks5h://u:p@s:1081"}}, "https", "a", 443, "socks5 s:1081 u:p"},
      {{{"all_proxy", "http://all:1"}, {"ALL_PROXY", "http://ALL:2"}}, "http", "a", 80, "http all:1 :"},
      {{{"all_proxy", "http://all:1"}, {"https_proxy", "http://own:2"}}, "https", "a", 443, "http own:2 :"},
      {{{"all_proxy", "http://all:1"}, {"no_proxy", "a"}}, "https", "a", 443, std::nullopt},
  };
  for (const Case& c : cases) {
    // Stands in for getenv over the case's map: an absent name gives nullptr.
    auto lookup = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    const auto got = detail::proxyFromEnvironment(c.scheme, c.host, c.port, lookup);
    std::optional<std::string> text;
    if (got)
      text = std::string(got->kind == detail::ProxySetting::Kind::Socks5 ? "socks5 " : "http ") + got->host +
             ":" + std::to_string(got->port) + " " + got->user + ":" + got->password;
    EXPECT_EQ(text, c.proxy) << c.scheme << "://" << c.host;
  }
}

TEST(ProxyEnvironment, NoProxyEntries) {
  struct Case {
    std::string list, host;
    int port;
    bool direct;
  };
  // An empty list never matches, and "*" always matches. Matching ignores case and accepts a
  // leading dot or the bare domain. Whole labels only: "xvantor.test" does not match
  // "vantor.test". Entries are trimmed. A port in an entry must equal the request port. IPv4 CIDR
  // ranges are tested. IPv6 works with or without brackets, and a trailing dot on the host is
  // ignored.
  const std::vector<Case> cases = {
      {"", "a.test", 443, false},
      {"*", "anything", 443, true},
      {"a.test", "a.test", 443, true},
      {"A.TEST", "a.test", 443, true},
      {".vantor.test", "download.vantor.test", 443, true},
      {".vantor.test", "vantor.test", 443, true},
      {"vantor.test", "xvantor.test", 443, false},
      {" x.test ,  vantor.test ", "crl.vantor.test", 443, true},
      {"vantor.test:8443", "download.vantor.test", 8443, true},
      {"vantor.test:8443", "download.vantor.test", 443, false},
      {"127.0.0.1", "127.0.0.1", 80, true},
      {"127.0.0.0/8", "127.1.2.3", 80, true},
      {"10.0.0.0/8", "127.1.2.3", 80, false},
      {"::1", "::1", 80, true},
      {"[::1]:80", "[::1]", 80, true},
      {"localhost", "localhost.", 80, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detail::hostMatchesNoProxy(c.host, c.port, c.list), c.direct)
        << "'" << c.list << "' vs " << c.host << ":" << c.port;
}

TEST(UrlStrings, AbsoluteForms) {
  // The scheme and host are lowercased.
  EXPECT_EQ(absoluteUrlString("HTTPS://Download.Vantor.Test:8443/vantor/3/nai/macos10.9/x86/installer"),
            "https://download.vantor.test:8443/vantor/3/nai/macos10.9/x86/installer");
  EXPECT_EQ(absoluteUrlString("file:///tmp/x"), "file:///tmp/x");
  // Relative or empty input has no absolute form.
  EXPECT_EQ(absoluteUrlString("relative/x"), std::nullopt);
  EXPECT_EQ(absoluteUrlString(""), std::nullopt);
  EXPECT_EQ(makeUrlError(-1100).domain, UrlErrorDomain);
  // The description of an error made from a code equals the one looked up for that code directly.
  EXPECT_EQ(makeUrlError(-1100).localizedDescription, localizedDescriptionForUrlError(-1100));
}

}  // namespace
}  // namespace platform
