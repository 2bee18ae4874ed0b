// The address collection of the revocation stage over real certificates
// made by the openssl command line, one per shape a publisher can give the
// CRL distribution points extension (openssl's own configuration syntax),
// and over a chain of them.
#include "CrlDistributionPoints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "OpenSslPtr.h"
#include "TestPki.h"
#include "support/Files.h"
#include "support/ScratchFolder.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The configuration shared by every case: the sections the cases name.
const char kSections[] = R"(
[req]
distinguished_name = req_dn
[req_dn]

[issuer_dn]
C = US
O = Brenmoor Systems Incorporated
CN = Vantor Test Code Signing CA

[rdn]
CN = Partition 7

[dp_reasons]
fullname = URI:http://a.test/int.crl
reasons = keyCompromise, CACompromise, superseded

[dp_crl_issuer_dir]
fullname = URI:http://a.test/int.crl
CRLissuer = dirName:issuer_dn

[dp_crl_issuer_uri]
fullname = URI:http://a.test/full.crl
CRLissuer = dirName:issuer_dn, URI:http://c.test/issuer.crl
reasons = keyCompromise

[dp_names]
fullname = URI:http://a.test/1.crl, dirName:issuer_dn, URI:ldap://b.test/cn=list?certificateRevocationList, URI:http://a.test/2.crl

[dp_relative]
relativename = rdn
CRLissuer = dirName:issuer_dn

[dp_other_types]
fullname = DNS:dns.test, email:http://mail.test/x.crl, IP:10.0.0.1, RID:1.2.3.4, otherName:1.2.3.4;UTF8:http://other.test/x.crl, dirName:issuer_dn

[dp_issuer_only]
CRLissuer = URI:http://c.test/only-issuer.crl
)";

// A self-signed certificate whose extensions are `extension` (one line of
// openssl's configuration syntax; empty: no extension), made by the openssl
// command line in `dir`.
ossl::X509Ptr opensslCertificate(const vantortest::ScratchFolder& dir, const std::string& name,
                                 const std::string& extension) {
  const std::string config = dir.file(name + ".cnf");
  // The extension line names sections of kSections (dp_reasons and the like) and sits under
  // [case], which -extensions selects; an empty extension leaves only the key identifier, so the
  // certificate carries no CRL distribution points at all.
  vantortest::writeFile(config, std::string(kSections) + "\n[case]\nsubjectKeyIdentifier = hash\n" + extension + "\n");
  const std::string cert = dir.file(name + ".pem");
  // Each case's files are named after its name in the one scratch folder, so two certificates made
  // in the same folder need different names or the later one overwrites the earlier.
  const std::string command = "openssl req -new -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout '" +
                              dir.file(name + ".key") + "' -subj '/CN=" + name + "' -days 2 -config '" + config +
                              "' -extensions case -out '" + cert + "' 2>'" + dir.file(name + ".err") + "'";
  // A non-zero status from the shell ends the case with openssl's own standard error, kept in the
  // .err file by the redirect above.
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("openssl req failed for " + name + ": " + vantortest::readFile(dir.file(name + ".err")));
  ossl::BioPtr file(BIO_new_file(cert.c_str(), "r"));
  // A file that cannot be opened skips the PEM read, so both it and an unreadable certificate end
  // in the same throw.
  ossl::X509Ptr x(file ? PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!x) throw std::runtime_error("cannot read " + cert);
  return x;
}

std::vector<std::string> addressesOf(X509* cert) {
  std::set<std::string> addresses;
  addCrlAddresses(cert, addresses);
  return {addresses.begin(), addresses.end()};
}

