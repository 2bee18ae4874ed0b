// Whole verifications as the bootstrapper runs them: the real verifier and
// the real Downloader in a program (vantor-verify-probe) inside the emulated
// Mac, revocation lists fetched over HTTPS from the demo download server,
// run by this test on the private loopback network, and the installation log read as the records
// that arrive on /dev/log. Each case checks the one result notification,
// errorString and the records in order.
#include <syslog.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DownloadServer.h"
#include "EmulatedMac.h"
#include "TestPki.h"
#include "VantorRootCert.h"
#include "support/Files.h"

using harness::EmulatedMac;
using harness::RunResult;
using testpki::CertSpec;
using testpki::Credential;
using testpki::CrlSpec;
using testpki::DistributionPoint;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

#if !defined(VERIFY_PROBE_PATH) || !defined(VANTOR_SOURCE_DIR)
#error "VERIFY_PROBE_PATH and VANTOR_SOURCE_DIR must be defined"
#endif

namespace {

// Three thousand bytes of 'i'. Tests that need a signature over other bytes change one byte of a
// copy (index 1234, 0 or 7), all inside the 3000.
const std::string kData(3000, 'i');

// The demo download server (HTTPS with the demo TLS authority) serving the
// revocation lists from a folder of the test. A path that has no file
// answers 404; "/stall/<path>" sends the first bytes and then nothing.
class CrlServer {
 public:
  // The folder is created before the server starts, so the server has a root to serve from even
  // before anything is served. startServer passes port 0 by default and then reads the port in use
  // through port().
  CrlServer(const std::string& root, int port, bool tls = true) : root_(root) {
    std::filesystem::create_directories(root_);
    vantor::testing::DownloadServerOptions options;
    options.root = root_;
    options.port = port;
    options.tls = tls;
    server_ = std::make_unique<vantor::testing::DownloadServer>(options);
  }
  // Gives -1 when the server did not come up, so the ASSERT_GT in startServer fails with its
  // message instead of using a port of a server that is not running.
  int port() const { return server_->ok() ? server_->port() : -1; }

  // Serves `body` at `path` ("/x.crl"); a stalled path needs a body longer
  // than what the stall lets through.
  void serve(const std::string& path, const std::string& body) {
    // Parent folders are created so nested targets such as "/stall/inter.crl" or "/vantor/crl/..."
    // can be written. Serving a path again replaces its body, which the case loops rely on to swap
    // lists between verifications.
    std::filesystem::create_directories(std::filesystem::path(root_ + path).parent_path());
    vantortest::writeFile(root_ + path, body);
  }
  // 8192 filler bytes, so the stall always holds back part of the body and the download never
  // completes on its own.
  void stall(const std::string& path) { serve(path, std::string(8192, 'x')); }
  // Counts requests whose target equals `target` exactly. Requests accumulate over every verify()
  // of one test; for example, three runs in the OpenSSL configuration test give 2, because the run
  // rejected in pass 1 fetches nothing.
  int requests(const std::string& target) {
    int n = 0;
    for (const auto& r : server_->requests()) n += r.target == target;
    return n;
  }
  int totalRequests() { return static_cast<int>(server_->requests().size()); }

 private:
  std::string root_;
  std::unique_ptr<vantor::testing::DownloadServer> server_;
};

// What one run of the probe left behind: the process result, its parsed standard output and the
// syslog records of that run.
struct Outcome {
  RunResult run;
  std::map<std::string, std::string> out;  // the probe's key=value lines
  std::vector<harness::SyslogRecord> records;
  // The verifier's own records, without the Downloader's.
  std::vector<std::string> verifierMessages() const {
    // A record whose message starts with "Begin crl download" or "Download " counts as the
    // Downloader's (rfind at position 0 is a prefix test). Every other record is kept in arrival
    // order.
    std::vector<std::string> m;
    for (const auto& r : records)
      if (r.message.rfind("Begin crl download", 0) != 0 && r.message.rfind("Download ", 0) != 0)
        m.push_back(r.message);
    return m;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> m;
    for (const auto& r : records) m.push_back(r.message);
    return m;
  }
  // The priority of the first record with exactly this text; "Cert revocation found" is logged
  // twice, and only the first occurrence is read. -1 when absent, which matches no LOG_* level, so
  // the expectation fails.
  int priorityOf(const std::string& message) const {
    for (const auto& r : records)
      if (r.message == message) return r.priority;
    return -1;
  }
};

class SignatureFlowTest : public ::testing::Test {
 protected:
  // The tests sign with the demo root's key, so they only make sense when the compiled-in root is
  // byte-for-byte the demo root. The length is compared first, so std::equal never reads past
  // VantorRootCertLength bytes.
  void SetUp() override {
    const std::string demo = testpki::demoRoot().der();
    if (demo.size() != VantorRootCertLength ||
        !std::equal(demo.begin(), demo.end(), reinterpret_cast<const char*>(VantorRootCert)))
      GTEST_SKIP() << "the held root is not the demo root: these tests sign with the demo root key";
    VANTOR_REQUIRE_PRIVATE_NETWORK();
    mac = std::make_unique<EmulatedMac>();
    // Trusting the demo TLS authority inside the Mac lets the Downloader accept the HTTPS server.
    // The installer bytes are written once and shared by every case; only the signature file
    // changes between runs.
    mac->trustCertificate(vantor::testing::DownloadServer::demoCaCertificatePath());
    vantortest::writeFile(mac->tmp() + "/installer", kData);
  }

