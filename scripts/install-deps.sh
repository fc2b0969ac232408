#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need.
# Does nothing when every package is already installed.
# Usage: scripts/install-deps.sh [group-or-package ...]
#   fuzz     clang and its run-times, for the fuzz targets (scripts/fuzz.sh)
#   usb-vm   QEMU and the initramfs tools of the USB stage (scripts/usb-vm-test.sh)
# Anything else is taken as a package name.
set -euo pipefail

# libasan8 and libubsan1 are the sanitizer run-times of the second test build;
# groff-base checks that the manual pages render without warnings.
packages=(g++ libasan8 libubsan1 ccache make cmake pkg-config qtbase5-dev qtbase5-dev-tools libqcustomplot-dev
          libhidapi-dev xvfb xauth groff-base)
for extra in "$@"; do
    case "$extra" in
        fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
        usb-vm) packages+=(qemu-system-x86 busybox-static cpio xz-utils) ;;
        *) packages+=("$extra") ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Not root and no sudo: install ${missing[*]} by hand." >&2; exit 1; }
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
