#include "CrlDistributionPoints.h"

#include <memory>

namespace {

struct CrlDistPointsFree {
  void operator()(CRL_DIST_POINTS* p) const { CRL_DIST_POINTS_free(p); }
};
using CrlDistPointsPtr = std::unique_ptr<CRL_DIST_POINTS, CrlDistPointsFree>;

void addUris(const GENERAL_NAMES* names, std::set<std::string>& addresses) {
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    if (!name || name->type != GEN_URI || !name->d.uniformResourceIdentifier) continue;
    const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
    const unsigned char* data = ASN1_STRING_get0_data(uri);
    const int length = ASN1_STRING_length(uri);
    addresses.emplace(data ? reinterpret_cast<const char*>(data) : "",
                      data && length > 0 ? static_cast<std::size_t>(length) : 0);
  }
}

}  // namespace

void addCrlAddresses(const CRL_DIST_POINTS* points, std::set<std::string>& addresses) {
  for (int i = 0; points && i < sk_DIST_POINT_num(points); ++i) {
    const DIST_POINT* point = sk_DIST_POINT_value(points, i);
    if (!point) continue;
    // A point's name is either a full name (general names) or a name
    // relative to the CRL issuer (a distinguished-name fragment, no URI).
    if (point->distpoint && point->distpoint->type == 0) addUris(point->distpoint->name.fullname, addresses);
    addUris(point->CRLissuer, addresses);
  }
}

void addCrlAddresses(const X509* cert, std::set<std::string>& addresses) {
  if (!cert) return;
  // Every occurrence of the extension, not only the first: OpenSSL refuses
  // a certificate that repeats an extension, but nothing here relies on it.
  int last = -1;
  for (;;) {
    int critical = 0;
    CrlDistPointsPtr points(static_cast<CRL_DIST_POINTS*>(
        X509_get_ext_d2i(cert, NID_crl_distribution_points, &critical, &last)));
    if (!points) {
      // -1: no further occurrence. Otherwise the occurrence at `last` did
      // not decode; look on past it.
      if (critical == -1 || last < 0) return;
      continue;
    }
    addCrlAddresses(points.get(), addresses);
  }
}

std::vector<std::string> crlAddressesOfChain(const STACK_OF(X509) * chain) {
  std::set<std::string> addresses;
  for (int i = 0; chain && i < sk_X509_num(chain); ++i) addCrlAddresses(sk_X509_value(chain, i), addresses);
  return {addresses.begin(), addresses.end()};
}