  // `base` is the scheme, host and actual port that makeChain and the tests prefix to served
  // paths, so startServer must run before any certificate naming a list is issued.
  void startServer(int port = 0, bool tls = true) {
    server = std::make_unique<CrlServer>(mac->scratch() + "/served", port, tls);
    ASSERT_GT(server->port(), 0) << "no port for the test server";
    base = (tls ? "https://download.vantor.test:" : "http://download.vantor.test:") + std::to_string(server->port());
  }

  // The usual chain: the signer names `signerCrl`, the intermediate names
  // `interCrl` (paths on the server; empty for none).
  void makeChain(const std::string& signerCrl, const std::string& interCrl) {
    // An empty path gives std::nullopt, so that certificate names no distribution point. Root,
    // then intermediate, then signer: the order the signature's chain must verify in.
    intermediate = testpki::issue(
        testpki::intermediateSpec("Vantor Test Code Signing CA",
                                  interCrl.empty() ? std::nullopt : std::optional(base + interCrl)),
        testpki::demoRoot());
    signer = testpki::issue(
        testpki::signerSpec(signerCrl.empty() ? std::nullopt : std::optional(base + signerCrl)),
        intermediate);
  }

  // The intermediate travels inside the signature as its only extra certificate. Passing `data`
  // other than kData yields a signature that does not match the installer file.
  void sign(const Credential& who, const Credential& inter, const std::string& data = kData) {
    vantortest::writeFile(mac->tmp() + "/installer.p7", testpki::signDetached(who, {&inter}, data));
  }

  // A list signed by `issuer` as `spec` describes, in DER unless `pem` is set, so
  // readCrlFromPath's PEM fallback can be exercised.
  std::string crl(const Credential& issuer, CrlSpec spec = {}, bool pem = false) {
    ossl::X509CrlPtr c = testpki::makeCrl(issuer, spec);
    return pem ? testpki::crlPem(c.get()) : testpki::crlDer(c.get());
  }

