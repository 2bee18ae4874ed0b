// The verifier's operations on real OpenSSL objects: signatures made by the
// test PKI under the committed demo root (which is the held root of the demo
// deployment), real files, real revocation lists. The flows with downloads,
// notifications and log records run in the emulated Mac
// (SignatureVerification_e2e_test.cpp).
#include "SignatureVerification.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <random>
#include <string>
#include <vector>

#include "TestPki.h"
#include "VantorRootCert.h"
#include "platform/process.h"
#include "support/Files.h"
#include "support/ScratchFolder.h"

using testpki::CertSpec;
using testpki::Credential;
using testpki::CrlSpec;
using testpki::Name;

namespace {

const std::string kData = "runtime installer bytes\n\0with a zero byte and more\n";

// True only when the demo root's DER equals the embedded held root byte for byte. The lengths are
// compared first, so std::equal never reads past the end of the embedded array.
bool heldRootIsDemoRoot() {
  std::string der = testpki::demoRoot().der();
  return der.size() == VantorRootCertLength &&
         std::equal(der.begin(), der.end(), reinterpret_cast<const char*>(VantorRootCert));
}

// Renders the subject in OpenSSL's one-line slash form into a 512-byte buffer, truncating anything
// longer. Chain entries are compared as these strings, so two certificates with equal subjects
// give equal text.
std::string subjectOf(const X509* cert) {
  char buf[512];
  X509_NAME_oneline(X509_get_subject_name(cert), buf, sizeof buf);
  return buf;
}

class SignatureVerificationTest : public ::testing::Test {
 protected:
  // The skip has to come first. Every credential below chains to the demo root, so if the held
  // root differs no signature could verify, and the tests would fail for a reason outside the
  // verifier.
  void SetUp() override {
    if (!heldRootIsDemoRoot())
      GTEST_SKIP() << "the held root is not the demo root: these tests sign with the demo root key";
    // Builds the three-level chain of root, intermediate and signer that most cases use. The
    // intermediate is not in the store, so each signature has to carry it.
    intermediate = testpki::issue(testpki::intermediateSpec("Vantor Test Code Signing CA"),
                                  testpki::demoRoot());
    signer = testpki::issue(testpki::signerSpec(), intermediate);
    dataPath = dir.file("installer");
    vantortest::writeFile(dataPath, kData);
  }

  // Writes a signature by `who` (carrying `carried`) over the data file.
  std::string writeSignature(const Credential& who, std::vector<const Credential*> carried,
                             const std::string& name = "installer.p7", bool pem = false) {
    std::string path = dir.file(name);
    // pem defaults to false, giving DER, the only form readPkcs7 accepts in the cases below.
    vantortest::writeFile(path, testpki::signDetached(who, carried, kData, pem));
    return path;
  }

  // readPkcs7 on a fresh verifier; returns the recorded text ("" when read).
  std::string readOutcome(const std::string& signaturePath, bool* read = nullptr) {
    // A new verifier for each call means an error string recorded by an earlier read cannot mask
    // this one, since the first recorded text wins.
    SignatureVerification v;
    v.setSignaturePath(signaturePath);
    ossl::Pkcs7Ptr p7 = v.readPkcs7();
    // A non-null result means readPkcs7 both parsed the file and accepted the signer. Callers
    // expect read to be true exactly when the recorded text is empty.
    if (read) *read = p7 != nullptr;
    return v.errorString();
  }

  // readPkcs7 and then verifyDetachedSignature, as pass 1 does.
  struct Pass1 {
    bool verified = false;
    std::string error;
    std::vector<std::string> chainAdded;  // subjects pushed by verifyCallback
  };
  Pass1 pass1(const std::string& signaturePath, const std::string& data) {
    Pass1 out;
    SignatureVerification v;
    v.setSignaturePath(signaturePath);
    v.setDataPath(data);
    ossl::Pkcs7Ptr p7 = v.readPkcs7();
    EXPECT_TRUE(p7) << v.errorString();
    // When reading fails, the result stays unverified with an empty error; the EXPECT above has
    // already printed the reason.
    if (!p7) return out;
    // signatureCertChain() is reached without going through the verifier, so entries from earlier
    // runs may remain. Counting from `before` limits chainAdded to what this verification pushed.
    int before = sk_X509_num(signatureCertChain());
    out.verified = v.verifyDetachedSignature(p7.get());
    out.error = v.errorString();
    for (int i = before; i < sk_X509_num(signatureCertChain()); ++i)
      out.chainAdded.push_back(subjectOf(sk_X509_value(signatureCertChain(), i)));
    return out;
  }

