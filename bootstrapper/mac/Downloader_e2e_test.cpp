// The Downloader's log records as the system log receives them: the real
// Downloader in a program (vantor-download-probe) inside the emulated Mac,
// fetching over HTTPS from the download server of this test at
// download.vantor.test:8443 on the private loopback network, the demo TLS
// authority trusted through the emulated Mac's certificate folder. Each case
// checks the records byte for byte (text, priority, facility) and the one
// notification.
#include <syslog.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "DownloadServer.h"
#include "EmulatedMac.h"
#include "support/ScratchFolder.h"

#ifndef DOWNLOAD_PROBE_PATH
#error "DOWNLOAD_PROBE_PATH must name vantor-download-probe"
#endif

namespace {

using harness::EmulatedMac;
using vantor::testing::DownloadServer;
using vantor::testing::DownloadServerOptions;

// Every URL the probe fetches in the happy-path cases starts with this base, so the host and port
// here must match the server's port in SetUp and the name its certificate carries.
constexpr char kServer[] = "https://download.vantor.test:8443";

// Parses the probe's standard output: each line is split at its first '=', so a value may itself
// contain '='. Lines without '=' are ignored, and a repeated key keeps its last value.
std::map<std::string, std::string> keyValues(const std::string& out) {
  std::map<std::string, std::string> kv;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return kv;
}

// Splits the probe's comma-joined file list in order. An empty string gives no parts, "a," gives
// ["a"] because the loop stops once start reaches the end, and ",a" gives ["", "a"].
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < s.size()) {
    const auto comma = s.find(',', start);
    parts.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// One system log record reduced to what the cases compare. Facility and identity are checked
// separately in records(), so they are not part of the equality.
struct Record {
  int priority;
  std::string message;
  bool operator==(const Record&) const = default;
};
// Lets gtest print each record readably when a vector comparison fails.
std::ostream& operator<<(std::ostream& os, const Record& r) {
  return os << "<" << r.priority << "> " << r.message;
}

// Records the cases call informational arrive with notice priority, so the expected vectors are
// built through this helper.
Record info(std::string m) { return {LOG_NOTICE, std::move(m)}; }
Record error(std::string m) { return {LOG_ERR, std::move(m)}; }

class DownloaderE2E : public ::testing::Test {
 protected:
  // Runs once for the suite. The reason is kept in a static, so SetUp can skip every case when the
  // emulated Mac or its private network cannot be used.
  static void SetUpTestSuite() {
    if (auto reason = EmulatedMac::unavailableReason()) {
      skipReason_ = *reason;
      return;
    }
    // Entered only after the emulated Mac is known to be available. A failure here is also turned
    // into a skip, not an error.
    if (auto reason = EmulatedMac::enterPrivateNetwork()) skipReason_ = "no private network: " + *reason;
  }

  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so none of the server or Mac setup below runs for a skipped
    // case.
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    // A fixed seed makes the 200000 installer bytes the same on every run.
    std::mt19937 gen(3);
    std::string installer(200000, '\0');
    for (auto& c : installer) c = static_cast<char>(gen());
    // Each ofstream is a temporary, so the file is flushed and closed at the end of its statement,
    // before the server starts serving it.
    std::ofstream(root_ + "/installer", std::ios::binary) << installer;
    std::ofstream(root_ + "/installer.p7", std::ios::binary) << "signature";
    std::ofstream(root_ + "/a.crl", std::ios::binary) << "crl";
    DownloadServerOptions options;
    options.root = root_;
    // Must match the port in kServer, because the probe's URLs name 8443 directly.
    options.port = 8443;
    server_ = std::make_unique<DownloadServer>(options);
    ASSERT_TRUE(server_->ok()) << "port 8443 of the private network is taken";
    mac_ = std::make_unique<EmulatedMac>();
    // Puts the demo authority into the emulated Mac's certificate folder, so the server's
    // certificate verifies for download.vantor.test.
    mac_->trustCertificate(DownloadServer::demoCaCertificatePath());
  }

  void TearDown() override {
    // The emulated Mac is released before the server it was fetching from.
    mac_.reset();
    server_.reset();
  }

  // Runs the probe; returns its key=value answers.
  std::map<std::string, std::string> probe(std::vector<std::string> args) {
    // The probe path becomes the program to run, followed by the case's arguments.
    args.insert(args.begin(), DOWNLOAD_PROBE_PATH);
    // Clearing first means records() sees only the records of this run.
    mac_->clearSyslog();
    const auto r = mac_->run(args);
    // EXPECT rather than ASSERT, so the answers are still parsed and returned after a bad exit.
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_EQ(r.err, "") << "no diagnostics besides the log";
    return keyValues(r.out);
  }

  std::vector<Record> records() {
    std::vector<Record> out;
    // Every captured record must carry the user facility and the probe's identity. Only priority
    // and message are kept for the ordered comparison.
    for (const auto& r : mac_->syslog()) {
      EXPECT_EQ(r.facility, LOG_USER) << r.raw;
      EXPECT_EQ(r.identity, "vantor-download-probe") << r.raw;
      out.push_back({r.priority, r.message});
    }
    return out;
  }

  // scratch_ is declared before root_, so it is constructed first and root_ can be initialised
  // from its path.
  vantortest::ScratchFolder scratch_;
  const std::string root_ = scratch_.path();
  std::unique_ptr<DownloadServer> server_;
  std::unique_ptr<EmulatedMac> mac_;
  static std::string skipReason_;
};
// Out-of-class definition of the static skip reason, shared by every case of the suite.
std::string DownloaderE2E::skipReason_;

