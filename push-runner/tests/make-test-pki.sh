#!/usr/bin/env bash
# Makes throwaway signing certificates for the launcher's tests and demo:
#   make-test-pki.sh DIR TEAM
# DIR/anchor.pem          the trust anchor the test build of the launcher pins
# DIR/team.{pem,key}      a code-signing leaf under the anchor with OU=TEAM
# DIR/email-team.*        an e-mail leaf (no code signing) under the anchor with OU=TEAM
# DIR/no-usage-team.*     a leaf with no extended key usage under the anchor with OU=TEAM
# DIR/other-team.*        a leaf under the anchor for another team
# DIR/stranger-team.*     a leaf with OU=TEAM under an anchor nobody trusts
# DIR/intermediate.*, DIR/chained-team.*  a leaf with OU=TEAM under an intermediate
# The keys live only as long as DIR; they are made fresh on each run.
set -euo pipefail
dir=$1 team=$2
mkdir -p "$(dirname "$dir")"
tmp=$(mktemp -d "$dir.new.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

new_key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }

authority() {  # authority NAME SUBJECT [ISSUER]
  new_key "$1"
  if (($# == 2)); then
    openssl req -x509 -new -key "$1.key" -out "$1.pem" -days 3 -subj "$2" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
  else
    openssl req -new -key "$1.key" -subj "$2" -out "$1.csr"
    openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -days 3 -out "$1.pem" \
      -extfile <(printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n') \
      2>/dev/null
  fi
}

leaf() {  # leaf NAME ISSUER SUBJECT [EXTENDED_KEY_USAGE, "" for none]
  local usage=${4-codeSigning}
  new_key "$1"
  openssl req -new -key "$1.key" -subj "$3" -out "$1.csr"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -days 3 -out "$1.pem" \
    -extfile <(printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n'
      [[ -z $usage ]] || printf 'extendedKeyUsage=%s\n' "$usage") \
    2>/dev/null
}

authority anchor "/O=Velmora Test/CN=Velmora Test Anchor"
authority stranger "/O=Stranger/CN=Stranger Anchor"
authority intermediate "/O=Velmora Test/CN=Velmora Test Intermediate" anchor
leaf team anchor "/O=Velmora Test/OU=$team/CN=Velmora Test Signing"
leaf email-team anchor "/O=Velmora Test/OU=$team/CN=Velmora Test Mail" emailProtection
leaf no-usage-team anchor "/O=Velmora Test/OU=$team/CN=Velmora Test Any Use" ""
leaf other-team anchor "/O=Other Maker/OU=OTHERTEAM1/CN=Other Maker Signing"
leaf stranger-team stranger "/O=Velmora Test/OU=$team/CN=Stranger Signing"
leaf chained-team intermediate "/O=Velmora Test/OU=$team/CN=Velmora Chained Signing"
rm -f ./*.csr ./*.srl

rm -rf "$dir"
mv "$tmp" "$dir"
trap - EXIT
