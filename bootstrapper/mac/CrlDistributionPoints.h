// The revocation-list addresses that certificates name in their CRL
// distribution points extension (NID_crl_distribution_points), read from the
// decoded extension. The extension comes from certificates of a downloaded
// signature, so nothing of its printed form is trusted to delimit an
// address: OpenSSL prints no line break between the last name of a point and
// the next heading ("Reasons:", "CRL Issuer:"), which would glue the heading
// onto the address.
//
// What counts as an address: the value of every general name of type URI in
// the full name and in the CRL issuer of every distribution point, verbatim
// (any bytes, the empty value included; whatever cannot be fetched fails in
// the Downloader like any other address). Reasons, a name relative to the
// CRL issuer and general names of every other type (directory names, DNS
// names, e-mail addresses, IP addresses, registered and other names) give
// nothing.
#pragma once

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <set>
#include <string>
#include <vector>

// Adds the addresses of `points` to `addresses`. Null `points` adds nothing.
// Borrows `points`.
void addCrlAddresses(const CRL_DIST_POINTS* points, std::set<std::string>& addresses);

// Adds the addresses of every CRL distribution points extension of `cert`
// (a certificate that verifies carries at most one). An extension that does
// not decode adds nothing. Borrows `cert`.
void addCrlAddresses(const X509* cert, std::set<std::string>& addresses);

// The addresses of all certificates of `chain` (null: none), each once
// however often it is named, in byte-wise order, which carries no meaning.
// Borrows `chain`.
std::vector<std::string> crlAddressesOfChain(const STACK_OF(X509) * chain);
