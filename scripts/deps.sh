#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when missing.
# Usage: scripts/deps.sh build|run|test|fuzz
set -euo pipefail

build_pkgs=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
            libssl-dev libp11-kit-dev libfontconfig-dev nlohmann-json3-dev openssl dpkg-dev file)
# pkexec runs the repair with administrator rights (it brings polkitd); the SVG plugins draw
# the icon; Qt's own texts (standard buttons, file dialog) come in Chinese from the
# translations.
run_pkgs=(fonts-wqy-microhei pkexec libqt6svg6 qt6-translations-l10n)
# clang with libFuzzer and the sanitizer runtimes
fuzz_pkgs=(clang libclang-rt-14-dev)
# OpenSSL's PKCS#11 engine, NSS's and GnuTLS's tools are standard clients of the module; lld
# links the sanitizer and fuzz trees.
test_pkgs=(libgtest-dev libgmock-dev libbenchmark-dev lld opensc softhsm2 ca-certificates
           libengine-pkcs11-openssl libnss3-tools gnutls-bin
           fonts-wqy-microhei xauth xvfb x11-utils libqt6svg6 qt6-translations-l10n
           desktop-file-utils appstream lintian
           "${fuzz_pkgs[@]}")
# A smart card for OpenSC's tests: pcscd with vsmartcard's virtual reader driver, and python3
# for the virtual card in that reader (tests/card_fixture).
test_pkgs+=(pcscd vsmartcard-vpcd python3)
# "No token found" asks the PC/SC service through the client library a module loaded.
build_pkgs+=(libpcsclite-dev)
# The browser set-up writes NSS databases through NSS's own library.
build_pkgs+=(libnss3-dev)
# Real browsers log in with the key under Xvfb; xdotool types the PIN into their prompt,
# curl (with OpenSSL's PKCS#11 engine) and NSS's tstclnt are the other clients.
test_pkgs+=(chromium firefox-esr xdotool curl libnss3-tools python3)
# p11-kit lists the key's token from the installed module file.
test_pkgs+=(p11-kit)
# Qt's Wayland platform runs the tool natively on a Wayland desktop; the tests start it under
# a headless weston.
run_pkgs+=(qt6-wayland)
# rsvg-convert renders the icon's fixed sizes from its SVG.
build_pkgs+=(librsvg2-bin)
test_pkgs+=(qt6-wayland weston)
# opencryptoki's software token behind pkcsslotd: the standard-token window tests run on it.
test_pkgs+=(opencryptoki)
# tpm2-pkcs11 over a software TPM through tpm2-abrmd on a private session bus (and a private
# network, whose loopback ip brings up): the standard-token window tests run on it too.
test_pkgs+=(swtpm tpm2-abrmd libtss2-tcti-tabrmd0 libtpm2-pkcs11-1 libtpm2-pkcs11-tools dbus-daemon
           iproute2)

wanted=("${build_pkgs[@]}")
case "${1:-build}" in
    run) wanted+=("${run_pkgs[@]}") ;;
    test) wanted+=("${test_pkgs[@]}") ;;
    fuzz) wanted+=("${fuzz_pkgs[@]}") ;;
    build) ;;
    *) echo "usage: $0 build|run|test|fuzz" >&2; exit 64 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi
