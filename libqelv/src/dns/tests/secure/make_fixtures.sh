#!/usr/bin/env bash
# Makes, in FOLDER, what the secure-transport and DNSSEC tests serve, all fresh at test
# time and nothing committed: a test certificate authority and certificates for the
# servers (one that names 127.0.0.1 and ::1, one that names another address, one from an
# authority nobody trusts), the signed zones under a signed fake root, and the files to
# bind-mount over the system's trust store and root key (ca-bundle.pem, root.key).
# Usage: make_fixtures.sh FIXTURES FOLDER   (FIXTURES: the folder of this script)
set -euo pipefail
here=$1
out=$2
cd "$out"

make_ca() {  # name
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=$1" -keyout "$1.key" -out "$1.pem" \
    -addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign 2>/dev/null
}
make_cert() {  # name ca subject-alt-names
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$1" \
    -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$3" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 2 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
make_ca test-ca
make_ca stranger-ca
make_cert good test-ca "IP:127.0.0.1,IP:::1"
make_cert wrong-name test-ca "IP:127.0.0.9,DNS:other.test"
make_cert unknown-ca stranger-ca "IP:127.0.0.5"
cp test-ca.pem ca-bundle.pem

# Zones: each signed with one ECDSA key that signs everything; the root delegates the
# signed zones directly and holds their DS records. signed.test denies with NSEC, the
# cache-miss zone with NSEC3, nsec3.test with NSEC3 and opt-out.
sign() {  # zone file [dnssec-signzone options]
  local key
  key=$(dnssec-keygen -q -a ECDSAP256SHA256 -f KSK -n ZONE "$1")
  dnssec-signzone -q -S -z -K . -O full "${@:3}" -o "$1" -f "$2.signed" "$2" >/dev/null
  dnssec-dsfromkey -2 "$key.key" >>root.ds.part
  [[ "$1" == . ]] && grep -v '^;' "$key.key" >root.key
  return 0
}
cp "$here"/signed.test.zone "$here"/cache-miss.zone "$here"/nsec3.test.zone "$here"/optout.nsec3.test.zone .
: >root.ds.part
sign signed.test signed.test.zone
sign cache-miss.velmora.net cache-miss.zone -3 - -H 0  # its denials are NSEC3
sign nsec3.test nsec3.test.zone -3 - -H 0 -A
# One answer whose signature no longer fits: a character of its RRSIG changed.
perl -i -pe 'if (/^tampered\.signed\.test\.\s.*RRSIG\s+A /) {
  s/(.)(.{4})$/($1 eq "A" ? "B" : "A") . $2/e }' signed.test.zone.signed
cat "$here"/root.zone root.ds.part >root.unsigned
sign . root.unsigned
mv root.unsigned.signed root.zone.signed
awk '{ for (i = 1; i < NF; i++) if ($i == "DNSKEY") break
  key = ""; for (k = i + 4; k <= NF; k++) key = key $k
  printf "trust-anchors { . static-key %s %s %s \"%s\"; };\n", $(i + 1), $(i + 2), $(i + 3), key
}' root.key >trust-anchors.conf
