#!/usr/bin/env bash
# An ordinary PKCS#11 client against the module: OpenSC's pkcs11-tool lists slots,
# mechanisms and objects, logs in, reads a certificate, signs (PKCS#1 v1.5, RSA-PSS and
# ECDSA, each verified by openssl), deletes an object and changes the PIN on a key made with
# ukeysim, then unblocks the PIN as the security officer.
# Usage: pkcs11_tool_test.sh UKEYSIM MODULE PKCS11_TOOL
set -euo pipefail
ukeysim="$1"
module="$2"
tool="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export UKEYSIM_HOME="$work/store" UKEYSIM_PBKDF2_ITERATIONS=1000
p11() { "$tool" --module "$module" --slot 1 "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
    -subj "/CN=pkcs11-tool test" -days 30 2>/dev/null
"$ukeysim" create tool --pin 123456 --so-pin 12345678 --label "Tool key" --serial TOOL0001 --plug >/dev/null
"$ukeysim" import tool --container c1 --file "$work/cert.pem" --key-file "$work/key.pem" >/dev/null
id="$(printf c1 | od -An -tx1 | tr -d ' \n')"

"$tool" --module "$module" -L | grep -q "Tool key" || fail "slot list"
p11 -M | grep -q "SHA256-RSA-PKCS" || fail "mechanism list"
if p11 -O | grep -q "Private Key Object"; then fail "private key listed before login"; fi
p11 --login --pin 123456 -O | grep -q "Private Key Object; RSA" || fail "private key not listed after login"
p11 --login --pin 123456 -O >/dev/null || fail "login"
p11 --login --pin 123456 --test >/dev/null 2>&1 || fail "pkcs11-tool's own tests"

p11 --read-object --type cert --id "$id" -o "$work/read.der"
openssl x509 -in "$work/cert.pem" -outform DER -out "$work/orig.der"
cmp -s "$work/read.der" "$work/orig.der" || fail "certificate read back differs"

printf 'data to sign' >"$work/data"
p11 --login --pin 123456 --sign -m SHA256-RSA-PKCS --id "$id" -i "$work/data" -o "$work/sig" \
    >/dev/null 2>&1 || fail "sign"
openssl x509 -in "$work/cert.pem" -pubkey -noout >"$work/pub.pem"
openssl dgst -sha256 -verify "$work/pub.pem" -signature "$work/sig" "$work/data" >/dev/null \
    || fail "signature does not verify"

# TLS 1.3's signatures: RSA-PSS, raw over a digest and hashing itself, and ECDSA on P-256.
openssl dgst -sha256 -binary "$work/data" >"$work/data.sha256"
p11 --login --pin 123456 --sign -m RSA-PKCS-PSS --hash-algorithm SHA256 --mgf MGF1-SHA256 \
    --id "$id" -i "$work/data.sha256" -o "$work/sig.pss" >/dev/null 2>&1 || fail "sign RSA-PKCS-PSS"
openssl pkeyutl -verify -pubin -inkey "$work/pub.pem" -in "$work/data.sha256" \
    -sigfile "$work/sig.pss" -pkeyopt rsa_padding_mode:pss -pkeyopt digest:sha256 \
    -pkeyopt rsa_pss_saltlen:32 >/dev/null || fail "RSA-PKCS-PSS signature does not verify"
p11 --login --pin 123456 --sign -m SHA384-RSA-PKCS-PSS --mgf MGF1-SHA384 --id "$id" \
    -i "$work/data" -o "$work/sig.pss384" >/dev/null 2>&1 || fail "sign SHA384-RSA-PKCS-PSS"
openssl dgst -sha384 -verify "$work/pub.pem" -sigopt rsa_padding_mode:pss \
    -sigopt rsa_pss_saltlen:48 -signature "$work/sig.pss384" "$work/data" >/dev/null \
    || fail "SHA384-RSA-PKCS-PSS signature does not verify"
if p11 --login --pin 123456 --sign -m SHA256-RSA-PKCS-PSS --mgf MGF1-SHA384 --id "$id" \
    -i "$work/data" -o "$work/sig.bad" >/dev/null 2>&1; then
    fail "PSS signed with an MGF1 hash unlike its own"
fi
"$ukeysim" add-keypair tool --container e1 --generate ec-p256 >/dev/null
ec_id="$(printf e1 | od -An -tx1 | tr -d ' \n')"
p11 --read-object --type pubkey --id "$ec_id" -o "$work/ec-pub.der" >/dev/null 2>&1 \
    || fail "EC public key not readable"
p11 --login --pin 123456 --sign -m ECDSA-SHA256 --signature-format openssl --id "$ec_id" \
    -i "$work/data" -o "$work/sig.ec" >/dev/null 2>&1 || fail "sign ECDSA-SHA256"
openssl dgst -sha256 -verify "$work/ec-pub.der" -keyform DER -signature "$work/sig.ec" \
    "$work/data" >/dev/null || fail "ECDSA-SHA256 signature does not verify"
p11 --login --pin 123456 --sign -m ECDSA --signature-format openssl --id "$ec_id" \
    -i "$work/data.sha256" -o "$work/sig.ec-raw" >/dev/null 2>&1 || fail "sign ECDSA"
openssl pkeyutl -verify -pubin -keyform DER -inkey "$work/ec-pub.der" -in "$work/data.sha256" \
    -sigfile "$work/sig.ec-raw" >/dev/null || fail "ECDSA signature does not verify"
p11 --login --pin 123456 --test >/dev/null 2>&1 || fail "pkcs11-tool's own tests with an EC key"

p11 --login --pin 123456 --delete-object --type cert --id "$id" >/dev/null 2>&1 || fail "delete"
if p11 -O 2>/dev/null | grep -q "Certificate Object"; then fail "certificate still there"; fi

p11 --login --pin 123456 --change-pin --new-pin 654321 >/dev/null 2>&1 || fail "change PIN"
if p11 --login --pin 123456 -O >/dev/null 2>&1; then fail "old PIN still accepted"; fi
p11 --login --pin 654321 -O >/dev/null 2>&1 || fail "new PIN refused"
"$ukeysim" set tool --tries 0 >/dev/null
if p11 --login --pin 654321 -O >/dev/null 2>&1; then fail "blocked PIN accepted"; fi
p11 --login --login-type so --so-pin 12345678 --init-pin --new-pin 112233 >/dev/null 2>&1 \
    || fail "officer could not set a new PIN"
p11 --login --pin 112233 -O >/dev/null 2>&1 || fail "PIN set by the officer refused"
echo "pkcs11-tool: all steps passed"