TEST_F(DownloaderE2E, TheRuntimeListWritesBeginDestinationAndSuccessForEachUrl) {
  // With this notification name, the first URL is begun as a runtime download and the second as a
  // signature download, as the expected records below show.
  auto kv = probe({"InstallerDownloadDone", std::string(kServer) + "/installer",
                   std::string(kServer) + "/installer.p7"});
  EXPECT_EQ(kv["success"], "1");
  EXPECT_EQ(kv["notifications"], "1");
  const auto files = split(kv["files"]);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].substr(files[0].rfind('/')), "/installer");
  // rfind from position 0 is a prefix test: the path must start with "/tmp/".
  EXPECT_EQ(files[0].rfind("/tmp/", 0), 0u) << "the user's temporary folder";
  EXPECT_EQ(records(), (std::vector<Record>{
                           info("Begin runtime download from " + std::string(kServer) + "/installer"),
                           info("Download destination is " + files[0]),
                           info("Download success"),
                           info("Begin signature download from " + std::string(kServer) + "/installer.p7"),
                           info("Download destination is " + files[1]),
                           info("Download success"),
                       }));
}

TEST_F(DownloaderE2E, AFailureIsWrittenWithTheErrorsDescription) {
  // The 404 route fails the first URL. With failures not ignored, the list ends there, and
  // installer.p7 is neither begun nor logged.
  auto kv = probe({"InstallerDownloadDone", std::string(kServer) + "/status/404/installer",
                   std::string(kServer) + "/installer.p7"});
  EXPECT_EQ(kv["success"], "0");
  EXPECT_EQ(kv["error"], "URLErrorDomain -1100");
  // A failed transfer writes no destination record, only the begin record and one error record.
  EXPECT_EQ(records(), (std::vector<Record>{
                           info("Begin runtime download from " + std::string(kServer) + "/status/404/installer"),
                           error("Download failure: The requested file was not found on the server."),
                       }));
}