  vantortest::ScratchFolder dir;
  Credential intermediate;
  Credential signer;
  std::string dataPath;
};

// ---- Who signed: the four subject attributes ------------------------------

TEST_F(SignatureVerificationTest, SignerSubjectMustMatchExactlyByFirstEntryOfEachAttribute) {
  const std::string mismatch = "The signing certificate subject name did not match";
  struct Case {
    const char* what;
    Name subject;
    std::string expected;
  };
  // Attribute order is free, case and trailing blanks are compared exactly, and a missing OU or CN
  // fails. For a repeated CN only the first entry is compared, so a wrong second CN passes while a
  // wrong first one fails.
  const std::vector<Case> cases = {
      {"exact", testpki::expectedSignerName(), ""},
      {"attributes in another order", {{"CN", "Brenmoor Vantor"}, {"OU", "Brenmoor Trust Services"},
                                       {"O", "Brenmoor Systems Incorporated"}, {"C", "US"}}, ""},
      {"country in lower case", {{"C", "us"}, {"O", "Brenmoor Systems Incorporated"},
                                 {"OU", "Brenmoor Trust Services"}, {"CN", "Brenmoor Vantor"}}, mismatch},
      {"wrong first CN, right second CN",
       {{"C", "US"}, {"O", "Brenmoor Systems Incorporated"}, {"OU", "Brenmoor Trust Services"},
        {"CN", "Brenmoor Vantor Tools"}, {"CN", "Brenmoor Vantor"}}, mismatch},
      {"right first CN, wrong second CN",
       {{"C", "US"}, {"O", "Brenmoor Systems Incorporated"}, {"OU", "Brenmoor Trust Services"},
        {"CN", "Brenmoor Vantor"}, {"CN", "Someone Else"}}, ""},
      {"CN in another case", {{"C", "US"}, {"O", "Brenmoor Systems Incorporated"},
                              {"OU", "Brenmoor Trust Services"}, {"CN", "brenmoor vantor"}}, mismatch},
      {"O with a trailing blank", {{"C", "US"}, {"O", "Brenmoor Systems Incorporated "},
                                   {"OU", "Brenmoor Trust Services"}, {"CN", "Brenmoor Vantor"}}, mismatch},
      {"CN longer than expected", {{"C", "US"}, {"O", "Brenmoor Systems Incorporated"},
                                   {"OU", "Brenmoor Trust Services"}, {"CN", "Brenmoor Vantor2"}}, mismatch},
      {"no OU", {{"C", "US"}, {"O", "Brenmoor Systems Incorporated"}, {"CN", "Brenmoor Vantor"}}, mismatch},
      {"no CN", {{"C", "US"}, {"O", "Brenmoor Systems Incorporated"}, {"OU", "Brenmoor Trust Services"}},
       mismatch},
  };
  for (const auto& c : cases) {
    CertSpec spec = testpki::signerSpec();
    spec.subject = c.subject;
    // A fresh signer per case, issued by the fixture's intermediate, so only the subject differs
    // from the good chain.
    Credential who = testpki::issue(spec, intermediate);
    bool read = false;
    // The name check runs inside readPkcs7: a mismatch records the text and yields no signature.
    // So read must be true exactly when no text is expected.
    EXPECT_EQ(readOutcome(writeSignature(who, {&intermediate}), &read), c.expected) << c.what;
    EXPECT_EQ(read, c.expected.empty()) << c.what;
  }
}

TEST_F(SignatureVerificationTest, SignerNameComparesTheWholeUtf8Value) {
  // An entry made of the expected text plus more must not pass a prefix or
  // C-string comparison; a BMPString holding the expected text converts to
  // the same UTF-8 and passes.
  SignatureVerification v;
  std::unique_ptr<X509_NAME, ossl::Deleter<X509_NAME, X509_NAME_free>> name(X509_NAME_new());
  // 17 bytes: the 15 expected characters, a zero byte and 'x'. A comparison that stopped at the
  // zero byte, or looked only at the first 15 bytes, would report a match.
  const unsigned char withZero[] = {'B', 'r', 'e', 'n', 'm', 'o', 'o', 'r', ' ', 'V',
                                    'a', 'n', 't', 'o', 'r', 0,   'x'};
  ASSERT_EQ(X509_NAME_add_entry_by_NID(name.get(), NID_commonName, V_ASN1_UTF8STRING, withZero,
                                       sizeof withZero, -1, 0),
            1);
  EXPECT_FALSE(v.verifySignerName(name.get(), "Brenmoor Vantor", NID_commonName));

  std::unique_ptr<X509_NAME, ossl::Deleter<X509_NAME, X509_NAME_free>> bmp(X509_NAME_new());
  const std::string text = "Brenmoor Vantor";
  // Each ASCII character becomes a zero high byte followed by the character, the big-endian
  // two-byte form, so 15 characters give 30 bytes.
  std::string ucs2;
  for (char ch : text) ucs2 += std::string{'\0', ch};
  ASSERT_EQ(X509_NAME_add_entry_by_NID(bmp.get(), NID_commonName, V_ASN1_BMPSTRING,
                                       reinterpret_cast<const unsigned char*>(ucs2.data()),
                                       static_cast<int>(ucs2.size()), -1, 0),
            1);
  // Converting the BMPString to UTF-8 gives back exactly the 15-byte expected text, so the
  // comparison succeeds.
  EXPECT_TRUE(v.verifySignerName(bmp.get(), "Brenmoor Vantor", NID_commonName));
  // The name holds no country entry, so the lookup for that NID finds nothing and the check fails.
  EXPECT_FALSE(v.verifySignerName(bmp.get(), "Brenmoor Vantor", NID_countryName));
}

// ---- The marker in the extended key usage ----------------------------------

TEST_F(SignatureVerificationTest, MarkerIsASubstringOfThePrintedExtendedKeyUsage) {
  const std::string missing = "The signing certificate did not contain the expected object ID";
  struct Case {
    const char* what;
    std::optional<std::vector<std::string>> eku;
    std::string expected;
  };
  // The marker is searched as a plain substring of the printed extension. Longer OIDs that start
  // with the marker pass; an OID that is only a prefix of the marker, or a missing extension,
  // fails.
  const std::vector<Case> cases = {
      {"code signing and the marker", std::vector<std::string>{"codeSigning", "1.2.840.987654.1.1.12"}, ""},
      {"the marker alone", std::vector<std::string>{"1.2.840.987654.1.1.12"}, ""},
      {"the marker followed by further arcs", std::vector<std::string>{"1.2.840.987654.1.1.12.7.1"}, ""},
      {"the marker followed by further digits", std::vector<std::string>{"1.2.840.987654.1.1.123"}, ""},
      {"code signing only", std::vector<std::string>{"codeSigning"}, missing},
      {"a shorter neighbour of the marker", std::vector<std::string>{"1.2.840.987654.1.1.1"}, missing},
      {"no extended key usage", std::nullopt, missing},
  };
  for (const auto& c : cases) {
    CertSpec spec = testpki::signerSpec();
    spec.extendedKeyUsage = c.eku;
    Credential who = testpki::issue(spec, intermediate);
    // As with the subject, this check happens in readPkcs7, so the recorded text alone shows the
    // outcome.
    EXPECT_EQ(readOutcome(writeSignature(who, {&intermediate})), c.expected) << c.what;
  }
}

TEST_F(SignatureVerificationTest, ExtractPrintsKnownPurposesByNameAndOthersAsNumbers) {
  // OpenSSL prints codeSigning under its long name and prints an OID it has no name for in dotted
  // form. The entries are joined with ", " in the extension's order.
  auto text = SignatureVerification::extractX509v3Data(signer.cert.get(), NID_ext_key_usage);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "Code Signing, 1.2.840.987654.1.1.12");
  // An extension the certificate lacks gives an empty optional, not an empty string.
  EXPECT_FALSE(SignatureVerification::extractX509v3Data(signer.cert.get(), NID_crl_distribution_points));

