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
#                 slots, and pkcsslotd started (its pid in /run/pkcsslotd.pid);
#   tpm2          in the caller's own network namespace too: swtpm on 127.0.0.1:2321, a
#                 session bus (address in DIR/bus) and tpm2-abrmd on it, the tokens' store
#                 in DIR/store; their pids in DIR/*.pid. tpm2-pkcs11 imports no private key:
#                 the key pairs are made on the token, the certificates are others'.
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
tpm2)
    ip link set lo up
    mkdir -p "$dir/state" "$dir/store"
    swtpm socket --tpm2 --server type=tcp,port=2321 --ctrl type=tcp,port=2322 \
        --tpmstate dir="$dir/state" --flags not-need-init,startup-clear --daemon \
        --pid file="$dir/swtpm.pid" >/dev/null 2>&1
    dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$dir/bus" 4>"$dir/bus.pid" \
        </dev/null 2>/dev/null
    DBUS_SESSION_BUS_ADDRESS=$(cat "$dir/bus")
    TPM2_PKCS11_TCTI=tabrmd:bus_type=session
    TPM2TOOLS_TCTI=$TPM2_PKCS11_TCTI
    TPM2_PKCS11_STORE=$dir/store
    export DBUS_SESSION_BUS_ADDRESS TPM2_PKCS11_TCTI TPM2TOOLS_TCTI TPM2_PKCS11_STORE
    tpm2-abrmd --session --tcti=swtpm:host=127.0.0.1,port=2321 --allow-root >/dev/null 2>&1 &
    echo $! >"$dir/abrmd.pid"
    # The daemon takes its name on the bus a moment after it starts.
    tries=0
    until tpm2_ptool init >/dev/null 2>&1; do
        tries=$((tries + 1))
        [ $tries -lt 50 ] || exit 1
        sleep 0.1
    done
    for label in alpha beta; do
        tpm2_ptool addtoken --pid=1 --label=$label --userpin=123456 --sopin=$officer >/dev/null
    done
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
    case $kind in
    softhsm)
        softhsm2-util --import "$dir/$2.p8" --token "$1" --label "$2" --id "$3" --pin 123456 \
            >/dev/null
        ;;
    tpm2)
        if [ "$2" = ec ]; then
            on "$1" --keypairgen --key-type EC:prime256v1 --id "$3" --label "$2"
        else
            on "$1" --keypairgen --key-type rsa:2048 --id "$3" --label "$2"
        fi
        ;;
    *) on "$1" --write-object "$dir/$2.p8" --type privkey --id "$3" --label "$2" ;;
    esac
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
