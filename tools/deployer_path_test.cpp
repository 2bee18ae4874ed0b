// The deployer's path as docs/deploying.md tells it, with a PKI made by the
// openssl command line: the guide's own command blocks (marked
// "<!-- deployer-path: NAME -->") are run word for word, so the guide cannot
// drift from the tools. First every refusal the tools owe the deployer (the
// configure's checks of the root and the addresses, sign-installer's checks
// by the bootstrapper's own verifier, make-bundle's guard against a demo
// build and a bad Config.plist), then the good path: a release build of the
// bootstrapper with the openssl-made root, the installer signed and
// published, the bundle made, and the bundle run in the emulated Mac against
// a server with the deployer's host name, down to an installed runtime.
//
// The release build lives at a fixed place in the build tree
// (VANTOR_DEPLOYER_BUILD_DIR) and goes through ccache when there is one, so
// only its first run compiles much: later runs rebuild the held root alone.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DownloadServer.h"
#include "EmulatedMac.h"
#include "FixtureTree.h"
#include "support/Files.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;

constexpr char kHost[] = "downloads.example.com";
constexpr char kServer[] = "https://downloads.example.com:8443";
constexpr char kPage[] = "https://www.example.com/runtime";

struct Shell {
  int status = -1;
  std::string out, err;
  std::string describe() const {
    return "status " + std::to_string(status) + "\n--- stdout\n" + out + "--- stderr\n" + err;
  }
};

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs `script` with bash (-e: the first failing command ends it) in `dir`,
// with `env` exported; returns the status and what it wrote.
Shell sh(const std::string& script, const Env& env, const std::string& dir) {
  static int serial = 0;
  const std::string base = dir + "/.step-" + std::to_string(++serial);
  std::string text = "set -e\ncd " + quote(dir) + "\n";
  for (const auto& [k, v] : env) text += "export " + k + "=" + quote(v) + "\n";
  vantortest::writeFile(base + ".sh", text + script + "\n");
  const std::string command =
      "bash " + quote(base + ".sh") + " >" + quote(base + ".out") + " 2>" + quote(base + ".err") + " </dev/null";
  Shell r;
  const int raw = std::system(command.c_str());
  r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = vantortest::readFile(base + ".out");
  r.err = vantortest::readFile(base + ".err");
  return r;
}

// The command block that follows "<!-- deployer-path: NAME -->" in the guide.
std::string guideBlock(const std::string& name) {
  std::istringstream in(vantortest::readFile(std::string(VANTOR_SOURCE_DIR) + "/docs/deploying.md"));
  std::string line, block;
  bool found = false, inside = false;
  while (std::getline(in, line)) {
    if (!found) {
      found = line == "<!-- deployer-path: " + name + " -->";
    } else if (!inside) {
      if (line.rfind("```", 0) == 0) inside = true;
    } else {
      if (line.rfind("```", 0) == 0) return block;
      block += line + "\n";
    }
  }
  ADD_FAILURE() << "docs/deploying.md has no command block \"" << name << "\"";
  return "false\n";
}

bool contains(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

// Everything made once for the suite: the guide's PKI and the variants the
// refusals need, and the release build.
struct Deployment {
  vantortest::ScratchFolder scratch;
  std::string work;   // the deployer's folder (WORK)
  std::string build;  // the release build (BUILD)
  Env env;            // SRC, WORK, BUILD, SERVER
  Shell pki, extraPki, configure;
};

std::unique_ptr<Deployment> deployment;

class DeployerPath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto d = std::make_unique<Deployment>();
    d->work = d->scratch.path();
    d->build = VANTOR_DEPLOYER_BUILD_DIR;
    d->env = {{"SRC", VANTOR_SOURCE_DIR}, {"WORK", d->work}, {"BUILD", d->build}, {"SERVER", kServer}};
    // The deployer's build through ccache, as the project's own builds go.
    if (std::system("command -v ccache >/dev/null 2>&1") == 0) {
      d->env["CMAKE_C_COMPILER_LAUNCHER"] = "ccache";
      d->env["CMAKE_CXX_COMPILER_LAUNCHER"] = "ccache";
    }
    d->pki = sh(guideBlock("pki"), d->env, d->work);
    if (d->pki.status == 0) d->extraPki = sh(kVariants, d->env, d->work + "/pki");
    if (d->pki.status == 0) d->configure = sh(guideBlock("configure"), d->env, d->work);
    deployment = std::move(d);
  }
  static void TearDownTestSuite() {
    deployment.reset();
  }
  void SetUp() override {
    ASSERT_EQ(d().pki.status, 0) << "the guide's PKI commands failed:\n" << d().pki.describe();
    ASSERT_EQ(d().extraPki.status, 0) << d().extraPki.describe();
  }

  static Deployment& d() { return *deployment; }
  static std::string pki(const std::string& file) { return d().work + "/pki/" + file; }
  void requireBuild() {
    ASSERT_EQ(d().configure.status, 0) << "the guide's configure and build failed:\n" << d().configure.describe();
  }

  // The certificates a deployer gets wrong, under the same root and
  // intermediate: a signer without the marker, one with another common
  // name, one that is revoked (with the intermediate's list saying so), a
  // root without cRLSign and a self-signed certificate that is no CA.
  static constexpr const char* kVariants = R"(