  // The probe gets the options, then the data and signature paths as seen inside the Mac. The
  // syslog is cleared first, so `records` holds only this run's messages.
  Outcome verify(std::vector<std::string> options = {}, const harness::RunOptions& run = {}) {
    std::vector<std::string> argv = {VERIFY_PROBE_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("/tmp/installer");
    argv.push_back("/tmp/installer.p7");
    mac->clearSyslog();
    Outcome o;
    o.run = mac->run(argv, run);
    EXPECT_EQ(o.run.exitCode, 0) << o.run.describe();
    std::size_t start = 0;
    // Splits standard output into lines; a last line without '\n' ends at the output's end. Each
    // line is cut at its first '=', so a value may itself contain '='. Lines without '=' are
    // ignored, and a repeated key keeps its last value.
    while (start < o.run.out.size()) {
      std::size_t end = o.run.out.find('\n', start);
      if (end == std::string::npos) end = o.run.out.size();
      std::string line = o.run.out.substr(start, end - start);
      auto eq = line.find('=');
      if (eq != std::string::npos) o.out[line.substr(0, eq)] = line.substr(eq + 1);
      start = end + 1;
    }
    o.records = mac->syslog();
    // Exactly one answer, from the verifier, and nothing left queued.
    EXPECT_EQ(o.out["notifications"], "1") << o.run.describe();
    EXPECT_EQ(o.out["sender"], "1");
    EXPECT_EQ(o.out["pending"], "0");
    EXPECT_EQ(o.out["synchronous"], "0") << "the result must come from the event loop";
    return o;
  }

  std::unique_ptr<EmulatedMac> mac;
  std::unique_ptr<CrlServer> server;
  std::string base;
  Credential intermediate, signer;
};

// ---- Pass 1 ------------------------------------------------------------------

TEST_F(SignatureFlowTest, NoCrlAddressRunsPassTwoAtOnceAndLogsOneVerifiedRecord) {
  startServer();
  CertSpec interSpec = testpki::intermediateSpec("Vantor Test Code Signing CA");
  // The only distribution point is a directory name, which yields no address. Pass 2 therefore
  // runs at once with no list, the server sees no request, and only the verdict record is written.
  interSpec.crlDistributionPoints = {DistributionPoint{{}, {{{"C", "US"}, {"CN", "Directory only"}}}, {}, {}}};
  intermediate = testpki::issue(interSpec, testpki::demoRoot());
  signer = testpki::issue(testpki::signerSpec(), intermediate);
  sign(signer, intermediate);

  Outcome o = verify();
  EXPECT_EQ(o.out["valid"], "1");
  EXPECT_EQ(o.out["error"], "");
  EXPECT_EQ(o.out["crlFiles"], "0");
  EXPECT_EQ(server->totalRequests(), 0);
  EXPECT_THAT(o.messages(), ElementsAre("Detached signature verified"));
  EXPECT_EQ(o.priorityOf("Detached signature verified"), LOG_NOTICE);
}

// Every case runs in a new probe process against the same chain. The chain names two lists that
// are never served, which no case reaches, since each is refused in pass 1.
TEST_F(SignatureFlowTest, RejectionsInPassOneLogOneFailureWithTheFirstReason) {
  startServer();
  makeChain("/inter.crl", "/root.crl");
  CertSpec lowerCountry = testpki::signerSpec(base + "/inter.crl");
  // Index 0 of the signer's subject is the country here; "us" fails the exact, case-sensitive
  // comparison with "US".
  lowerCountry.subject[0].value = "us";
  Credential wrongCountry = testpki::issue(lowerCountry, intermediate);
  CertSpec noMarkerSpec = testpki::signerSpec(base + "/inter.crl");
  // An extended key usage of codeSigning alone lacks the marker object identifier, so readPkcs7
  // refuses the signer.
  noMarkerSpec.extendedKeyUsage = std::vector<std::string>{"codeSigning"};
  Credential noMarker = testpki::issue(noMarkerSpec, intermediate);
  CertSpec expiredSpec = testpki::signerSpec(base + "/inter.crl");
  // Offsets are in seconds: valid from 48 hours ago until 24 hours ago, so the whole window lies
  // in the past.
  expiredSpec.notBeforeOffset = -48L * 3600;
  expiredSpec.notAfterOffset = -24L * 3600;
  Credential expired = testpki::issue(expiredSpec, intermediate);
  std::string changed = kData;
  changed[1234] = 'j';

  struct Case {
    const char* what;
    std::string signature;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"subject country in lower case", testpki::signDetached(wrongCountry, {&intermediate}, kData),
       "The signing certificate subject name did not match"},
      {"no marker", testpki::signDetached(noMarker, {&intermediate}, kData),
       "The signing certificate did not contain the expected object ID"},
      {"PEM signature", testpki::signDetached(signer, {&intermediate}, kData, true),
       "Error reading PKCS7 code signature"},
      {"expired signer", testpki::signDetached(expired, {&intermediate}, kData),
       "Error verifying code signature. certificate has expired"},
      // A fresh process has seen no certificate error, so OpenSSL's own
      // reason for the data mismatch follows.
      {"one data byte changed", testpki::signDetached(signer, {&intermediate}, changed),
       "Error verifying code signature. digest failure"},
  };
  for (const auto& c : cases) {
    vantortest::writeFile(mac->tmp() + "/installer.p7", c.signature);
    Outcome o = verify();
    EXPECT_EQ(o.out["valid"], "0") << c.what;
    EXPECT_EQ(o.out["error"], c.error) << c.what;
    EXPECT_THAT(o.messages(), ElementsAre("Detached signature validation failed")) << c.what;
    EXPECT_EQ(o.priorityOf("Detached signature validation failed"), LOG_ERR) << c.what;
  }
  // Counted over all five cases together.
  EXPECT_EQ(server->totalRequests(), 0) << "nothing is fetched for a rejected signature";
}

// ---- Revocation lists --------------------------------------------------------

TEST_F(SignatureFlowTest, CleanListsAreFetchedAndTheChainPasses) {
  startServer();
  makeChain("/inter.crl", "/root.crl");
  // Each list is signed by the certificate that issues the ones it covers, so each passes
  // isCrlSignedByChainCertificate and is used.
  server->serve("/inter.crl", crl(intermediate));
  server->serve("/root.crl", crl(testpki::demoRoot()));
  sign(signer, intermediate);

  Outcome o = verify();
  EXPECT_EQ(o.out["valid"], "1");
  EXPECT_EQ(o.out["error"], "");
  EXPECT_EQ(o.out["crlFiles"], "2");
  EXPECT_EQ(server->requests("/inter.crl"), 1);
  EXPECT_EQ(server->requests("/root.crl"), 1);
  EXPECT_THAT(o.verifierMessages(), ElementsAre("Begin cert chain validation", "Cert chain validation succeeded",
                                                "Detached signature verified"));
  // The Downloader's records come first, one begin record with "crl" per list.
  std::vector<std::string> m = o.messages();
  // At least six records are required before indexing, so m[m.size() - 3] is in range. The
  // verifier's three records end the log, so the third from last is its "Begin cert chain
  // validation".
  ASSERT_GE(m.size(), 6u);
  EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const std::string& s) { return s.rfind("Begin crl download from ", 0) == 0; }), 2);
  EXPECT_THAT(m, ::testing::Contains("Begin crl download from " + base + "/inter.crl"));
  EXPECT_THAT(m, ::testing::Contains("Begin crl download from " + base + "/root.crl"));
  EXPECT_EQ(m[m.size() - 3], "Begin cert chain validation");
}