  SignatureVerification v;
  // With nothing to look for, the answer is false. The lowercase text also fails, because the
  // printed text is capitalised and the match is case-sensitive.
  EXPECT_FALSE(v.containsX509v3Data(signer.cert.get(), std::nullopt, NID_ext_key_usage));
  EXPECT_FALSE(v.containsX509v3Data(signer.cert.get(), std::string("code signing"), NID_ext_key_usage));
}

// ---- Reading the signature file ------------------------------------------

TEST_F(SignatureVerificationTest, UnreadableOrForeignSignatureFilesAreRefusedWithTheirReason) {
  const std::string notPkcs7 = "Error reading PKCS7 code signature";
  // A good DER signature, kept so the cut case below can take its first half.
  std::string der = testpki::signDetached(signer, {&intermediate}, kData);
  std::string noCerts;
  {
    // A signature that carries no certificate: the signer cannot be found
    // among the carried certificates.
    ossl::BioPtr in(BIO_new_mem_buf(kData.data(), static_cast<int>(kData.size())));
    // PKCS7_NOCERTS leaves the signer's certificate out. The file still parses as PKCS#7, but the
    // signer cannot be found among the carried certificates, which gives a different text.
    ossl::Pkcs7Ptr p7(PKCS7_sign(signer.cert.get(), signer.key.get(), nullptr, in.get(),
                                 PKCS7_DETACHED | PKCS7_BINARY | PKCS7_NOCERTS));
    ASSERT_TRUE(p7);
    ossl::BioPtr out(BIO_new(BIO_s_mem()));
    ASSERT_EQ(i2d_PKCS7_bio(out.get(), p7.get()), 1);
    char* bytes = nullptr;
    // BIO_get_mem_data returns the length and points bytes into the BIO's own buffer. The bytes
    // are copied into noCerts before the BIO is freed at the end of this block.
    long n = BIO_get_mem_data(out.get(), &bytes);
    noCerts.assign(bytes, static_cast<std::size_t>(n));
  }
  struct Case {
    const char* what;
    std::optional<std::string> content;  // none: no file at all
    std::string expected;
  };
  // Only the missing file names its path. Every other unusable content, PEM included, yields the
  // same generic text.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, "Unable to read signature " + dir.file("case.p7")},
      {"empty file", std::string(), notPkcs7},
      {"PEM form", testpki::signDetached(signer, {&intermediate}, kData, true), notPkcs7},
      {"the data file instead", kData, notPkcs7},
      {"DER cut in half", der.substr(0, der.size() / 2), notPkcs7},
      {"a certificate, not a signature", signer.der(), notPkcs7},
      {"no certificates carried", noCerts, "Unable to get signing certificate from PKCS7 signature"},
  };
  for (const auto& c : cases) {
    std::string path = dir.file("case.p7");
    // Deleting first lets the no-file case really see no file, and stops each case from seeing the
    // previous case's content.
    std::remove(path.c_str());
    if (c.content) vantortest::writeFile(path, *c.content);
    // Starts as true, so EXPECT_FALSE proves that readOutcome actually wrote it.
    bool read = true;
    EXPECT_EQ(readOutcome(path, &read), c.expected) << c.what;
    EXPECT_FALSE(read) << c.what;
  }
}

TEST_F(SignatureVerificationTest, TruncatedAndRandomSignaturesNeverCrashAndAreRefused) {
  std::string der = testpki::signDetached(signer, {&intermediate}, kData);
  std::string path = dir.file("bad.p7");
  // A fixed seed makes the random inputs, and so any failure, repeat identically on each run.
  std::mt19937 rng(20240611);
  // Runs readPkcs7 and, when it gives a signature, the verification; a
  // refusal always comes with a reason. Returns whether it verified.
  auto attempt = [&](const std::string& input) {
    vantortest::writeFile(path, input);
    SignatureVerification v;
    v.setSignaturePath(path);
    v.setDataPath(dataPath);
    ossl::Pkcs7Ptr p7 = v.readPkcs7();
    // Verification runs only when readPkcs7 gave a signature. Either kind of refusal must leave a
    // non-empty reason.
    bool verified = p7 && v.verifyDetachedSignature(p7.get());
    if (!verified) {
      EXPECT_FALSE(v.errorString().empty());
    }
    return verified;
  };
  // The untouched signature must verify, so every refusal below comes from the change and not from
  // the setup.
  ASSERT_TRUE(attempt(der));
  // The step 1 + len/16 grows with len: steps of 1 up to 16, then 2 (16, 18, …, 32), then 3. Short
  // cuts are covered densely while longer ones are sampled.
  for (std::size_t len = 0; len < der.size(); len += 1 + len / 16)
    EXPECT_FALSE(attempt(der.substr(0, len))) << "cut at " << len;
  for (int i = 0; i < 64; ++i) {
    // Lengths from 1 to 2048 bytes, every byte drawn from the same generator.
    std::string r(1 + rng() % 2048, '\0');
    for (auto& ch : r) ch = static_cast<char>(rng());
    EXPECT_FALSE(attempt(r)) << "random input " << i;
  }
  // One byte flipped anywhere: it may land where nothing is checked (then
  // the signature still verifies), but it must never crash.
  for (int i = 0; i < 64; ++i) {
    std::string flipped = der;
    // XOR with a value from 1 to 255, never 0, so the chosen byte always changes.
    flipped[rng() % flipped.size()] ^= static_cast<char>(1 + rng() % 255);
    // The result is ignored on purpose, but the lambda still checks that any refusal carries a
    // reason.
    attempt(flipped);
  }
}

