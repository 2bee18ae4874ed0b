// verify-installer: answers, for a runtime installer and its detached
// signature, whether the bootstrapper of this build would run the installer,
// and shows why. It is the bootstrapper's own verifier (SignatureVerification,
// linked from the same library, holding the same root compiled in), so it
// cannot disagree with the program on a user's machine: the signer's names,
// the marker, the signature and chain up to the held root, and, with --crl,
// revocation against the given lists.
//
//   verify-installer [--crl FILE]... INSTALLER SIGNATURE
//
// Standard output: the held root, the signer's subject and names, the marker,
// the chain (signer first) with each certificate's expiry, the revocation-list
// addresses the chain names, what the given lists say, and the verdict.
// Revocation is checked only against the lists given with --crl (DER or PEM,
// each file at most one list); without them the addresses are printed and
// the report says that revocation was not checked. The bootstrapper fetches
// those addresses itself at install time, and a list that is missing or stale
// there is ignored, so only a revoked certificate makes it refuse.
//
// Exit status: 0 the bootstrapper accepts the pair; 1 it would refuse it (the
// reason on standard error, prefixed "verify-installer: refused: "), or a
// given list cannot be read; 2 usage error.
//
// The verifier writes its usual records to the system log (chain check
// begin and end) when lists are given, as it does in the bootstrapper.
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CrlDistributionPoints.h"
#include "OpenSslPtr.h"
#include "SignatureVerification.h"

