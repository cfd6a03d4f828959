#!/usr/bin/env bash
# Makes a release: installs what is missing, builds, signs installer.exe when a
# certificate is given, runs every test on the very file that is shipped, and
# writes it with its SHA-256 line to dist/.
#   ./release.sh [--skip-tests]
# Signing (Authenticode, SHA-256, with osslsigncode):
#   SIGN_PKCS12         the maker's code-signing certificate and key (PKCS#12 file)
#   SIGN_PASSWORD_FILE  a file holding that file's password (first line)
#   SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamping server
# DIST_DIR (default dist) is where the release goes.
set -euo pipefail
# Relative paths in the variables are taken from the caller's folder.
caller="$PWD"
absolute() { case "$1" in /*) printf '%s' "$1" ;; *) printf '%s' "$caller/$1" ;; esac; }
[ -z "${SIGN_PKCS12:-}" ] || SIGN_PKCS12=$(absolute "$SIGN_PKCS12")
[ -z "${SIGN_PASSWORD_FILE:-}" ] || SIGN_PASSWORD_FILE=$(absolute "$SIGN_PASSWORD_FILE")
[ -z "${DIST_DIR:-}" ] || DIST_DIR=$(absolute "$DIST_DIR")
cd "$(dirname "$0")"

run_tests=yes
case "${1:-}" in
    "") ;;
    --skip-tests) run_tests=no ;;
    *) echo "usage: ./release.sh [--skip-tests]" >&2; exit 2 ;;
esac

dist="${DIST_DIR:-dist}"
stage="$PWD/build/release"
fail() { echo "release.sh: $*" >&2; exit 1; }

# Whatever an earlier release left is gone first: after a failed run dist/ holds
# no installer.exe at all, never an old or a half-made one.
mkdir -p "$dist"
rm -f "$dist/installer.exe" "$dist/SHA256SUMS" "$dist/.installer.exe.part"

if [ -n "${SIGN_PKCS12:-}" ]; then
    [ -f "$SIGN_PKCS12" ] || fail "SIGN_PKCS12: no such file: $SIGN_PKCS12"
    [ -n "${SIGN_PASSWORD_FILE:-}" ] || fail "SIGN_PKCS12 is set, but SIGN_PASSWORD_FILE (the file holding its password) is not"
    [ -f "$SIGN_PASSWORD_FILE" ] || fail "SIGN_PASSWORD_FILE: no such file: $SIGN_PASSWORD_FILE"
fi

tools/install-build-tools.sh
tools/build.sh

rm -rf "$stage"
mkdir -p "$stage"
if [ -n "${SIGN_PKCS12:-}" ]; then
    timestamp=()
    if [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then
        timestamp=(-ts "$SIGN_TIMESTAMP_URL")
    fi
    # The password goes to osslsigncode in its file (-readpass), never on a
    # command line; osslsigncode's own messages are shown only when it fails.
    if ! osslsigncode sign -pkcs12 "$SIGN_PKCS12" -readpass "$SIGN_PASSWORD_FILE" -h sha256 \
            -n "Receipt Printer Service Installer" "${timestamp[@]}" \
            -in build/installer.exe -out "$stage/installer.exe" >"$stage/sign.log" 2>&1; then
        sed 's/^/    /' "$stage/sign.log" >&2
        rm -rf "$stage"
        fail "signing failed: osslsigncode could not sign with $SIGN_PKCS12 (wrong password in $SIGN_PASSWORD_FILE, not a PKCS#12 file with a key and certificate, or the time-stamping server failed); nothing was released"
    fi
    signed="signed with $SIGN_PKCS12${SIGN_TIMESTAMP_URL:+, time-stamped by $SIGN_TIMESTAMP_URL}"
else
    cp build/installer.exe "$stage/installer.exe"
    signed="unsigned"
    echo "release.sh: unsigned release (SIGN_PKCS12 is not set)"
fi

if [ "$run_tests" = yes ]; then
    # RELEASE_CTEST_ARGS narrows the run (the signing test runs only the suites
    # that start installer.exe itself).
    # shellcheck disable=SC2086
    INSTALLER_UNDER_TEST="$stage/installer.exe" ctest --test-dir build --output-on-failure -j "$(tools/ctest-parallel-level.sh)" ${RELEASE_CTEST_ARGS:-} </dev/null ||
        fail "tests failed on $stage/installer.exe; nothing was released"
fi

cp "$stage/installer.exe" "$dist/.installer.exe.part"
mv "$dist/.installer.exe.part" "$dist/installer.exe"
(cd "$dist" && sha256sum installer.exe >SHA256SUMS)
echo "release.sh: $dist/installer.exe ($(stat -c %s "$dist/installer.exe") bytes, $signed)"
cat "$dist/SHA256SUMS"