ec="-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
names="/C=US/O=Brenmoor Systems Incorporated/OU=Brenmoor Trust Services"
signer() {  # signer NAME SUBJECT EKU
  sed "s/^extendedKeyUsage=.*/extendedKeyUsage=$3/" signer.ext > "$1.ext"
  openssl req -new $ec -keyout "$1.key" -out "$1.csr" -subj "$2"
  openssl x509 -req -in "$1.csr" -CA intermediate.pem -CAkey intermediate.key -CAcreateserial \
    -days 825 -sha256 -extfile "$1.ext" -out "$1.pem"
}
signer nomarker "$names/CN=Brenmoor Vantor" codeSigning
signer othercn "$names/CN=Brenmoor Vantor Updates" codeSigning,1.2.840.987654.1.1.12
signer revoked "$names/CN=Brenmoor Vantor" codeSigning,1.2.840.987654.1.1.12
cp intermediate.index revoking.index
sed 's/intermediate.index/revoking.index/' intermediate.cnf > revoking.cnf
openssl ca -batch -config revoking.cnf -cert intermediate.pem -keyfile intermediate.key -revoke revoked.pem
openssl ca -batch -config revoking.cnf -gencrl -cert intermediate.pem -keyfile intermediate.key -out revoking.crl
openssl req -x509 $ec -keyout nocrlsign.key -out nocrlsign.pem -days 365 -subj "/CN=No CRL Sign Root" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign
openssl x509 -in nocrlsign.pem -outform DER -out nocrlsign.der
openssl req -x509 $ec -keyout leaf.key -out leaf.pem -days 365 -subj "/CN=Self-signed Leaf" \
  -addext basicConstraints=critical,CA:FALSE -addext keyUsage=critical,digitalSignature
openssl x509 -in leaf.pem -outform DER -out leaf.der
openssl x509 -in intermediate.pem -outform DER -out intermediate.der
printf 'not a certificate\n' > garbage.der
)";
};

// ---- The configure's checks ---------------------------------------------------