TEST_F(DownloaderE2E, RevocationListsAreBegunAsCrlAndFailuresSkipped) {
  // A crl list with failures ignored: a 404, a real file, and a host on port 1 that refuses the
  // connection. All three are begun, index ends at 3, and success is still reported.
  auto kv = probe({"--ignore-failures", "CrlDownloadDone", std::string(kServer) + "/status/404/x.crl",
                   std::string(kServer) + "/a.crl", "https://crl.vantor.test:1/closed.crl"});
  EXPECT_EQ(kv["success"], "1");
  EXPECT_EQ(kv["index"], "3");
  const auto files = split(kv["files"]);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(records(), (std::vector<Record>{
                           info("Begin crl download from " + std::string(kServer) + "/status/404/x.crl"),
                           error("Download failure: The requested file was not found on the server."),
                           info("Begin crl download from " + std::string(kServer) + "/a.crl"),
                           info("Download destination is " + files[0]),
                           info("Download success"),
                           info("Begin crl download from https://crl.vantor.test:1/closed.crl"),
                           error("Download failure: Could not connect to the server."),
                       }));
}

TEST_F(DownloaderE2E, AnotherNotificationNameWritesNoBeginRecord) {
  // Only the two notification names above write a begin record. The destination and success
  // records are written for any name.
  auto kv = probe({"SomeOtherDone", std::string(kServer) + "/installer.p7"});
  EXPECT_EQ(kv["success"], "1");
  const auto files = split(kv["files"]);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(records(), (std::vector<Record>{info("Download destination is " + files[0]),
                                            info("Download success")}));
}

TEST_F(DownloaderE2E, CancelIsWrittenAndEndsTheList) {
  // Cancelling after the first byte of the slow route leaves the index at 0. No error is recorded,
  // and the second URL is never requested, as the request count below confirms.
  auto kv = probe({"--cancel-after-bytes", "1", "InstallerDownloadDone", std::string(kServer) + "/slow/installer",
                   std::string(kServer) + "/installer.p7"});
  EXPECT_EQ(kv["success"], "0");
  EXPECT_EQ(kv["index"], "0");
  EXPECT_EQ(kv["error"], "none");
  const auto files = split(kv["files"]);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(records(), (std::vector<Record>{
                           info("Begin runtime download from " + std::string(kServer) + "/slow/installer"),
                           info("Download destination is " + files[0]),
                           info("Download cancelled"),
                       }));
  EXPECT_EQ(server_->countRequests("/installer.p7"), 0u);
}

TEST_F(DownloaderE2E, AUrlThatCannotBeFetchedAndPercentSignsInArguments) {
  // The percent signs must reach the log literally, which shows the URL text is not used as a
  // format string.
  auto kv = probe({"InstallerDownloadDone", "not a url %d%s", std::string(kServer) + "/installer.p7"});
  EXPECT_EQ(kv["success"], "0");
  EXPECT_EQ(kv["notifications"], "1");
  EXPECT_EQ(records(), (std::vector<Record>{
                           info("Begin runtime download from not a url %d%s"),
                           error("Download failure: could not start download"),
                       }));
}

TEST_F(DownloaderE2E, TheSharedServiceTrustsOnlyTheSystemStore) {
  // The same server under a name its certificate does not carry: refused.
  mac_->addHost("other.vantor.test");
  // The name resolves to the same server, so the refusal comes from the certificate check, not
  // from the network.
  auto kv = probe({"InstallerDownloadDone", "https://other.vantor.test:8443/installer"});
  EXPECT_EQ(kv["success"], "0");
  EXPECT_EQ(kv["error"], "URLErrorDomain -1202");
}

}  // namespace

namespace {

// A second anonymous namespace within the same file, so the fixture above is still visible here.
TEST_F(DownloaderE2E, AnUnknownHostFailsWith1003) {
  // The emulated Mac resolves only the names of its hosts file.
  auto kv = probe({"InstallerDownloadDone", "https://unknown.vantor.test:8443/installer"});
  EXPECT_EQ(kv["success"], "0");
  EXPECT_EQ(kv["error"], "URLErrorDomain -1003");
  // Only the last record is compared; the begin record before it is covered by the other cases.
  EXPECT_EQ(records().back(),
            error("Download failure: A server with the specified host name could not be found."));
}

}  // namespace
