#!/usr/bin/env bash
# An ordinary PKCS#11 client against the module: OpenSC's pkcs11-tool lists slots,
# mechanisms and objects, logs in, reads a certificate, signs, deletes an object and changes
# the PIN on a key made with ukeysim, then unblocks the PIN as the security officer.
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