// ---- Verifying the signature and the chain --------------------------------

TEST_F(SignatureVerificationTest, GoodSignatureLeavesTheVerifiedChainAnchorFirst) {
  Pass1 r = pass1(writeSignature(signer, {&intermediate}), dataPath);
  EXPECT_TRUE(r.verified) << r.error;
  EXPECT_EQ(r.error, "");
  // verifyCallback pushes the anchor first, then the intermediate, then the signer: three entries
  // for this three-level chain.
  ASSERT_EQ(r.chainAdded.size(), 3u);
  EXPECT_EQ(r.chainAdded[0], subjectOf(testpki::demoRoot().cert.get()));
  EXPECT_EQ(r.chainAdded[1], subjectOf(intermediate.cert.get()));
  EXPECT_EQ(r.chainAdded[2], subjectOf(signer.cert.get()));
}

TEST_F(SignatureVerificationTest, ChainAndDataProblemsRejectWithOpenSslsReason) {
  const std::string prefix = "Error verifying code signature. ";
  CertSpec expiredSpec = testpki::signerSpec();
  // Offsets are seconds from now: this signer was valid from ten days ago until one day ago.
  expiredSpec.notBeforeOffset = -10L * 24 * 3600;
  expiredSpec.notAfterOffset = -24L * 3600;
  CertSpec futureSpec = testpki::signerSpec();
  // Valid only from one day ahead.
  futureSpec.notBeforeOffset = 24L * 3600;
  CertSpec interExpiredSpec = testpki::intermediateSpec("Expired CA");
  interExpiredSpec.notBeforeOffset = -10L * 24 * 3600;
  // The intermediate expired an hour ago while its signer is current, so the failure comes from
  // the chain and not from the signer's own dates.
  interExpiredSpec.notAfterOffset = -3600;
  Credential expiredInter = testpki::issue(interExpiredSpec, testpki::demoRoot());
  Credential underExpiredInter = testpki::issue(testpki::signerSpec(), expiredInter);
  CertSpec otherRootSpec = testpki::intermediateSpec("Some Other Root");
  // A self-signed root that is not in the store. Its chain ends without a trusted anchor, hence
  // "unable to get local issuer certificate".
  Credential otherRoot = testpki::selfSigned(otherRootSpec);
  Credential otherInter = testpki::issue(testpki::intermediateSpec("Vantor Test Code Signing CA"), otherRoot);
  Credential underOtherRoot = testpki::issue(testpki::signerSpec(), otherInter);
  Credential expiredSigner = testpki::issue(expiredSpec, intermediate);
  Credential futureSigner = testpki::issue(futureSpec, intermediate);

  std::string changed = kData;
  // Flips the low bit of byte 5 and keeps the length; the longer file keeps every byte and adds
  // one.
  changed[5] ^= 0x01;
  std::string changedPath = dir.file("changed");
  vantortest::writeFile(changedPath, changed);
  std::string longerPath = dir.file("longer");
  vantortest::writeFile(longerPath, kData + "x");

  struct Case {
    const char* what;
    const Credential* who;
    std::vector<const Credential*> carried;
    std::string data;
    std::string expected;  // the recorded text; a prefix when it ends in ". "
  };
  const std::vector<Case> cases = {
      {"expired signer", &expiredSigner, {&intermediate}, dataPath, prefix + "certificate has expired"},
      {"signer not yet valid", &futureSigner, {&intermediate}, dataPath,
       prefix + "certificate is not yet valid"},
      {"expired intermediate", &underExpiredInter, {&expiredInter}, dataPath,
       prefix + "certificate has expired"},
      {"intermediate not carried", &signer, {}, dataPath, prefix + "unable to get local issuer certificate"},
      {"chain to another root", &underOtherRoot, {&otherInter}, dataPath,
       prefix + "unable to get local issuer certificate"},
      {"one data byte changed", &signer, {&intermediate}, changedPath, prefix},
      {"one data byte appended", &signer, {&intermediate}, longerPath, prefix},
      {"no data file", &signer, {&intermediate}, dir.file("absent"), "Unable to read data " + dir.file("absent")},
  };
  for (const auto& c : cases) {
    Pass1 r = pass1(writeSignature(*c.who, c.carried), c.data);
    EXPECT_FALSE(r.verified) << c.what;
    // OpenSSL's wording for a data mismatch is not pinned, so those cases require only the prefix.
    // rfind(prefix, 0) is 0 exactly when the error starts with it.
    if (c.expected == prefix)
      EXPECT_EQ(r.error.rfind(prefix, 0), 0u) << c.what << ": " << r.error;
    else
      EXPECT_EQ(r.error, c.expected) << c.what;
  }
}