// Shows that an address named by both signer and intermediate is fetched once, and that the "CRL
// Issuer" URI is collected alongside the others.
TEST_F(SignatureFlowTest, AnAddressNamedTwiceIsFetchedOnceAndCrlIssuerUrisAreCollected) {
  startServer();
  // Signer and intermediate name the same list; the signer also names a
  // list under "CRL Issuer:" and a directory name, which gives no address.
  CertSpec interSpec = testpki::intermediateSpec("Vantor Test Code Signing CA", base + "/shared.crl");
  intermediate = testpki::issue(interSpec, testpki::demoRoot());
  CertSpec signerSpec = testpki::signerSpec();
  signerSpec.crlDistributionPoints = {
      DistributionPoint{{base + "/shared.crl"}, {}, {}, {}},
      DistributionPoint{{}, {{{"CN", "Somewhere"}}}, {base + "/issuer.crl"}, {}},
  };
  signer = testpki::issue(signerSpec, intermediate);
  server->serve("/shared.crl", crl(intermediate));
  server->serve("/issuer.crl", crl(testpki::demoRoot()));
  sign(signer, intermediate);

  Outcome o = verify();
  EXPECT_EQ(o.out["valid"], "1");
  EXPECT_EQ(server->requests("/shared.crl"), 1);
  EXPECT_EQ(server->requests("/issuer.crl"), 1);
  EXPECT_EQ(server->totalRequests(), 2);
  EXPECT_THAT(o.verifierMessages(), ElementsAre("Begin cert chain validation", "Cert chain validation succeeded",
                                                "Detached signature verified"));
}

