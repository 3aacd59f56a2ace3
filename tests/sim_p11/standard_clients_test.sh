#!/usr/bin/env bash
# Standard PKCS#11 clients on the demo keys: OpenSSL's PKCS#11 engine signs a certificate
# request with a key of demo1, given the PIN and without forcing a login (it logs in only
# when it finds no private key before); NSS lists the private keys after its login; GnuTLS
# signs a request with the key, and lists private keys with the PIN and none without.
# Usage: standard_clients_test.sh UKEYSIM MODULE
set -euo pipefail
ukeysim="$1"
module="$2"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export UKEYSIM_HOME="$work/store" UKEYSIM_PBKDF2_ITERATIONS=1000
fail() { echo "FAIL: $*" >&2; exit 1; }

"$ukeysim" demo >/dev/null
pin=123456
serial=ZD20260000000001
# CKA_ID of demo1's RSA key pair: the container name "rsa-cert".
id="%72%73%61%2d%63%65%72%74"

engine="$(find /usr/lib -path '*/engines-3/pkcs11.so' -print -quit)"
[[ -n "$engine" ]] || fail "OpenSSL's PKCS#11 engine is not installed"
cat >"$work/openssl.cnf" <<EOF
openssl_conf = openssl_init
[openssl_init]
engines = engine_section
[engine_section]
pkcs11 = pkcs11_section
[pkcs11_section]
engine_id = pkcs11
dynamic_path = $engine
MODULE_PATH = $module
init = 0
EOF
OPENSSL_CONF="$work/openssl.cnf" openssl req -new -engine pkcs11 -keyform engine \
    -key "pkcs11:serial=$serial;id=$id;type=private;pin-value=$pin" \
    -subj "/CN=engine request" -out "$work/request.pem" >"$work/engine.log" 2>&1 \
    || { cat "$work/engine.log" >&2; fail "the engine could not sign a request"; }
openssl req -in "$work/request.pem" -verify -noout 2>/dev/null \
    || fail "the request's signature does not verify"

mkdir "$work/nss"
certutil -N -d "sql:$work/nss" --empty-password
modutil -dbdir "sql:$work/nss" -add ukey -libfile "$module" -force >/dev/null 2>&1 \
    || fail "NSS could not load the module"
printf '%s\n' "$pin" >"$work/pin.txt"
token="测试UKey"  # demo1's label
certutil -U -d "sql:$work/nss" | grep -q "token: $token" || fail "NSS does not list demo1"
certutil -K -d "sql:$work/nss" -h "$token" -f "$work/pin.txt" >"$work/nss-keys.txt" 2>&1 \
    || { cat "$work/nss-keys.txt" >&2; fail "certutil -K failed"; }
grep -q "rsa" "$work/nss-keys.txt" || fail "certutil -K lists no RSA key"

printf 'cn = "gnutls request"\n' >"$work/template.txt"
GNUTLS_PIN="$pin" certtool --provider "$module" --generate-request \
    --load-privkey "pkcs11:serial=$serial;id=$id;type=private" --template "$work/template.txt" \
    --outfile "$work/gnutls-request.pem" >"$work/gnutls.log" 2>&1 \
    || { cat "$work/gnutls.log" >&2; fail "certtool could not sign a request"; }
openssl req -in "$work/gnutls-request.pem" -verify -noout 2>/dev/null \
    || fail "certtool's request does not verify"
token_url="pkcs11:serial=$serial"
GNUTLS_PIN="$pin" p11tool --provider "$module" --login --list-privkeys "$token_url" \
    2>/dev/null | grep -q "type=private" || fail "p11tool lists no private key after login"
if p11tool --provider "$module" --list-privkeys "$token_url" 2>/dev/null | grep -q "type=private"
then
    fail "p11tool lists private keys without a login"
fi
echo "standard clients: all steps passed"