TEST_F(SignatureVerificationTest, EveryByteOfAFileLargerThanOneReadCounts) {
  // The data is read in large pieces: a file of several pieces and a partial
  // one, changed at each piece's edges or cut short, must still be refused,
  // and left alone it must verify.
  const std::size_t piece = 64 * 1024;
  // 3 × 65536 + 1000 = 197608 bytes: three full pieces and a partial piece of 1000 bytes.
  std::string big(3 * piece + 1000, '\0');
  std::mt19937 rng(7);
  for (auto& ch : big) ch = static_cast<char>(rng());
  std::string signature = dir.file("big.p7");
  vantortest::writeFile(signature, testpki::signDetached(signer, {&intermediate}, big));

  std::string path = dir.file("big");
  vantortest::writeFile(path, big);
  Pass1 same = pass1(signature, path);
  EXPECT_TRUE(same.verified) << same.error;

  const std::string prefix = "Error verifying code signature. ";
  struct Case {
    const char* what;
    std::string data;
  };
  auto flipped = [&](std::size_t at) {
    std::string d = big;
    // XOR with 0x20 flips a single bit of that byte.
    d[at] ^= 0x20;
    return d;
  };
  // The changed indices are 0, 65535, 65536, 196608 (the first byte of the partial piece) and
  // 197607. The cut files have 197607 and 196608 bytes, and the longer one has 197609.
  const std::vector<Case> cases = {
      {"first byte changed", flipped(0)},
      {"last byte of the first piece changed", flipped(piece - 1)},
      {"first byte of the second piece changed", flipped(piece)},
      {"first byte of the partial piece changed", flipped(3 * piece)},
      {"last byte changed", flipped(big.size() - 1)},
      {"last byte missing", big.substr(0, big.size() - 1)},
      {"partial piece missing", big.substr(0, 3 * piece)},
      {"one byte more", big + "x"},
  };
  for (const auto& c : cases) {
    // The same data path is rewritten for each case, while the signature stays the one made over
    // big.
    vantortest::writeFile(path, c.data);
    Pass1 r = pass1(signature, path);
    EXPECT_FALSE(r.verified) << c.what;
    EXPECT_EQ(r.error.rfind(prefix, 0), 0u) << c.what << ": " << r.error;
  }
}

TEST_F(SignatureVerificationTest, UnknownCriticalExtensionsAnywhereInTheChainAreTolerated) {
  CertSpec interSpec = testpki::intermediateSpec("Critical CA");
  interSpec.unknownCriticalExtension = true;
  Credential criticalInter = testpki::issue(interSpec, testpki::demoRoot());
  CertSpec signerSpec = testpki::signerSpec();
  signerSpec.unknownCriticalExtension = true;
  Credential criticalSigner = testpki::issue(signerSpec, criticalInter);
  // This passes because the store sets X509_V_FLAG_IGNORE_CRITICAL, as StoreTrustsOnlyTheHeldRoot
  // checks. Without that flag OpenSSL refuses a certificate with an unhandled critical extension.
  Pass1 r = pass1(writeSignature(criticalSigner, {&criticalInter}), dataPath);
  EXPECT_TRUE(r.verified) << r.error;
  EXPECT_EQ(r.chainAdded.size(), 3u);
}

TEST_F(SignatureVerificationTest, SignatureMadeByTheOpensslCommandLineVerifies) {
  std::string signerPem = dir.file("signer.pem"), keyPem = dir.file("signer.key"),
              interPem = dir.file("inter.pem"), out = dir.file("cli.p7");
  vantortest::writeFile(signerPem, signer.pem());
  vantortest::writeFile(keyPem, signer.keyPem());
  vantortest::writeFile(interPem, intermediate.pem());
  // -binary signs the data bytes as they are, without converting line ends, so the digest matches
  // the data file. -certfile adds the intermediate, and without -nodetach the signature is
  // detached.
  platform::ChildResult child = platform::runChildAndWait(
      "/usr/bin/openssl", {"smime", "-sign", "-binary", "-outform", "DER", "-in", dataPath, "-signer",
                           signerPem, "-inkey", keyPem, "-certfile", interPem, "-out", out});
  // started being false would mean the tool could not run at all; status 0 is its success exit
  // code.
  ASSERT_TRUE(child.started);
  ASSERT_EQ(child.status, 0);
  Pass1 r = pass1(out, dataPath);
  EXPECT_TRUE(r.verified) << r.error;
}

TEST_F(SignatureVerificationTest, EveryCarriedSignerIsVerifiedNotOnlyTheFirst) {
  // A second signer whose chain does not reach the held root makes the whole
  // signature fail, although the first signer passes the name checks.
  Credential otherRoot = testpki::selfSigned(testpki::intermediateSpec("Some Other Root"));
  Credential stranger = testpki::issue(testpki::signerSpec(), otherRoot);
  ossl::BioPtr in(BIO_new_mem_buf(kData.data(), static_cast<int>(kData.size())));
  ossl::X509StackRefPtr certs(sk_X509_new_null());
  sk_X509_push(certs.get(), intermediate.cert.get());
  // PKCS7_PARTIAL stops PKCS7_sign from finalising, so a second signer can be added before
  // PKCS7_final digests the data for both signers.
  ossl::Pkcs7Ptr p7(PKCS7_sign(signer.cert.get(), signer.key.get(), certs.get(), in.get(),
                               PKCS7_DETACHED | PKCS7_BINARY | PKCS7_PARTIAL));
  ASSERT_TRUE(p7);
  // The stranger chains only to otherRoot, which is neither carried in the signature nor trusted.
  ASSERT_TRUE(PKCS7_sign_add_signer(p7.get(), stranger.cert.get(), stranger.key.get(), nullptr,
                                    PKCS7_BINARY));
  ASSERT_EQ(PKCS7_final(p7.get(), in.get(), PKCS7_DETACHED | PKCS7_BINARY), 1);
  ossl::BioPtr out(BIO_new_file(dir.file("two.p7").c_str(), "wb"));
  ASSERT_EQ(i2d_PKCS7_bio(out.get(), p7.get()), 1);
  // Resetting frees the file BIO, which flushes and closes the file before pass1 reads it back.
  out.reset();
  Pass1 r = pass1(dir.file("two.p7"), dataPath);
  EXPECT_FALSE(r.verified);
  // The stranger's chain failure is the recorded text, which shows the second signer was verified
  // too.
  EXPECT_EQ(r.error, "Error verifying code signature. unable to get local issuer certificate");
}

