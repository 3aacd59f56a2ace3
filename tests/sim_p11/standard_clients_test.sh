#!/usr/bin/env bash
# Standard PKCS#11 clients on the demo keys: OpenSSL's PKCS#11 engine signs a certificate
# request with a key of demo1, given the PIN and without forcing a login (it logs in only
# when it finds no private key before); NSS lists the private keys after its login; GnuTLS
# signs a request with the key, and lists private keys with the PIN and none without; and
# OpenSSL's s_client logs in through the engine to an s_server that asks for a client
# certificate, over TLS 1.2 and 1.3 (RSA-PSS and ECDSA signatures), on 127.0.0.1 only.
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
# Each certificate has a nickname of its own, so a browser offers both.
certutil -L -d "sql:$work/nss" -h "$token" -f "$work/pin.txt" >"$work/nss-certs.txt" 2>&1 \
    || { cat "$work/nss-certs.txt" >&2; fail "certutil -L failed"; }
for label in rsa-cert sm2-cert; do
    grep -q "^$token:$label " "$work/nss-certs.txt" \
        || { cat "$work/nss-certs.txt" >&2; fail "NSS lists no certificate $token:$label"; }
done

printf 'cn = "gnutls request"\n' >"$work/template.txt"
GNUTLS_PIN="$pin" certtool --provider "$module" --generate-request \
    --load-privkey "pkcs11:serial=$serial;id=$id;type=private" --template "$work/template.txt" \
    --outfile "$work/gnutls-request.pem" >"$work/gnutls.log" 2>&1 \
    || { cat "$work/gnutls.log" >&2; fail "certtool could not sign a request"; }
openssl req -in "$work/gnutls-request.pem" -verify -noout 2>/dev/null \
    || fail "certtool's request does not verify"
token_url="pkcs11:serial=$serial"
p11tool --provider "$module" --export "$token_url;id=$id;type=cert" >"$work/demo-rsa.pem" \
    2>/dev/null || fail "p11tool cannot read demo1's RSA certificate"
GNUTLS_PIN="$pin" p11tool --provider "$module" --login --list-privkeys "$token_url" \
    2>/dev/null | grep -q "type=private" || fail "p11tool lists no private key after login"
if p11tool --provider "$module" --list-privkeys "$token_url" 2>/dev/null | grep -q "type=private"
then
    fail "p11tool lists private keys without a login"
fi
# A key of its own for the logins: an RSA and a P-256 certificate, each its own CA.
for kind in rsa ec; do
    newkey=(-newkey rsa:2048)
    [[ $kind == ec ]] && newkey=(-newkey ec -pkeyopt ec_paramgen_curve:P-256)
    openssl req -x509 "${newkey[@]}" -nodes -keyout "$work/$kind-key.pem" \
        -out "$work/$kind-cert.pem" -subj "/CN=$kind client" -days 2 2>/dev/null
done
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/server.key" \
    -out "$work/server.pem" -subj /CN=localhost -days 2 2>/dev/null
"$ukeysim" create tls --pin "$pin" --serial TLS00001 --plug >/dev/null
for kind in rsa ec; do
    "$ukeysim" import tls --container "$kind" --file "$work/$kind-cert.pem" \
        --key-file "$work/$kind-key.pem" >/dev/null
done
# fetch CLIENT PORT PROTOCOL KEY CERT: the server's page through OpenSSL's s_client or curl,
# each signing with the engine and otherwise on its own default settings.
fetch() {
    local client=$1 port=$2 protocol=$3 key=$4 cert=$5
    if [[ $client == curl ]]; then
        local version=(--tlsv1.2 --tls-max 1.2)
        [[ $protocol == tls1_3 ]] && version=(--tlsv1.3)
        OPENSSL_CONF="$work/openssl.cnf" timeout 20 curl -sS -k "${version[@]}" \
            --engine pkcs11 --key-type ENG --key "$key" --cert "$cert" \
            "https://127.0.0.1:$port/"
    else
        printf 'GET / HTTP/1.0\r\n\r\n' | OPENSSL_CONF="$work/openssl.cnf" timeout 20 \
            openssl s_client -quiet -connect "127.0.0.1:$port" "-$protocol" -engine pkcs11 \
            -keyform engine -key "$key" -cert "$cert"
    fi
}
# login CLIENT SERIAL CONTAINER CERT CA PROTOCOL: the server's page says whether it received
# a client certificate that chains to CA.
login() {
    local client=$1 serial=$2 container=$3 cert=$4 ca=$5 protocol=$6 id
    id="$(printf %s "$container" | od -An -tx1 | tr -d ' \n' | sed 's/../%&/g')"
    # A log of its own: the background shell makes it, and an earlier server's port must
    # not be read from it meanwhile.
    local log="$work/server-$client-$serial-$container-$protocol.log"
    openssl s_server -accept 127.0.0.1:0 -naccept 1 -www -cert "$work/server.pem" \
        -key "$work/server.key" -Verify 1 -verify_return_error -CAfile "$ca" \
        "-$protocol" </dev/null >"$log" 2>&1 &
    local server=$! port=""
    # A loaded machine may take a while to start it; a server that died says so at once.
    for _ in $(seq 300); do
        port="$(sed -n 's/^ACCEPT .*:\([0-9]*\)$/\1/p' "$log" 2>/dev/null || true)"
        if [[ -n "$port" ]] || ! kill -0 "$server" 2>/dev/null; then break; fi
        sleep 0.1
    done
    [[ -n "$port" ]] || { cat "$log" >&2; fail "s_server did not start"; }
    fetch "$client" "$port" "$protocol" "pkcs11:serial=$serial;id=$id;type=private;pin-value=$pin" \
        "$cert" >"$work/page.txt" 2>&1 || true
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    grep -q "^Client certificate" "$work/page.txt" \
        || { cat "$work/page.txt" "$log" >&2; fail "$client: $container login over $protocol"; }
}
for client in s_client curl; do
    for kind in rsa ec; do
        for protocol in tls1_2 tls1_3; do
            login "$client" TLS00001 "$kind" "$work/$kind-cert.pem" "$work/$kind-cert.pem" \
                "$protocol"
        done
    done
done
# The demo key's certificate chains to the CA file the demo keeps beside the store.
login s_client "$serial" rsa-cert "$work/demo-rsa.pem" "$UKEYSIM_HOME/demo-ca.pem" tls1_3
echo "standard clients: all steps passed"
