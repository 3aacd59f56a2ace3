#!/bin/sh
# Two SoftHSM2 tokens as other software leaves them, for the standard token service:
#   alpha: RSA pair with certificate (id 01), EC pair with certificate (id 02), a certificate
#          without key (id 03), a key pair without certificate (id 04, pkcs11-tool's keypairgen)
#   beta:  RSA pair with certificate (id 01)
# Usage: softhsm_tokens.sh DIR MODULE. Writes DIR/softhsm2.conf (SOFTHSM2_CONF) and the tokens
# under DIR/tokens. User PIN 123456, officer PIN 12345678.
set -eu
dir=$1
module=$2
mkdir -p "$dir/tokens"
printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' \
    "$dir" >"$dir/softhsm2.conf"
SOFTHSM2_CONF=$dir/softhsm2.conf
export SOFTHSM2_CONF

for label in alpha beta; do
    softhsm2-util --init-token --free --label "$label" --pin 123456 --so-pin 12345678 >/dev/null
done

# pair NAME KEYALG CN DAYS: NAME.p8 (PKCS#8 key) and NAME.der (self-signed certificate)
pair() {
    openssl req -x509 -newkey "$2" -nodes -keyout "$dir/$1.p8" -outform DER -out "$dir/$1.der" \
        -subj "/CN=$3" -days "$4" 2>/dev/null
}
pair rsa rsa:2048 "Alpha RSA" 365
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$dir/ec.p8" \
    -outform DER -out "$dir/ec.der" -subj "/CN=Alpha EC" -days 365 2>/dev/null
pair lone rsa:2048 "Alpha Lone" 20
pair beta rsa:2048 "Beta RSA" 365

# key TOKEN NAME ID / cert TOKEN NAME ID
key() {
    softhsm2-util --import "$dir/$2.p8" --token "$1" --label "$2" --id "$3" --pin 123456 >/dev/null
}
cert() {
    pkcs11-tool --module "$module" --token-label "$1" --login --pin 123456 \
        --write-object "$dir/$2.der" --type cert --id "$3" --label "$2" >/dev/null 2>&1
}
key alpha rsa 01
cert alpha rsa 01
key alpha ec 02
cert alpha ec 02
cert alpha lone 03
pkcs11-tool --module "$module" --token-label alpha --login --pin 123456 --keypairgen \
    --key-type rsa:2048 --id 04 --label stray >/dev/null 2>&1
key beta beta 01
cert beta beta 01