TEST_F(SignatureFlowTest, ARevokedCertificateRejectsWithTheRevocationRecords) {
  startServer();
  makeChain("/inter.crl", "/root.crl");
  // A revocation logs "Cert revocation found" before and after "Cert chain validation failed", so
  // this exact four-record sequence is expected.
  const std::vector<std::string> revokedRecords = {"Begin cert chain validation", "Cert revocation found",
                                                   "Cert chain validation failed", "Cert revocation found"};
  struct Case {
    const char* what;
    std::string interList, rootList;
  };
  // The third case revokes the intermediate in the root's list while the signer's list is clean.
  // This shows that every certificate of the chain is checked, not only the signer.
  const std::vector<Case> cases = {
      {"signer revoked", crl(intermediate, {{&signer}}), crl(testpki::demoRoot())},
      {"signer revoked, list in PEM", crl(intermediate, {{&signer}}, true), crl(testpki::demoRoot())},
      {"intermediate revoked behind a good signer", crl(intermediate), crl(testpki::demoRoot(), {{&intermediate}})},
  };
  sign(signer, intermediate);
  for (const auto& c : cases) {
    server->serve("/inter.crl", c.interList);
    server->serve("/root.crl", c.rootList);
    Outcome o = verify();
    EXPECT_EQ(o.out["valid"], "0") << c.what;
    EXPECT_EQ(o.out["error"], "certificate revoked") << c.what;
    EXPECT_THAT(o.verifierMessages(), ElementsAreArray(revokedRecords)) << c.what;
    EXPECT_EQ(o.priorityOf("Cert chain validation failed"), LOG_ERR) << c.what;
    EXPECT_EQ(o.priorityOf("Cert revocation found"), LOG_NOTICE) << c.what;
  }
}

TEST_F(SignatureFlowTest, ListProblemsOtherThanARevocationAreTolerated) {
  startServer();
  makeChain("/inter.crl", "/root.crl");
  sign(signer, intermediate);
  const std::vector<std::string> checked = {"Begin cert chain validation", "Cert chain validation succeeded",
                                            "Detached signature verified"};
  CrlSpec forged{{&signer}};
  // The list names the issuer as usual but is signed with a fresh key, so no chain certificate
  // verifies it and it is skipped.
  forged.signWith = testpki::newKey();
  struct Case {
    const char* what;
    std::string interList;
  };
  const std::vector<Case> cases = {
      {"a stale list revoking the signer", crl(intermediate, CrlSpec{{&signer}, -10L * 24 * 3600, -3600, nullptr})},
      {"a badly signed list revoking the signer", crl(intermediate, forged)},
      {"a file that is neither DER nor PEM", "<html><body>maintenance</body></html>"},
  };
  server->serve("/root.crl", crl(testpki::demoRoot()));
  for (const auto& c : cases) {
    server->serve("/inter.crl", c.interList);
    Outcome o = verify();
    EXPECT_EQ(o.out["valid"], "1") << c.what;
    EXPECT_EQ(o.out["error"], "") << c.what;
    EXPECT_THAT(o.verifierMessages(), ElementsAreArray(checked)) << c.what;
  }
}

// Nothing is served, so both addresses answer 404. The download reports no file, crlFiles stays 0,
// and pass 2 returns without a check or a record.
TEST_F(SignatureFlowTest, EveryListAddressFailingLeavesPassOneToDecide) {
  startServer();
  makeChain("/inter.crl", "/root.crl");
  sign(signer, intermediate);
  Outcome o = verify();
  EXPECT_EQ(o.out["valid"], "1");
  EXPECT_EQ(o.out["crlFiles"], "0");
  EXPECT_EQ(server->requests("/inter.crl"), 1);
  EXPECT_EQ(server->requests("/root.crl"), 1);
  // No file, no check: the verifier writes only its verdict.
  EXPECT_THAT(o.verifierMessages(), ElementsAre("Detached signature verified"));
  std::vector<std::string> m = o.messages();
  EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const std::string& s) { return s.rfind("Download failure: ", 0) == 0; }), 2);
}

TEST_F(SignatureFlowTest, CancelDuringTheListDownloadsKeepsPassOnesVerdict) {
  startServer();
  // Both lists stall, and the probe's --cancel-crl option cancels the download. The single request
  // shows the remaining list was never asked for.
  makeChain("/stall/inter.crl", "/stall/root.crl");
  server->stall("/stall/inter.crl");
  server->stall("/stall/root.crl");
  sign(signer, intermediate);
  Outcome o = verify({"--cancel-crl"});
  EXPECT_EQ(o.out["valid"], "1");
  EXPECT_EQ(server->totalRequests(), 1) << "no further list is fetched after Cancel";
  std::vector<std::string> m = o.messages();
  EXPECT_THAT(m, ::testing::Contains("Download cancelled"));
  EXPECT_THAT(o.verifierMessages(), ElementsAre("Detached signature verified"));

  // A chain whose signature is bad is still refused however the lists end.
  std::string changed = kData;
  // Pass 1 still verifies the data, so a changed byte is refused whatever happens to the lists.
  changed[0] = 'x';
  sign(signer, intermediate, changed);
  o = verify({"--cancel-crl"});
  EXPECT_EQ(o.out["valid"], "0");
}