TEST_F(SignatureVerificationTest, StoreTrustsOnlyTheHeldRoot) {
  SignatureVerification v;
  ossl::X509Ptr root = v.getBrenmoorRoot();
  ASSERT_TRUE(root);
  // X509_cmp returns 0 for equal certificates, so the root read back is the demo root.
  EXPECT_EQ(X509_cmp(root.get(), testpki::demoRoot().cert.get()), 0);
  ossl::X509StackPtr anchors = v.getTrustedCerts();
  ASSERT_TRUE(anchors);
  // Exactly one anchor: nothing besides the held root is trusted.
  EXPECT_EQ(sk_X509_num(anchors.get()), 1);
  ossl::X509StorePtr store = v.makeStoreForPkcs7();
  ASSERT_TRUE(store);
  EXPECT_EQ(v.errorString(), "");
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store.get());
  ASSERT_EQ(sk_X509_OBJECT_num(objects), 1);
  EXPECT_EQ(X509_cmp(X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, 0)), root.get()), 0);
  X509_VERIFY_PARAM* param = X509_STORE_get0_param(store.get());
  // The flags are exactly IGNORE_CRITICAL, so this store has no CRL checking turned on; the
  // revocation test below sets X509_V_FLAG_CRL_CHECK itself.
  EXPECT_EQ(X509_VERIFY_PARAM_get_flags(param), static_cast<unsigned long>(X509_V_FLAG_IGNORE_CRITICAL));
}

// ---- The first failure text wins ------------------------------------------

TEST(SignatureVerificationErrorString, KeepsTheFirstNonEmptyText) {
  // Starts empty. Empty texts are ignored, and a later non-empty text never replaces the first, so
  // the earliest cause stays reported.
  SignatureVerification v;
  EXPECT_EQ(v.errorString(), "");
  v.setErrorString("");
  v.setErrorString("first");
  v.setErrorString("");
  v.setErrorString("second");
  EXPECT_EQ(v.errorString(), "first");
}

// ---- Revocation lists -----------------------------------------------------

TEST_F(SignatureVerificationTest, RevocationListsAreReadAsDerOrPemAndAnythingElseIsSkipped) {
  // Lists the signer as revoked, with dates from an hour ago to an hour ahead, which the stale and
  // not-yet-valid cases below vary.
  ossl::X509CrlPtr crl = testpki::makeCrl(intermediate, CrlSpec{{&signer}, -3600, 3600, nullptr});
  std::string der = testpki::crlDer(crl.get());
  std::string pem = testpki::crlPem(crl.get());
  // Keeps the BEGIN line, inserts Proc-Type and DEK-Info headers, then appends the real PEM after
  // its first line, giving an encrypted-looking block.
  std::string encrypted = "-----BEGIN X509 CRL-----\nProc-Type: 4,ENCRYPTED\n"
                          "DEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF\n\n" +
                          pem.substr(pem.find('\n') + 1);
  struct Case {
    const char* what;
    std::optional<std::string> content;
    bool read;
  };
  // DER and PEM are both read, PEM even after leading text. Anything else, including an encrypted
  // block, gives null.
  const std::vector<Case> cases = {
      {"DER", der, true},
      {"PEM", pem, true},
      {"PEM after other text", "a header line\n" + pem, true},
      {"DER cut short", der.substr(0, der.size() - 10), false},
      {"empty", std::string(), false},
      {"a signature", testpki::signDetached(signer, {}, kData), false},
      {"an encrypted PEM block, refused without asking", encrypted, false},
      {"no file", std::nullopt, false},
  };
  for (const auto& c : cases) {
    std::string path = dir.file("list.crl");
    std::remove(path.c_str());
    if (c.content) vantortest::writeFile(path, *c.content);
    SignatureVerification v;
    ossl::X509CrlPtr got = v.readCrlFromPath(path);
    EXPECT_EQ(got != nullptr, c.read) << c.what;
    if (got) {
      // X509_CRL_cmp compares issuer names, so this confirms the list read back names the
      // intermediate as issuer.
      EXPECT_EQ(X509_CRL_cmp(got.get(), crl.get()), 0) << c.what;
    }
  }
}

TEST_F(SignatureVerificationTest, TruncatedAndRandomRevocationListsNeverCrash) {
  ossl::X509CrlPtr crl = testpki::makeCrl(intermediate, CrlSpec{{&signer}, -3600, 3600, nullptr});
  std::string der = testpki::crlDer(crl.get());
  std::string path = dir.file("bad.crl");
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::string input;
    if (i < 100) {
      // Prefixes of 0 to size − 1 bytes, so never the whole list.
      input = der.substr(0, rng() % der.size());
    } else {
      input.assign(1 + rng() % 1024, '\0');
      for (auto& ch : input) ch = static_cast<char>(rng());
    }
    vantortest::writeFile(path, input);
    SignatureVerification v;
    // Each of the 200 inputs must give null without crashing.
    EXPECT_FALSE(v.readCrlFromPath(path)) << "input " << i;
  }
}

