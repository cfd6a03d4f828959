#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing:
# the mingw-w64 cross compiler, Wine 8 (64-bit), CMake, GoogleTest's sources, and
# Node.js with npm where the machine has none; for releases and their tests
# osslsigncode, openssl and git.
set -euo pipefail

packages=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 binutils wine wine64 cmake make googletest e2fsprogs
          osslsigncode openssl git)
# The test world's programs are fetched with npm; a machine that has no Node.js
# of its own gets Debian's.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    packages+=(nodejs npm)
fi
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    sudo=sudo
else
    sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