// ---- What lies outside the signature -----------------------------------------

TEST_F(SignatureFlowTest, AnOpenSslConfigurationFromTheEnvironmentChangesNoVerdict) {
  // Debian ships no FIPS provider: to a libcrypto that reads this file no
  // digest is available. The system's TLS library in the same process does
  // read it (and then cannot make a connection), so the list comes over
  // plain HTTP, as a certificate may name it.
  startServer(0, false);
  // Only the signer names a list here, and the configuration file asks for FIPS properties through
  // OPENSSL_CONF in the probe's environment.
  makeChain("/inter.crl", "");
  vantortest::writeFile(mac->home() + "/fips.cnf",
                     "openssl_conf = openssl_init\n[openssl_init]\nalg_section = evp_properties\n"
                     "[evp_properties]\ndefault_properties = fips=yes\n");
  harness::RunOptions fips;
  fips.env["OPENSSL_CONF"] = mac->homePath() + "/fips.cnf";
  std::string changed = kData;
  changed[7] = 'x';
  const std::vector<std::string> checked = {"Begin cert chain validation", "Cert chain validation succeeded",
                                            "Detached signature verified"};
  const std::vector<std::string> revoked = {"Begin cert chain validation", "Cert revocation found",
                                            "Cert chain validation failed", "Cert revocation found"};
  struct Case {
    const char* what;
    std::string list;  // served at /inter.crl
    std::string data;  // the signed bytes
    std::string valid, error;
    std::vector<std::string> records;  // the verifier's
  };
  // Three cases, but the third is refused in pass 1 and fetches nothing, so the list is requested
  // twice in all.
  const std::vector<Case> cases = {
      {"a good signature and a list that names nobody", crl(intermediate), kData, "1", "", checked},
      {"a signer the list revokes", crl(intermediate, {{&signer}}), kData, "0", "certificate revoked", revoked},
      {"a signature over other bytes", crl(intermediate), changed, "0", "Error verifying code signature. digest failure",
       {"Detached signature validation failed"}},
  };
  for (const auto& c : cases) {
    server->serve("/inter.crl", c.list);
    sign(signer, intermediate, c.data);
    Outcome o = verify({}, fips);
    EXPECT_EQ(o.out["valid"], c.valid) << c.what;
    EXPECT_EQ(o.out["error"], c.error) << c.what;
    EXPECT_THAT(o.verifierMessages(), ElementsAreArray(c.records)) << c.what;
  }
  EXPECT_EQ(server->requests("/inter.crl"), 2) << "the list is fetched whenever pass 1 accepted";
}

// ---- The committed demo deployment --------------------------------------------

TEST_F(SignatureFlowTest, DemoSignerSignedWithTheToolVerifiesAgainstTheDemoLists) {
  // The demo certificates name the demo server on port 8443, which is free
  // in the private network.
  startServer(8443);
  // The committed demo lists are served under the paths the demo certificates name, on port 8443,
  // as those certificates require.
  const std::string pki = std::string(VANTOR_SOURCE_DIR) + "/demo-pki/";
  server->serve("/vantor/crl/DEMO-KEYS-intermediate.crl", vantortest::readFile(pki + "DEMO-KEYS-intermediate.crl"));
  server->serve("/vantor/crl/DEMO-KEYS-root.crl", vantortest::readFile(pki + "DEMO-KEYS-root.crl"));
  const std::string installer = mac->tmp() + "/installer";
  // The demo signing tool signs the installer in place inside the Mac's folder. Paths are
  // single-quoted for the shell, and its output is discarded, so only its exit status is checked.
  const std::string command = std::string(VANTOR_SOURCE_DIR) + "/tools/sign-installer --demo --build '" +
                              VANTOR_BUILD_DIR + "' '" + installer +
                              "' '" + installer + ".p7' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);

  Outcome o = verify();
  EXPECT_EQ(o.out["valid"], "1") << o.run.describe();
  EXPECT_EQ(o.out["crlFiles"], "2");
  EXPECT_EQ(server->requests("/vantor/crl/DEMO-KEYS-intermediate.crl"), 1);
  EXPECT_EQ(server->requests("/vantor/crl/DEMO-KEYS-root.crl"), 1);
  EXPECT_THAT(o.verifierMessages(), ElementsAre("Begin cert chain validation", "Cert chain validation succeeded",
                                                "Detached signature verified"));
}

}  // namespace
