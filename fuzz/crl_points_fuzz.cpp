// libFuzzer target: arbitrary bytes as the DER value of a CRL distribution
// points extension (what a downloaded certificate carries), decoded by
// OpenSSL and handed to the address collection of the revocation stage
// (addCrlAddresses, CrlDistributionPoints.h), also as the extension of a
// certificate (the path the verifier takes).
//
// Checked beyond "no crash": the addresses are the same when the decoded
// extension is encoded and decoded again; the certificate path gives the
// same addresses as the decoded value; and every address shows in OpenSSL's
// own printed form of the extension right after "URI:" (with the bytes the
// printer replaces by '.' replaced alike), so nothing of a heading or of
// another kind of name is ever taken for an address.
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "CrlDistributionPoints.h"
#include "OpenSslPtr.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct PointsFree {
  void operator()(CRL_DIST_POINTS* p) const { CRL_DIST_POINTS_free(p); }
};
using PointsPtr = std::unique_ptr<CRL_DIST_POINTS, PointsFree>;
struct ExtensionFree {
  void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, ExtensionFree>;

// An address as OpenSSL prints a string: every byte outside the printable
// ASCII range but line breaks becomes '.'.
std::string asPrinted(std::string text) {
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b > '~' || (b < ' ' && b != '\n' && b != '\r')) c = '.';
  }
  return text;
}

std::set<std::string> addressesOf(const unsigned char* der, long length) {
  const unsigned char* cursor = der;
  PointsPtr points(d2i_CRL_DIST_POINTS(nullptr, &cursor, length));
  std::set<std::string> addresses;
  addCrlAddresses(points.get(), addresses);
  return addresses;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const unsigned char* cursor = bytes;
  PointsPtr points(d2i_CRL_DIST_POINTS(nullptr, &cursor, static_cast<long>(size)));
  std::set<std::string> addresses;
  addCrlAddresses(points.get(), addresses);
  if (!points) {
    check(addresses.empty());
    return 0;
  }

  // Encoded again (the DER form OpenSSL writes) and decoded: the same.
  unsigned char* der = nullptr;
  const int length = i2d_CRL_DIST_POINTS(points.get(), &der);
  if (length > 0) {
    check(addressesOf(der, length) == addresses);
  }
  OPENSSL_free(der);

  // As the extension of a certificate, and printed as OpenSSL prints it.
  ExtensionPtr extension(X509V3_EXT_i2d(NID_crl_distribution_points, 0, points.get()));
  if (!extension) return 0;
  ossl::X509Ptr cert(X509_new());
  if (cert && X509_add_ext(cert.get(), extension.get(), -1) == 1) {
    std::set<std::string> fromCert;
    addCrlAddresses(cert.get(), fromCert);
    check(fromCert == addresses);
  }
  ossl::BioPtr mem(BIO_new(BIO_s_mem()));
  if (!mem || X509V3_EXT_print(mem.get(), extension.get(), 0, 0) != 1) return 0;
  char* text = nullptr;
  const long printed = BIO_get_mem_data(mem.get(), &text);
  const std::string out(text ? text : "", printed > 0 ? static_cast<std::size_t>(printed) : 0);
  for (const std::string& address : addresses) {
    check(out.find("URI:" + asPrinted(address)) != std::string::npos);
  }
  return 0;
}
