// Revocation checks of the real bootstrapper, end to end, against
// certificates, signatures and lists made by the openssl command line
// (make-revocation-pki.sh) in the shapes a publisher may give them: "Install
// Sample.app" in the emulated Mac downloads the sample runtime installer with
// such a signature from the download server, fetches the lists its chain
// names and either refuses with 13 or runs the installer. Checked: the exit
// code, the dialog, every address fetched (no heading text glued onto one),
// the records in order, and that nothing downloaded is left behind.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestPki.h"
#include "download_fixture.h"
#include "support/ScratchFolder.h"

namespace fs = std::filesystem;
using harness::RunResult;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace downloadtest;

namespace {

const std::string kLists = "/vantor/crl/e2e";
const std::string kListBase = "https://download.vantor.test:8443" + kLists;
const std::string kBeginCrl = "Begin crl download from ";
const std::string kNoRuntime = "No installed runtime detected";
const std::string kBeginSignature =
    std::string("Begin signature download from https://download.vantor.test:8443") + kSignature;
const std::vector<std::string> kRevokedRecords = {"Begin cert chain validation", "Cert revocation found",
                                                  "Cert chain validation failed", "Cert revocation found"};

struct Case {
  const char* name;
  const char* signature;                      // <name>.p7 of make-revocation-pki.sh
  std::map<std::string, std::string> lists;   // served under kLists -> list file of the script
  std::vector<std::string> fetched;           // every list address, in the order fetched
  int code;
};

class Revocation : public DownloadFixture, public ::testing::WithParamInterface<Case> {
 public:
  static void SetUpTestSuite() {
    pki_ = std::make_unique<vantortest::ScratchFolder>();
    const std::string command = std::string("'") + VANTOR_SOURCE_DIR +
                                "/bootstrapper/e2e/make-revocation-pki.sh' '" + VANTOR_SOURCE_DIR + "/demo-pki' '" +
                                VANTOR_DEMO_SERVED_DIR + kInstaller + "' '" + pki_->path() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  static void TearDownTestSuite() { pki_.reset(); }

  static std::string made(const std::string& name) { return pki_->file(name); }

 private:
  static std::unique_ptr<vantortest::ScratchFolder> pki_;
};
std::unique_ptr<vantortest::ScratchFolder> Revocation::pki_;

TEST_P(Revocation, RefusesARevokedChainAndRunsTheInstallerOtherwise) {
  const Case& c = GetParam();
  fs::copy_file(made(std::string(c.signature) + ".p7"), served(kSignature), fs::copy_options::overwrite_existing);
  for (const auto& [path, file] : c.lists) {
    fs::create_directories(fs::path(served(kLists + path)).parent_path());
    fs::copy_file(made(file), served(kLists + path), fs::copy_options::overwrite_existing);
  }
  startServer();
  mac().clearSyslog();
  const RunResult r = mac().run({exe_});
  ASSERT_TRUE(r.exited()) << r.describe();
  EXPECT_EQ(r.exitCode, c.code) << r.describe();

  const std::vector<harness::SyslogRecord> log = mac().syslog();
  std::vector<std::string> fetched;
  for (const auto& rec : log)
    if (rec.message.rfind(kBeginCrl, 0) == 0) fetched.push_back(rec.message.substr(kBeginCrl.size()));
  EXPECT_EQ(fetched, c.fetched) << dump(log);

  std::vector<std::string> records = {kNoRuntime, kBeginSignature};
  for (const auto& address : c.fetched) records.push_back(kBeginCrl + address);
  if (c.code == 13) {
    records.insert(records.end(), kRevokedRecords.begin(), kRevokedRecords.end());
    EXPECT_THAT(r.err, HasSubstr(kMessage6)) << r.describe();
  } else {
    records.insert(records.end(), {"Begin cert chain validation", "Cert chain validation succeeded",
                                   "Detached signature verified", "Subprocess Runtime Installer succeeded"});
    EXPECT_THAT(r.err, Not(HasSubstr(kMessage6))) << r.describe();
  }
  records.push_back("Bootstrapper end with exit code " + std::to_string(c.code));
  EXPECT_EQ(missingInOrder(log, records), "") << dump(log);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().message, records.back()) << dump(log);

  EXPECT_THAT(leftInTmp(), IsEmpty()) << "downloaded files must be removed on every ending";
  EXPECT_EQ(fs::exists(mac().library() + kFramework + "/Versions/1.0/Brenmoor Vantor_64"), c.code == 0);
}

const std::string kInterList = kListBase + "/inter.crl";

INSTANTIATE_TEST_SUITE_P(
    OpensslMadeChains, Revocation,
    ::testing::Values(
        // OpenSSL prints "Reasons:" and "CRL Issuer:" right after the last
        // address of a point, with no line break between them.
        Case{"SignerRevokedWhosePointAlsoNamesReasons", "reasons", {{"/inter.crl", "inter.crl"}}, {kInterList}, 13},
        Case{"SignerRevokedWhosePointNamesTheIntermediateAsCrlIssuer", "crl-issuer", {{"/inter.crl", "inter.crl"}},
             {kInterList}, 13},
        Case{"IntermediateRevokedWhosePointNamesReasonsAndTheRootAsCrlIssuer", "revoked-ca",
             {{"/root.crl", "root.crl"}}, {kListBase + "/root.crl"}, 13},
        Case{"SignerRevokedWithTwoPointsTheFirstUnreachable", "two-points", {{"/inter.crl", "inter.crl"}},
             {"https://download.vantor.test:1/vantor/crl/e2e/inter.crl", kInterList}, 13},
        // A list with the intermediate's name and a later date, signed by
        // another key, cannot hide the genuine revocation from the other
        // address.
        Case{"GenuineRevocationBesideAForgedNewerList", "mirror",
             {{"/inter.crl", "inter.crl"}, {"/mirror.crl", "forged-newer.crl"}},
             {kInterList, kListBase + "/mirror.crl"}, 13},
        // A forged list alone is a badly signed list: tolerated.
        Case{"ForgedRevokingListAloneIsTolerated", "mirror", {{"/inter.crl", "forged-revoking.crl"}},
             {kInterList, kListBase + "/mirror.crl"}, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