// Pass 1 verifies (filling certChain), then the revocation check runs over
// the given list files as pass 2 does.
class RevocationCheckTest : public SignatureVerificationTest {
 protected:
  struct Outcome {
    bool notRevoked = false;
    std::string error;
    // Stays -1 only if check did not get as far as reading the chain.
    int chainLeft = -1;
  };
  Outcome check(const std::vector<std::string>& crlFiles) {
    Outcome out;
    SignatureVerification v;
    v.setSignaturePath(writeSignature(signer, {&intermediate}));
    v.setDataPath(dataPath);
    ossl::Pkcs7Ptr p7 = v.readPkcs7();
    // The revocation check works on the chain that verification leaves in signatureCertChain(), so
    // pass 1 must succeed first.
    EXPECT_TRUE(p7 && v.verifyDetachedSignature(p7.get())) << v.errorString();
    auto paths = std::make_shared<std::vector<std::string>>(crlFiles);
    v.setCrlPaths(paths);
    out.notRevoked = v.checkCertsAgainstCrls();
    out.error = v.errorString();
    // Read after the check, to show what the check leaves behind.
    out.chainLeft = sk_X509_num(signatureCertChain());
    return out;
  }
  std::string writeCrl(const std::string& name, const Credential& issuer, CrlSpec spec, bool pem = false) {
    ossl::X509CrlPtr crl = testpki::makeCrl(issuer, spec);
    std::string path = dir.file(name);
    // The same CRL object is saved either as PEM or as DER, so the pem and DER variants of a case
    // differ only in encoding.
    vantortest::writeFile(path, pem ? testpki::crlPem(crl.get()) : testpki::crlDer(crl.get()));
    return path;
  }
};

TEST_F(RevocationCheckTest, OnlyARevocationReportedByOpenSslRejects) {
  // An empty CrlSpec lists no revoked certificate.
  std::string rootClean = writeCrl("root.crl", testpki::demoRoot(), {});
  std::string interClean = writeCrl("inter.crl", intermediate, {});
  std::string signerRevoked = writeCrl("inter-revoking.crl", intermediate, {{&signer}});
  std::string signerRevokedPem = writeCrl("inter-revoking.pem", intermediate, {{&signer}}, true);
  // The root's list revoking the intermediate rather than the signer.
  std::string interRevoked = writeCrl("root-revoking.crl", testpki::demoRoot(), {{&intermediate}});
  // Lists the signer, but its validity ran from ten days ago until a day ago.
  CrlSpec stale{{&signer}, -10L * 24 * 3600, -24L * 3600, nullptr};
  std::string signerRevokedStale = writeCrl("stale.crl", intermediate, stale);
  CrlSpec forged{{&signer}};
  // Same issuer name and entry, but signed by a key that belongs to no chain certificate.
  forged.signWith = testpki::newKey();
  std::string signerRevokedForged = writeCrl("forged.crl", intermediate, forged);
  // Lists the signer, but becomes valid only from one to two days ahead.
  CrlSpec early{{&signer}, 24L * 3600, 48L * 3600, nullptr};
  std::string signerRevokedFuture = writeCrl("future.crl", intermediate, early);
  std::string junk = dir.file("junk.crl");
  vantortest::writeFile(junk, "<html>not found</html>");
  // Carries the intermediate's name and a later date than every genuine
  // list here, but any key signed it: OpenSSL would pick it as the newest.
  CrlSpec forgedNewer{{}, -60, 30L * 24 * 3600, testpki::newKey()};
  std::string cleanForgedNewer = writeCrl("forged-newer.crl", intermediate, forgedNewer);
  // The same, signed with the key of a certificate of the chain that is not
  // the one the name belongs to.
  CrlSpec bySigner{{}, -60, 30L * 24 * 3600, signer.key};
  std::string cleanBySignersKey = writeCrl("by-signer.crl", intermediate, bySigner);
  std::string signerRevokedCopy = writeCrl("inter-revoking-copy.crl", intermediate, {{&signer}});
  // writeCrl creates the file, and its content is then replaced with the exact bytes of the
  // revoking list, giving two identical lists under different names.
  vantortest::writeFile(signerRevokedCopy, vantortest::readFile(signerRevoked));
  // A genuine list from the intermediate, issued after the revoking one and listing nobody.
  std::string cleanNewer = writeCrl("inter-newer.crl", intermediate, CrlSpec{{}, -60, 30L * 24 * 3600, nullptr});

  struct Case {
    const char* what;
    std::vector<std::string> files;
    bool notRevoked;
  };
  // Unusable files are passed over rather than rejected: stale, not yet valid, badly signed, not a
  // list, or absent. A certificate with no list does not reject either. A forged newer list, in
  // any position, must not hide a genuine revocation.
  const std::vector<Case> cases = {
      {"clean lists", {rootClean, interClean}, true},
      {"signer revoked", {rootClean, signerRevoked}, false},
      {"signer revoked, PEM list", {signerRevokedPem, rootClean}, false},
      {"signer revoked, after a file that is no list", {junk, signerRevoked}, false},
      {"intermediate revoked behind a good signer", {interClean, interRevoked}, false},
      {"only the root's list: the signer's check has no list", {rootClean}, true},
      {"signer listed in a stale list", {signerRevokedStale, rootClean}, true},
      {"signer listed in a badly signed list", {signerRevokedForged, rootClean}, true},
      {"signer listed in a list not yet valid", {signerRevokedFuture, rootClean}, true},
      {"only files that are no lists", {junk, dir.file("absent.crl")}, true},
      {"a forged newer list after the genuine revoking one", {signerRevoked, cleanForgedNewer, rootClean}, false},
      {"a forged newer list before the genuine revoking one", {cleanForgedNewer, signerRevoked}, false},
      {"a newer list signed by another key of the chain", {cleanBySignersKey, signerRevoked}, false},
      {"a forged newer list beside the root's list revoking the intermediate",
       {interClean, cleanForgedNewer, interRevoked}, false},
      {"the same revoking list fetched from two addresses", {signerRevoked, signerRevokedCopy}, false},
      // The issuer's own newer list decides (a revocation it lifted again).
      {"a genuine newer list without the signer", {signerRevoked, cleanNewer}, true},
  };
  for (const auto& c : cases) {
    // check builds a new verifier and a new signature for each case, so no state carries over.
    Outcome r = check(c.files);
    EXPECT_EQ(r.notRevoked, c.notRevoked) << c.what;
    // A rejection records exactly OpenSSL's "certificate revoked" text; a pass records nothing.
    EXPECT_EQ(r.error, c.notRevoked ? "" : "certificate revoked") << c.what;
    EXPECT_EQ(r.chainLeft, 0) << c.what << ": the checked chain is replaced by an empty list";
  }
}

