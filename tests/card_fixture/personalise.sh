#!/bin/sh
# Puts an RSA key and its certificate on the virtual card with OpenSC's pkcs11-tool, as the
# card's issuer would: as the officer (the card's admin PIN), to the authentication key (ID
# 03), the key made by openssl.
# Usage: personalise.sh FOLDER MODULE ADMIN_PIN
set -eu
folder="$1" module="$2" pin="$3"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$folder/key.pem" -out "$folder/cert.pem" \
    -days 3650 -subj "/CN=Card Holder/O=Virtual Card" 2>/dev/null
openssl pkey -in "$folder/key.pem" -outform der -out "$folder/key.der"
openssl x509 -in "$folder/cert.pem" -outform der -out "$folder/cert.der"
for object in privkey:key cert:cert; do
    pkcs11-tool --module "$module" --login --login-type so --so-pin "$pin" \
        --write-object "$folder/${object#*:}.der" --type "${object%:*}" --id 03 >/dev/null
done
