#!/bin/sh
# Two tokens as other software leaves them, for the standard token service:
#   alpha: RSA pair with certificate (id 01), EC pair with certificate (id 02), a certificate
#          without key (id 03), a key pair without certificate (id 04, pkcs11-tool's keypairgen)
#   beta:  RSA pair with certificate (id 01)
# and a free slot. User PIN 123456, officer PIN 12345678.
# Usage: standard_tokens.sh KIND DIR MODULE, KIND one of
#   softhsm       writes DIR/softhsm2.conf (SOFTHSM2_CONF) and the tokens under DIR/tokens;
#   opencryptoki  in the caller's own mount and IPC namespaces: private /run, /dev/shm,
#                 /var/lib/opencryptoki and /etc/opencryptoki with three software token
#                 slots, and pkcsslotd started (its pid in /run/pkcsslotd.pid).
set -eu
kind=$1
dir=$2
module=$3
officer=12345678

case $kind in
softhsm)
    mkdir -p "$dir/tokens"
    printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' \
        "$dir" >"$dir/softhsm2.conf"
    SOFTHSM2_CONF=$dir/softhsm2.conf
    export SOFTHSM2_CONF
    for label in alpha beta; do
        softhsm2-util --init-token --free --label "$label" --pin 123456 --so-pin $officer >/dev/null
    done
    ;;
opencryptoki)
    for folder in /run /dev/shm /var/lib/opencryptoki /etc/opencryptoki; do
        mount -t tmpfs none $folder
    done
    conf=/etc/opencryptoki/opencryptoki.conf
    printf 'version opencryptoki-3.1\n' >$conf
    for slot in 0 1 2; do
        mkdir -p /run/lock/opencryptoki/swtok$slot /var/lib/opencryptoki/swtok$slot/TOK_OBJ
        printf '\nslot %s\n{\nstdll = libpkcs11_sw.so\ntokname = swtok%s\n}\n' $slot $slot >>$conf
    done
    chgrp -R pkcs11 /run/lock/opencryptoki /var/lib/opencryptoki
    chmod -R 770 /run/lock/opencryptoki /var/lib/opencryptoki
    /usr/sbin/pkcsslotd
    # A new token's officer PIN is 87654321 until changed.
    for token in "0 alpha" "1 beta"; do
        set -- $token
        pkcs11-tool --module "$module" --slot "$1" --init-token --label "$2" --so-pin 87654321
        pkcs11-tool --module "$module" --slot "$1" --login --login-type so --so-pin 87654321 \
            --change-pin --new-pin $officer
        pkcs11-tool --module "$module" --slot "$1" --login --login-type so --so-pin $officer \
            --init-pin --pin 123456
    done >/dev/null
    ;;
*)
    echo "unknown kind $kind" >&2
    exit 64
    ;;
esac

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

# on TOKEN pkcs11-tool arguments...: logged in as the user
on() {
    token=$1
    shift
    pkcs11-tool --module "$module" --token-label "$token" --login --pin 123456 "$@" >/dev/null 2>&1
}
# key TOKEN NAME ID / cert TOKEN NAME ID
key() {
    if [ "$kind" = softhsm ]; then
        softhsm2-util --import "$dir/$2.p8" --token "$1" --label "$2" --id "$3" --pin 123456 >/dev/null
    else
        on "$1" --write-object "$dir/$2.p8" --type privkey --id "$3" --label "$2"
    fi
}
cert() {
    on "$1" --write-object "$dir/$2.der" --type cert --id "$3" --label "$2"
}
key alpha rsa 01
cert alpha rsa 01
key alpha ec 02
cert alpha ec 02
cert alpha lone 03
on alpha --keypairgen --key-type rsa:2048 --id 04 --label stray
key beta beta 01
cert beta beta 01