TEST_F(RevocationCheckTest, AListCountsOnlyWhenTheChainCertificateOfItsIssuerNameSignedIt) {
  // A second CA with the intermediate's very name but its own key, as after
  // a key change, and a CA of another name.
  Credential renewed = testpki::issue(testpki::intermediateSpec("Vantor Test Code Signing CA"), testpki::demoRoot());
  Credential otherCa = testpki::issue(testpki::intermediateSpec("Some Other CA"), testpki::demoRoot());
  ossl::X509StackRefPtr chain(sk_X509_new_null());
  ASSERT_TRUE(chain);
  // renewed comes before intermediate, so the intermediate's own list passes only if the search
  // continues past the first certificate bearing its issuer name.
  for (const Credential* c : std::initializer_list<const Credential*>{&testpki::demoRoot(), &renewed, &intermediate, &signer})
    ASSERT_GT(sk_X509_push(chain.get(), c->cert.get()), 0);

  struct Case {
    const char* what;
    ossl::X509CrlPtr crl;
    bool signedByChain;
  };
  // A list counts when a chain certificate with the list's issuer name holds the key that signed
  // it. The name alone, or a key from another certificate of the chain, is not enough.
  Case cases[] = {
      {"the intermediate's own list", testpki::makeCrl(intermediate, {}), true},
      {"the root's own list", testpki::makeCrl(testpki::demoRoot(), {}), true},
      {"the renewed CA's list: another certificate of the same name", testpki::makeCrl(renewed, {}), true},
      {"the intermediate's name, a stranger's key", testpki::makeCrl(intermediate, CrlSpec{{}, -60, 3600, testpki::newKey()}),
       false},
      {"the intermediate's name, the signer's key", testpki::makeCrl(intermediate, CrlSpec{{}, -60, 3600, signer.key}),
       false},
      {"a CA outside the chain", testpki::makeCrl(otherCa, {}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isCrlSignedByChainCertificate(c.crl.get(), chain.get()), c.signedByChain) << c.what;
  // A null list or a null chain gives false instead of a lookup.
  EXPECT_FALSE(isCrlSignedByChainCertificate(cases[0].crl.get(), nullptr));
  EXPECT_FALSE(isCrlSignedByChainCertificate(nullptr, chain.get()));
  // Failed signature checks push errors onto OpenSSL's queue. The queue must be empty afterwards,
  // so later calls do not read stale errors.
  EXPECT_EQ(ERR_peek_error(), 0u) << "a refused list leaves no error behind";
}

TEST_F(RevocationCheckTest, WithoutListFilesNothingIsCheckedAndTheChainStays) {
  SignatureVerification v;
  v.setSignaturePath(writeSignature(signer, {&intermediate}));
  v.setDataPath(dataPath);
  ossl::Pkcs7Ptr p7 = v.readPkcs7();
  ASSERT_TRUE(p7 && v.verifyDetachedSignature(p7.get()));
  // Records the chain size to show that neither check below removes anything.
  int chain = sk_X509_num(signatureCertChain());
  // With no paths set at all, the check passes and nothing is examined.
  EXPECT_TRUE(v.checkCertsAgainstCrls());
  v.setCrlPaths(std::make_shared<std::vector<std::string>>());
  // An empty path list behaves the same way.
  EXPECT_TRUE(v.checkCertsAgainstCrls());
  EXPECT_EQ(sk_X509_num(signatureCertChain()), chain);
}

TEST_F(RevocationCheckTest, RevokedCertificateIsFoundThroughItsOwnVerification) {
  // hasCertificateBeenRevoked on its own: the signer against a store with
  // the intermediate's list revoking it, the intermediate as untrusted.
  SignatureVerification v;
  ossl::X509StorePtr store = v.makeStoreForPkcs7();
  ASSERT_TRUE(store);
  // makeStoreForPkcs7 leaves CRL checking off, so the test turns it on for the store to consult
  // the added list.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_CRL_CHECK);
  ossl::X509CrlPtr crl = testpki::makeCrl(intermediate, CrlSpec{{&signer}});
  ASSERT_EQ(X509_STORE_add_crl(store.get(), crl.get()), 1);
  ossl::X509StackRefPtr untrusted(sk_X509_new_null());
  sk_X509_push(untrusted.get(), intermediate.cert.get());
  // True because verifying the signer reports a revocation; the callback keeps that error code for
  // the next check.
  EXPECT_TRUE(v.hasCertificateBeenRevoked(signer.cert.get(), store.get(), untrusted.get()));
  EXPECT_EQ(signatureCallbackErrorNumber(), X509_V_ERR_CERT_REVOKED);
  // Another signer of the same intermediate is not listed.
  Credential other = testpki::issue(testpki::signerSpec(), intermediate);
  // Same store, another certificate from the same issuer: not listed, so not revoked.
  EXPECT_FALSE(v.hasCertificateBeenRevoked(other.cert.get(), store.get(), untrusted.get()));
  // The intermediate itself has no list of the root here: error 3, ignored.
  ossl::X509StackRefPtr none(sk_X509_new_null());
  // With an empty untrusted stack and no list from the root, OpenSSL reports that no list could be
  // found. That error does not count as a revocation.
  EXPECT_FALSE(v.hasCertificateBeenRevoked(intermediate.cert.get(), store.get(), none.get()));
  EXPECT_EQ(signatureCallbackErrorNumber(), X509_V_ERR_UNABLE_TO_GET_CRL);
}

}  // namespace
