#!/bin/sh
# Puts two RSA keys, each with its certificate, on the virtual card with OpenSC's pkcs11-tool,
# as the card's issuer would, logged in as the officer (the card's admin PIN): the
# authentication key (ID 03) and the decryption key (ID 02), both shown by the card's user PIN
# token. The keys are made by openssl.
# Usage: personalise.sh FOLDER MODULE ADMIN_PIN
set -eu
folder="$1" module="$2" pin="$3"
for key in 03:Holder 02:Decryption; do
    id="${key%:*}" name="$folder/${key#*:}"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$name.pem" -out "$name.crt" \
        -days 3650 -subj "/CN=Card ${key#*:}/O=Virtual Card" 2>/dev/null
    openssl pkey -in "$name.pem" -outform der -out "$name.key.der"
    openssl x509 -in "$name.crt" -outform der -out "$name.crt.der"
    for object in privkey:key cert:crt; do
        pkcs11-tool --module "$module" --login --login-type so --so-pin "$pin" \
            --write-object "$name.${object#*:}.der" --type "${object%:*}" --id "$id" >/dev/null
    done
done