namespace {

constexpr int kAccepted = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;
// A certificate that ends within this many days is pointed out: installs
// fail from that day on, for every user, until a new signature is published.
constexpr int kExpiryWarningDays = 30;

int usage() {
  std::cerr << "usage: verify-installer [--crl FILE]... INSTALLER SIGNATURE\n";
  return kUsage;
}

std::string fromBio(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 && data ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

// One line, RFC 2253 order reversed as OpenSSL prints it for people
// ("C=US, O=..., CN=...").
std::string nameText(const X509_NAME* name) {
  ossl::BioPtr mem(BIO_new(BIO_s_mem()));
  if (!mem || !name) return "(none)";
  X509_NAME_print_ex(mem.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
  return fromBio(mem.get());
}

std::string timeText(const ASN1_TIME* t) {
  ossl::BioPtr mem(BIO_new(BIO_s_mem()));
  if (!mem || !t) return "(none)";
  ASN1_TIME_print(mem.get(), t);
  return fromBio(mem.get());
}

// Whole days from now until `t` (negative once passed); false when it cannot
// be compared.
bool daysUntil(const ASN1_TIME* t, int& days) {
  int seconds = 0;
  return t && ASN1_TIME_diff(&days, &seconds, nullptr, t) == 1;
}

std::string sha256Of(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(cert, EVP_sha256(), digest, &length) != 1) return "(unknown)";
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", digest[i]);
    if (i) hex += ':';
    hex += pair;
  }
  return hex;
}

// The signature file as the verifier will see it, read only for the report;
// the verdict comes from the verifier's own reading.
ossl::Pkcs7Ptr readForReport(const std::string& path) {
  ossl::BioPtr file(BIO_new_file(path.c_str(), "rb"));
  if (!file) return nullptr;
  return ossl::Pkcs7Ptr(d2i_PKCS7_bio(file.get(), nullptr));
}

bool startsWithPem(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[11] = {};
  in.read(head, 10);
  return std::strncmp(head, "-----BEGIN", 10) == 0;
}

void printSigner(SignatureVerification& verifier, X509* signer) {
  X509_NAME* subject = X509_get_subject_name(signer);
  std::cout << "signer: " << nameText(subject) << "\n";
  struct Expected {
    const char* label;
    const char* value;
    int nid;
  };
  const Expected names[] = {{"CN", kExpectedCommonName, NID_commonName},
                            {"C", kExpectedCountryName, NID_countryName},
                            {"O", kExpectedOrganizationName, NID_organizationName},
                            {"OU", kExpectedOrganizationalUnitName, NID_organizationalUnitName}};
  for (const Expected& e : names) {
    const bool ok = verifier.verifySignerName(subject, e.value, e.nid);
    std::cout << "  " << e.label << " must be \"" << e.value << "\": " << (ok ? "yes" : "NO") << "\n";
  }
  const std::optional<std::string> eku = SignatureVerification::extractX509v3Data(signer, NID_ext_key_usage);
  const bool marker = verifier.containsX509v3Data(signer, std::string(kSignerMarkerOid), NID_ext_key_usage);
  std::cout << "  marker " << kSignerMarkerOid << " in the extended key usage: " << (marker ? "yes" : "NO")
            << " (extended key usage: " << (eku ? *eku : std::string("none")) << ")\n";
}

// The verified chain as the verifier's callback collected it (anchor first),
// printed signer first, with each expiry and each certificate's revocation
// addresses; a certificate that ends soon adds a warning.
void printChain(std::vector<std::string>& warnings) {
  const STACK_OF(X509)* chain = signatureCertChain();
  const int count = chain ? sk_X509_num(chain) : 0;
  std::cout << "chain (signer first, " << count << " certificates):\n";
  for (int i = count - 1; i >= 0; --i) {
    X509* cert = sk_X509_value(chain, i);
    const ASN1_TIME* notAfter = X509_get0_notAfter(cert);
    std::cout << "  " << nameText(X509_get_subject_name(cert)) << "\n"
              << "    expires " << timeText(notAfter) << "\n";
    int days = 0;
    if (daysUntil(notAfter, days) && days < kExpiryWarningDays)
      warnings.push_back(nameText(X509_get_subject_name(cert)) + " expires in " + std::to_string(days) +
                         " days; installs fail from then on");
    std::set<std::string> addresses;
    addCrlAddresses(cert, addresses);
    if (addresses.empty()) {
      std::cout << "    revocation list: none named" << (i == 0 ? "" : " (revoking it would reach no user)")
                << "\n";
    }
    for (const std::string& a : addresses) std::cout << "    revocation list: " << a << "\n";
  }
}

// What each given list is, and whether the bootstrapper could use it: a list
// past its next update, or one whose issuer is not in the chain, is ignored
// there without a word.
void describeLists(SignatureVerification& verifier, const std::vector<std::string>& paths,
                   std::vector<std::string>& warnings) {
  const STACK_OF(X509)* chain = signatureCertChain();
  for (const std::string& path : paths) {
    ossl::X509CrlPtr crl = verifier.readCrlFromPath(path);
    if (!crl) continue;
    const X509_NAME* issuer = X509_CRL_get_issuer(crl.get());
    std::cout << "  " << path << ": issued by " << nameText(issuer) << ", "
              << std::max(0, sk_X509_REVOKED_num(X509_CRL_get_REVOKED(crl.get()))) << " revoked, next update "
              << timeText(X509_CRL_get0_nextUpdate(crl.get())) << "\n";
    if (!isCrlSignedByChainCertificate(crl.get(), chain))
      warnings.push_back(path + " is not signed by a certificate of the chain; it checks nothing");
    const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl.get());
    if (next && X509_cmp_current_time(next) < 0)
      warnings.push_back(path + " is past its next update; the bootstrapper ignores a stale list");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> crls, operands;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--crl") {
      if (++i >= argc) return usage();
      crls.emplace_back(argv[i]);
    } else if (arg == "-h" || arg == "--help") {
      return usage();
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
      std::cerr << "verify-installer: unknown option " << arg << "\n";
      return usage();
    } else {
      if (arg == "--") {
        for (++i; i < argc; ++i) operands.emplace_back(argv[i]);
        break;
      }
      operands.push_back(arg);
    }
  }
  if (operands.size() != 2) return usage();
  const std::string& installer = operands[0];
  const std::string& signature = operands[1];

  SignatureVerification verifier;
  verifier.setDataPath(installer);
  verifier.setSignaturePath(signature);

  // Lists that cannot be read would leave revocation unchecked while the
  // report seemed to say otherwise.
  for (const std::string& path : crls) {
    if (!verifier.readCrlFromPath(path)) {
      std::cerr << "verify-installer: cannot read the revocation list " << path << " (neither DER nor PEM)\n";
      return kRefused;
    }
  }

  ossl::X509Ptr root = verifier.getBrenmoorRoot();
  if (root) {
    std::cout << "held root: " << nameText(X509_get_subject_name(root.get())) << "\n"
              << "  SHA-256 " << sha256Of(root.get()) << "\n"
              << "  expires " << timeText(X509_get0_notAfter(root.get())) << "\n";
  } else {
    std::cout << "held root: does not parse\n";
  }

  std::vector<std::string> warnings;
  auto refuse = [&](const std::string& reason) {
    for (const std::string& w : warnings) std::cerr << "verify-installer: warning: " << w << "\n";
    std::cout << "verdict: the bootstrapper refuses this signature (exit code 13)\n";
    std::cerr << "verify-installer: refused: " << reason << "\n";
    return kRefused;
  };

  // The report's view of the signer, then the verifier's own verdict on it.
  if (ossl::Pkcs7Ptr shown = readForReport(signature)) {
    if (ossl::X509Ptr signer = verifier.getSignerCertificate(shown.get())) printSigner(verifier, signer.get());
  }
  ossl::Pkcs7Ptr p7 = verifier.readPkcs7();
  if (!p7) {
    std::string reason = verifier.errorString();
    if (startsWithPem(signature)) reason += " (the file is PEM; the bootstrapper reads DER only)";
    return refuse(reason);
  }
  if (!verifier.verifyDetachedSignature(p7.get())) return refuse(verifier.errorString());

  printChain(warnings);

  if (crls.empty()) {
    std::cout << "revocation: not checked (no --crl given); the bootstrapper fetches the lists named above\n";
  } else {
    std::cout << "revocation: checked against " << crls.size() << " list(s):\n";
    describeLists(verifier, crls, warnings);
    verifier.setCrlPaths(std::make_shared<std::vector<std::string>>(crls));
    if (!verifier.checkCertsAgainstCrls()) {
      return refuse("a certificate of the chain is revoked: " + verifier.errorString());
    }
    std::cout << "  no certificate of the chain is revoked\n";
  }

  for (const std::string& w : warnings) std::cerr << "verify-installer: warning: " << w << "\n";
  std::cout << "verdict: the bootstrapper accepts this signature\n";
  return kAccepted;
}