TEST_F(DeployerPath, ConfigureRefusesARootOrAddressThatCannotWork) {
  struct Case {
    const char* what;
    std::string root, server, page;
    std::vector<std::string> said;
  };
  const std::string good = pki("root.der");
  const std::vector<Case> cases = {
      {"the guide's inputs", good, kServer, kPage, {"Deployment inputs accepted"}},
      {"a PEM root", pki("root.pem"), kServer, kPage, {"VANTOR_ROOT_CERT_DER", "is PEM", "-outform DER"}},
      {"the intermediate as root", pki("intermediate.der"), kServer, kPage,
       {"VANTOR_ROOT_CERT_DER", "is not self-signed", "Example Runtime Root CA"}},
      {"a root without cRLSign", pki("nocrlsign.der"), kServer, kPage,
       {"VANTOR_ROOT_CERT_DER", "lacks cRLSign", "keyUsage=critical,keyCertSign,cRLSign"}},
      {"a self-signed certificate that is no CA", pki("leaf.der"), kServer, kPage,
       {"VANTOR_ROOT_CERT_DER", "is not a CA certificate"}},
      {"a file that is no certificate", pki("garbage.der"), kServer, kPage,
       {"VANTOR_ROOT_CERT_DER", "does not parse"}},
      {"a server with a trailing slash", good, std::string(kServer) + "/", kPage,
       {"VANTOR_DOWNLOAD_SERVER", "remove the trailing \"/\"", std::string("-DVANTOR_DOWNLOAD_SERVER=") + kServer}},
      {"a server with a path", good, std::string(kServer) + "/vantor", kPage,
       {"VANTOR_DOWNLOAD_SERVER", "host and optional port only"}},
      {"a server over http", good, "http://downloads.example.com", kPage,
       {"VANTOR_DOWNLOAD_SERVER", "is not an https address"}},
      {"a page over http", good, kServer, "http://www.example.com/runtime",
       {"VANTOR_RUNTIME_DOWNLOAD_PAGE", "is not an https address"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Shell r = sh("cmake -DVANTOR_ROOT_CERT_DER=" + quote(c.root) + " -DVANTOR_DOWNLOAD_SERVER=" +
                           quote(c.server) + " -DVANTOR_RUNTIME_DOWNLOAD_PAGE=" + quote(c.page) +
                           " -DVANTOR_SYSTEM_REQUIREMENTS_PAGE=" + quote(std::string(kPage) + "/requirements") +
                           " -P \"$SRC/cmake/CheckDeploymentInputs.cmake\"",
                       d().env, d().work);
    const bool accept = c.root == good && c.server == kServer && c.page == kPage;
    EXPECT_EQ(r.status == 0, accept) << r.describe();
    // CMake wraps the message; the fragments are looked for in the text
    // with the line breaks and indentation folded away.
    std::string said = r.out + r.err, folded;
    for (std::size_t i = 0; i < said.size(); ++i) {
      if (said[i] == '\n') {
        while (i + 1 < said.size() && said[i + 1] == ' ') ++i;
        folded += ' ';
      } else {
        folded += said[i];
      }
    }
    for (const std::string& s : c.said) EXPECT_TRUE(contains(folded, s)) << "missing \"" << s << "\" in\n" << said;
  }
}

TEST_F(DeployerPath, AReleaseConfigureStopsAtATrailingSlash) {
  // The checks are wired into the configure itself, not only the script.
  const Shell r = sh(
      "cd \"$SRC\" && cmake --preset release -B \"$WORK/refused-build\" -DVANTOR_ROOT_CERT_DER=\"$WORK/pki/root.der\""
      " -DVANTOR_DOWNLOAD_SERVER=\"$SERVER/\" -DVANTOR_RUNTIME_DOWNLOAD_PAGE=https://www.example.com/runtime"
      " -DVANTOR_SYSTEM_REQUIREMENTS_PAGE=https://www.example.com/runtime/requirements",
      d().env, d().work);
  EXPECT_NE(r.status, 0) << r.describe();
  EXPECT_TRUE(contains(r.err, "VANTOR_DOWNLOAD_SERVER")) << r.describe();
  EXPECT_FALSE(fs::exists(d().work + "/refused-build/build.ninja"));
}

// ---- sign-installer --------------------------------------------------------------

TEST_F(DeployerPath, SignInstallerWritesNoSignatureTheBootstrapperWouldRefuse) {
  requireBuild();
  vantortest::writeFile(d().work + "/refused-installer", "#!/bin/sh\nexit 0\n", 0755);
  struct Case {
    const char* what;
    std::string keys;
    std::string reason;
  };
  auto keysOf = [](const std::string& name) {
    return "--cert pki/" + name + ".pem --key pki/" + name + ".key --chain pki/intermediate.pem";
  };
  const std::vector<Case> cases = {
      {"a signer without the marker", keysOf("nomarker"), "did not contain the expected object ID"},
      {"a signer with another common name", keysOf("othercn"), "subject name did not match"},
      {"the demo keys, not under this build's root", "--demo", "unable to get local issuer certificate"},
      {"the chain left out", "--cert pki/signer.pem --key pki/signer.key --chain pki/root.pem",
       "unable to get local issuer certificate"},
      {"a revoked signer, its list given", keysOf("revoked") + " --crl pki/revoking.crl --crl pki/root.crl",
       "a certificate of the chain is revoked: certificate revoked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Shell r =
        sh("\"$SRC/tools/sign-installer\" --build \"$BUILD\" " + c.keys + " refused-installer refused.p7", d().env,
           d().work);
    EXPECT_EQ(r.status, 1) << r.describe();
    EXPECT_TRUE(contains(r.err, "refused: ")) << r.describe();
    EXPECT_TRUE(contains(r.err, c.reason)) << r.describe();
    EXPECT_TRUE(contains(r.out, "verdict: the bootstrapper refuses this signature")) << r.describe();
    EXPECT_FALSE(fs::exists(d().work + "/refused.p7"));
  }

  // The same revoked signer without its list signs: revocation is left to
  // the bootstrapper, and the tool says so.
  const Shell unchecked =
      sh("\"$SRC/tools/sign-installer\" --build \"$BUILD\" " + keysOf("revoked") + " refused-installer unchecked.p7",
         d().env, d().work);
  EXPECT_EQ(unchecked.status, 0) << unchecked.describe();
  EXPECT_TRUE(contains(unchecked.out, "revocation: not checked")) << unchecked.describe();
  EXPECT_TRUE(contains(unchecked.out, std::string(kServer) + "/crl/intermediate.crl")) << unchecked.describe();

  // A list that belongs to another PKI checks nothing; the tool says so and
  // still signs (the bootstrapper would ignore it too).
  const Shell foreign = sh("\"$SRC/tools/sign-installer\" --build \"$BUILD\" " + keysOf("signer") +
                               " --crl \"$SRC/demo-pki/DEMO-KEYS-intermediate.crl\" refused-installer foreign.p7",
                           d().env, d().work);
  EXPECT_EQ(foreign.status, 0) << foreign.describe();
  EXPECT_TRUE(contains(foreign.err, "is not signed by a certificate of the chain")) << foreign.describe();

  // No keys, no signature: there are no default keys.
  const Shell none = sh("\"$SRC/tools/sign-installer\" --build \"$BUILD\" refused-installer", d().env, d().work);
  EXPECT_EQ(none.status, 2) << none.describe();
  EXPECT_TRUE(contains(none.err, "no default keys")) << none.describe();
  EXPECT_FALSE(fs::exists(d().work + "/refused-installer.p7"));
}

// ---- make-bundle -----------------------------------------------------------------

TEST_F(DeployerPath, MakeBundleRefusesADemoBootstrapperAndAConfigThatIsNoDictionary) {
  requireBuild();
  vantortest::writeFile(d().work + "/App/app.txt", "the application\n");
  vantortest::writeFile(d().work + "/not-a-plist", "key = value\n");
  vantortest::writeFile(d().work + "/array.plist", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><array/></plist>\n");
  vantortest::writeFile(d().work + "/dict.plist",
                     "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>k</key><string>v</string></dict>"
                     "</plist>\n");
  struct Case {
    const char* what;
    std::string args;
    int status;
    std::vector<std::string> said;
  };
  const std::string demo = std::string("--bootstrapper ") + quote(VANTOR_DEMO_BOOTSTRAPPER);
  const std::string own = "--bootstrapper \"$BUILD/bootstrapper/bootstrapper\"";
  const std::vector<Case> cases = {
      {"the demo build", demo, 1, {"holds the demo root certificate", ".test host", "--demo"}},
      {"a program without the marker", "--bootstrapper /bin/true", 1, {"carries no deployment marker"}},
      {"a config that is no property list", own + " --config not-a-plist", 1, {"is not a property list"}},
      {"a config that is an array", own + " --config array.plist", 1, {"needs a dictionary"}},
      {"the demo build, asked for", demo + " --demo --config dict.plist", 0, {}},
      {"the deployer's build", own + " --config dict.plist", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(d().work + "/bundles");
    fs::create_directories(d().work + "/bundles");
    const Shell r = sh("\"$SRC/tools/make-bundle\" " + c.args + " --package App --output bundles", d().env, d().work);
    EXPECT_EQ(r.status, c.status) << r.describe();
    for (const std::string& s : c.said) EXPECT_TRUE(contains(r.err, s)) << "missing \"" << s << "\"\n" << r.describe();
    EXPECT_EQ(fs::exists(d().work + "/bundles/Install App.app"), c.status == 0);
    if (c.status == 0) {
      EXPECT_EQ(vantortest::readFile(d().work + "/bundles/Install App.app/Contents/Resources/Config.plist"),
                vantortest::readFile(d().work + "/dict.plist"));
    }
  }
}

// ---- The good path ------------------------------------------------------------------

TEST_F(DeployerPath, FromTheGuidesCommandsToAnInstalledRuntime) {
  requireBuild();
  VANTOR_REQUIRE_PRIVATE_NETWORK();
  // The runtime installer the deployer publishes (the sample runtime's), the
  // application package and its Config.plist.
  fs::copy_file(VANTOR_SAMPLE_RUNTIME_INSTALLER, d().work + "/installer", fs::copy_options::overwrite_existing);
  vantortest::writeFile(d().work + "/Sample/Info.plist", harness::plistXml({{"CFBundleVersion", "1.0"}}));
  vantortest::writeFile(d().work + "/Sample/sample.txt", "the application's files\n");
  vantortest::writeFile(d().work + "/Config.plist", harness::plistXml({{"DeployerKey", "deployer value"}}));

  const Shell sign = sh(guideBlock("sign"), d().env, d().work);
  ASSERT_EQ(sign.status, 0) << sign.describe();
  // The report: the signer and its names, the marker, the chain with each
  // expiry, the lists' addresses, and revocation checked against the lists.
  for (const std::string& s :
       {std::string("signer: C = US, O = Brenmoor Systems Incorporated, OU = Brenmoor Trust Services, CN = Brenmoor Vantor"),
        std::string("marker 1.2.840.987654.1.1.12 in the extended key usage: yes"),
        std::string("chain (signer first, 3 certificates)"), std::string("CN = Example Runtime Signing CA"),
        std::string("CN = Example Runtime Root CA"), std::string("expires "),
        std::string("revocation list: ") + kServer + "/crl/intermediate.crl",
        std::string("revocation list: ") + kServer + "/crl/root.crl",
        std::string("revocation: checked against 2 list(s)"), std::string("no certificate of the chain is revoked"),
        std::string("verdict: the bootstrapper accepts this signature")})
    EXPECT_TRUE(contains(sign.out, s)) << "missing \"" << s << "\"\n" << sign.describe();
  const Shell verify = sh(guideBlock("verify"), d().env, d().work);
  EXPECT_EQ(verify.status, 0) << verify.describe();
  EXPECT_TRUE(contains(verify.out, "revocation: not checked")) << verify.describe();

  ASSERT_EQ(sh(guideBlock("publish"), d().env, d().work).status, 0);
  const Shell bundle = sh(guideBlock("bundle"), d().env, d().work);
  ASSERT_EQ(bundle.status, 0) << bundle.describe();

  // A user's machine: no runtime, the deployer's server by its name, with a
  // TLS certificate from an authority the machine trusts.
  harness::EmulatedMac mac;
  const Shell tls = sh(R"(
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout tls-ca.key -out tls-ca.pem \
  -days 30 -subj "/CN=Example TLS CA" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout tls.key -out tls.csr -subj "/CN=)" +
                           std::string(kHost) + R"("
printf 'subjectAltName=DNS:)" + std::string(kHost) + R"(\nextendedKeyUsage=serverAuth\n' > tls.ext
openssl x509 -req -in tls.csr -CA tls-ca.pem -CAkey tls-ca.key -CAcreateserial -days 30 -extfile tls.ext -out tls.pem
)",
                       d().env, d().work);
  ASSERT_EQ(tls.status, 0) << tls.describe();
  mac.trustCertificate(d().work + "/tls-ca.pem");
  mac.addHost(kHost);
  vantor::testing::DownloadServerOptions o;
  o.root = d().work + "/site";
  o.port = 8443;
  o.certificateChain = d().work + "/tls.pem";
  o.privateKey = d().work + "/tls.key";
  vantor::testing::DownloadServer server(o);
  ASSERT_TRUE(server.ok()) << "cannot listen on 8443";

  fs::create_directories(mac.home() + "/Downloads");
  harness::copyPath(d().work + "/Install Sample.app", mac.home() + "/Downloads/Install Sample.app");
  const harness::RunResult run =
      mac.run({mac.homePath() + "/Downloads/Install Sample.app/Contents/MacOS/Install Sample"});
  EXPECT_EQ(run.exitCode, 0) << run.describe();
  EXPECT_TRUE(fs::exists(mac.library() + "/Frameworks/Brenmoor Vantor.framework"));
  EXPECT_TRUE(fs::exists(mac.home() + "/Applications/Sample.app/Contents/Resources/sample.txt"));
  EXPECT_EQ(server.countRequests("/crl/intermediate.crl"), 1u);
  EXPECT_EQ(server.countRequests("/crl/root.crl"), 1u);
  std::string log;
  for (const auto& r : mac.syslog()) log += r.message + "\n";
  EXPECT_TRUE(contains(log, std::string("Begin runtime download from ") + kServer + "/vantor/3/nai/macos10.9/x86/installer"))
      << log;
  EXPECT_TRUE(contains(log, "Detached signature verified")) << log;
}

}  // namespace
