#!/usr/bin/env bash
# Makes, with the openssl command line as a publisher would, the certificates,
# signatures and revocation lists of the revocation end-to-end tests
# (revocation_test.cpp). Everything hangs under the committed demo root, so
# the bootstrapper built with the demo root accepts the chains.
#
#   make-revocation-pki.sh DEMO_PKI_DIR INSTALLER OUT_DIR
#
# OUT_DIR receives (lists in DER):
#   <case>.p7        detached signatures over INSTALLER by one signer each:
#     reasons        its point names a list and reasons
#     crl-issuer     its point names a list and the intermediate as CRL issuer
#     two-points     two points, the first on a port where nothing listens
#     mirror         two points: e2e/inter.crl and e2e/mirror.crl
#     revoked-ca     a plain signer under an intermediate whose point names
#                    the root's list, reasons and the root as CRL issuer
#   inter.crl        the intermediate's list revoking every signer above
#   root.crl         the demo root's list revoking the "revoked-ca" intermediate
#   forged-newer.crl the intermediate's name, another key, a later date, no
#                    entries
#   forged-revoking.crl  the same forger, revoking every signer
# The lists are served under /vantor/crl/e2e/ of the download server at
# https://download.vantor.test:8443.
set -euo pipefail

pki=$1 installer=$2 out=$3
base="https://download.vantor.test:8443/vantor/crl/e2e"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

root="$pki/DEMO-KEYS-root-ca.cert.pem"
root_key="$pki/DEMO-KEYS-root-ca.key.pem"
root_subject="/C=US/O=Brenmoor Systems Incorporated/OU=DEMO Brenmoor Trust Services/CN=DEMO Brenmoor Vantor Root CA"
inter_subject="/C=US/O=Brenmoor Systems Incorporated/OU=Brenmoor Trust Services/CN=Vantor E2E Code Signing CA"
revoked_subject="/C=US/O=Brenmoor Systems Incorporated/OU=Brenmoor Trust Services/CN=Vantor E2E Revoked CA"
signer_subject="/C=US/O=Brenmoor Systems Incorporated/OU=Brenmoor Trust Services/CN=Brenmoor Vantor"

# The root's subject as it is in the certificate, for the CRL issuer names.
actual_root_subject=$(openssl x509 -in "$root" -noout -subject -nameopt compat | sed 's/^subject=//')
[ "$actual_root_subject" = "$root_subject" ] || {
  echo "unexpected demo root subject: $actual_root_subject" >&2
  exit 1
}

dn_section() {  # section-name slash-subject
  echo "[$1]"
  echo "$2" | tr '/' '\n' | sed '/^$/d'
}

cat >"$work/ext.cnf" <<CNF
$(dn_section inter_dn "$inter_subject")
$(dn_section root_dn "$root_subject")

[ca_ext]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always

[revoked_ca_ext]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
crlDistributionPoints = revoked_ca_dp
[revoked_ca_dp]
fullname = URI:$base/root.crl
reasons = keyCompromise, CACompromise
CRLissuer = dirName:root_dn

[signer_plain]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning, 1.2.840.987654.1.1.12
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always

[signer_reasons]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning, 1.2.840.987654.1.1.12
crlDistributionPoints = dp_reasons
[dp_reasons]
fullname = URI:$base/inter.crl
reasons = keyCompromise, superseded, cessationOfOperation

[signer_crl_issuer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning, 1.2.840.987654.1.1.12
crlDistributionPoints = dp_crl_issuer
[dp_crl_issuer]
fullname = URI:$base/inter.crl
CRLissuer = dirName:inter_dn

[signer_two_points]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning, 1.2.840.987654.1.1.12
crlDistributionPoints = URI:https://download.vantor.test:1/vantor/crl/e2e/inter.crl, URI:$base/inter.crl

[signer_mirror]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning, 1.2.840.987654.1.1.12
crlDistributionPoints = URI:$base/inter.crl, URI:$base/mirror.crl
CNF

serial() { echo "0x$(openssl rand -hex 12)"; }

# cert NAME SUBJECT EXTENSIONS ISSUER_CERT ISSUER_KEY
cert() {
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/$1.key" 2>/dev/null
  openssl req -new -key "$work/$1.key" -subj "$2" -out "$work/$1.csr"
  openssl x509 -req -in "$work/$1.csr" -CA "$4" -CAkey "$5" -sha256 -days 30 -set_serial "$(serial)" \
    -extfile "$work/ext.cnf" -extensions "$3" -out "$work/$1.pem" 2>/dev/null
}

# ca_conf NAME CERT KEY: a minimal "openssl ca" setup that issues lists.
ca_conf() {
  mkdir -p "$work/ca-$1"
  : >"$work/ca-$1/index.txt"
  echo "unique_subject = no" >"$work/ca-$1/index.txt.attr"
  echo 1000 >"$work/ca-$1/crlnumber"
  cat >"$work/ca-$1/ca.cnf" <<CNF
[ca]
default_ca = this_ca
[this_ca]
database = $work/ca-$1/index.txt
crlnumber = $work/ca-$1/crlnumber
certificate = $2
private_key = $3
default_md = sha256
unique_subject = no
CNF
}
revoke() {  # CA CERT
  openssl ca -config "$work/ca-$1/ca.cnf" -revoke "$2" -crl_reason keyCompromise 2>/dev/null
}
# gencrl CA OUT HOURS_AGO: lastUpdate that many hours ago, valid 30 days.
gencrl() {
  openssl ca -config "$work/ca-$1/ca.cnf" -gencrl -crl_lastupdate "$(date -u -d "-$3 hours" +%Y%m%d%H%M%SZ)" \
    -crl_nextupdate "$(date -u -d '+30 days' +%Y%m%d%H%M%SZ)" -out "$work/$2.pem" 2>/dev/null
  openssl crl -in "$work/$2.pem" -outform DER -out "$out/$2"
}

cert inter "$inter_subject" ca_ext "$root" "$root_key"
cert revoked-ca "$revoked_subject" revoked_ca_ext "$root" "$root_key"
for s in reasons crl-issuer two-points mirror; do
  cert "$s" "$signer_subject" "signer_${s//-/_}" "$work/inter.pem" "$work/inter.key"
done
cert under-revoked-ca "$signer_subject" signer_plain "$work/revoked-ca.pem" "$work/revoked-ca.key"

sign() {  # OUT SIGNER CHAIN
  openssl smime -sign -binary -md sha256 -outform DER -in "$installer" -signer "$work/$2.pem" \
    -inkey "$work/$2.key" -certfile "$work/$3.pem" -out "$out/$1.p7"
}
for s in reasons crl-issuer two-points mirror; do sign "$s" "$s" inter; done
sign revoked-ca under-revoked-ca revoked-ca

# The genuine lists.
ca_conf inter "$work/inter.pem" "$work/inter.key"
for s in reasons crl-issuer two-points mirror; do revoke inter "$work/$s.pem"; done
gencrl inter inter.crl 2
ca_conf root "$root" "$root_key"
revoke root "$work/revoked-ca.pem"
gencrl root root.crl 2

# The forger: a self-made certificate with the intermediate's name.
openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/forger.key" \
  -subj "$inter_subject" -days 30 -out "$work/forger.pem" 2>/dev/null
ca_conf forger "$work/forger.pem" "$work/forger.key"
gencrl forger forged-newer.crl 1
for s in reasons crl-issuer two-points mirror; do revoke forger "$work/$s.pem"; done
gencrl forger forged-revoking.crl 1
