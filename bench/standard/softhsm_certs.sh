#!/bin/sh
# A SoftHSM2 token "bench" holding COUNT certificates, each with its RSA key pair, in DIR
# (SOFTHSM2_CONF=DIR/softhsm2.conf). Usage: softhsm_certs.sh DIR MODULE COUNT
set -eu
dir=$1 module=$2 count=$3
mkdir -p "$dir/tokens"
printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' \
    "$dir" >"$dir/softhsm2.conf"
SOFTHSM2_CONF=$dir/softhsm2.conf
export SOFTHSM2_CONF
softhsm2-util --init-token --free --label bench --pin 123456 --so-pin 12345678 >/dev/null
i=1
while [ "$i" -le "$count" ]; do
    id=$(printf '%02x' "$i")
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/$id.p8" -outform DER \
        -out "$dir/$id.der" -subj "/CN=Bench $i" -days 365 2>/dev/null
    softhsm2-util --import "$dir/$id.p8" --token bench --label "k$id" --id "$id" \
        --pin 123456 >/dev/null
    pkcs11-tool --module "$module" --token-label bench --login --pin 123456 \
        --write-object "$dir/$id.der" --type cert --id "$id" >/dev/null 2>&1
    i=$((i + 1))
done