TEST(CrlDistributionPoints, EveryShapeOfTheExtensionGivesExactlyItsUris) {
  struct Case {
    const char* name;
    std::string extension;
    std::vector<std::string> addresses;  // byte-wise order
  };
  // Only URI names count, whether in fullname or in CRLissuer: dirName, DNS, IP, RID, relativename
  // and even an email or otherName whose text looks like an address give nothing.
  const Case cases[] = {
      {"no-extension", "", {}},
      {"one-uri", "crlDistributionPoints = URI:http://a.test/int.crl", {"http://a.test/int.crl"}},
      // OpenSSL prints "Reasons:" right after the address, on the same line.
      {"reasons", "crlDistributionPoints = dp_reasons", {"http://a.test/int.crl"}},
      // ... and "CRL Issuer:" the same way.
      {"crl-issuer-directory-name", "crlDistributionPoints = dp_crl_issuer_dir", {"http://a.test/int.crl"}},
      {"crl-issuer-uri", "crlDistributionPoints = dp_crl_issuer_uri",
       {"http://a.test/full.crl", "http://c.test/issuer.crl"}},
      {"crl-issuer-only", "crlDistributionPoints = dp_issuer_only", {"http://c.test/only-issuer.crl"}},
      {"several-names", "crlDistributionPoints = dp_names",
       {"http://a.test/1.crl", "http://a.test/2.crl", "ldap://b.test/cn=list?certificateRevocationList"}},
      {"several-points",
       "crlDistributionPoints = URI:https://z.test/first.crl, dp_reasons, URI:http://b.test/third.crl",
       {"http://a.test/int.crl", "http://b.test/third.crl", "https://z.test/first.crl"}},
      {"relative-name", "crlDistributionPoints = dp_relative", {}},
      {"other-general-name-types", "crlDistributionPoints = dp_other_types", {}},
      {"directory-name-only", "crlDistributionPoints = dirName:issuer_dn", {}},
      // Every shape in one extension; an address named twice counts once.
      {"all-shapes",
       "crlDistributionPoints = dp_reasons, dp_crl_issuer_uri, dp_relative, dp_other_types, dp_names, "
       "URI:http://a.test/int.crl",
       {"http://a.test/1.crl", "http://a.test/2.crl", "http://a.test/full.crl", "http://a.test/int.crl",
        "http://c.test/issuer.crl", "ldap://b.test/cn=list?certificateRevocationList"}},
  };
  vantortest::ScratchFolder dir;
  for (const Case& c : cases) {
    ossl::X509Ptr cert = opensslCertificate(dir, c.name, c.extension);
    // The message names the case and its extension line, so a failing shape is found without
    // rerunning.
    EXPECT_EQ(addressesOf(cert.get()), c.addresses) << c.name << ": " << c.extension;
  }
}

TEST(CrlDistributionPoints, AChainGivesEachAddressOnce) {
  vantortest::ScratchFolder dir;
  // The three certificates are each self-signed and unrelated; the chain is only their stack in
  // this order, and the root adds nothing since it names a directory only.
  ossl::X509Ptr root = opensslCertificate(dir, "root", "crlDistributionPoints = dirName:issuer_dn");
  ossl::X509Ptr inter = opensslCertificate(dir, "inter", "crlDistributionPoints = URI:http://a.test/root.crl");
  ossl::X509Ptr signer = opensslCertificate(
      dir, "signer", "crlDistributionPoints = dp_crl_issuer_dir, URI:http://a.test/root.crl");
  // sk_X509_push takes no reference; root, inter and signer are declared earlier, so they are
  // destroyed after the stack.
  ossl::X509StackRefPtr chain(sk_X509_new_null());
  ASSERT_TRUE(chain);
  // sk_X509_push returns the new count, so 0 means the push failed.
  for (X509* cert : {root.get(), inter.get(), signer.get()}) ASSERT_GT(sk_X509_push(chain.get(), cert), 0);

  // root.crl comes from both inter and signer yet appears once; int.crl comes from signer's
  // dp_crl_issuer_dir.
  EXPECT_THAT(crlAddressesOfChain(chain.get()), ElementsAre("http://a.test/int.crl", "http://a.test/root.crl"));
  EXPECT_THAT(crlAddressesOfChain(nullptr), IsEmpty());
  std::set<std::string> none;
  // The casts choose between the two overloads, since a bare nullptr would fit both; neither adds
  // to the set on null.
  addCrlAddresses(static_cast<const CRL_DIST_POINTS*>(nullptr), none);
  addCrlAddresses(static_cast<const X509*>(nullptr), none);
  EXPECT_THAT(none, IsEmpty());
}

}  // namespace
