#!/usr/bin/env bash
# Makes releases with ./release.sh into a scratch folder, signed with a throwaway
# code-signing certificate made here with openssl, and checks that:
#  - a missing certificate file or a wrong password stops the release with a
#    message, and leaves no installer.exe in the release folder;
#  - an unsigned release says so in one line and carries no signature;
#  - the signed release passes, under Wine, the suites that run installer.exe
#    itself (release.sh runs them on the signed file; the whole runs of the other
#    suites use a test build that carries the fixtures' digests), osslsigncode
#    verify accepts it against the throwaway
#    certificate and against no other, and SHA256SUMS is the signed file's;
#  - one flipped byte in the signed file makes verification fail;
#  - the password never appears in what release.sh prints.
# Run by ./test.sh after the CTest run.
set -euo pipefail
cd "$(dirname "$0")/.."
work="$PWD/build/signed-release-test"
rm -rf "$work"
mkdir -p "$work"
output="$work/release-output.log"
: >"$output"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# A throwaway signer, and a second one that must not be accepted in its place.
password="throwaway-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
printf '%s\n' "$password" >"$work/password"
printf '%s\n' "not-$password" >"$work/wrong-password"
for signer in signer other; do
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Throwaway $signer for installer tests" \
        -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
        -keyout "$work/$signer.key" -out "$work/$signer.pem" 2>/dev/null
done
openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -out "$work/signer.p12" \
    -passout "file:$work/password"

# release <dist folder> [--skip-tests] with the SIGN_* variables of the caller;
# prints and records the output, returns release.sh's exit status.
release() {
    local dist="$1"
    shift
    local status=0
    mkdir -p "$dist"
    echo "stale file of an earlier release" >"$dist/installer.exe"
    DIST_DIR="$dist" ./release.sh "$@" >"$work/last-output.log" 2>&1 </dev/null || status=$?
    cat "$work/last-output.log" >>"$output"
    return "$status"
}

verify() { osslsigncode verify -CAfile "$2" -in "$1" >"$work/verify.log" 2>&1; }

# refused <what> <pkcs12> <password file> <message>: a release that must stop
# with the message and leave nothing released.
refused() {
    local what="$1" dist="$work/refused-$(echo "$1" | tr ' ' '-')"
    if SIGN_PKCS12="$2" SIGN_PASSWORD_FILE="$3" release "$dist" --skip-tests; then
        fail "a release with $what succeeded"
    elif ! grep -q "$4" "$work/last-output.log"; then
        fail "no clear message for $what:"; cat "$work/last-output.log"
    elif [ -n "$(ls -A "$dist")" ] || [ -e build/release/installer.exe ]; then
        fail "$what left files behind: $(ls -A "$dist") $(ls build/release 2>/dev/null)"
    else
        pass "$what stops the release with a message, nothing released"
    fi
}

refused "a missing certificate file" "$work/missing.p12" "$work/password" "SIGN_PKCS12: no such file: $work/missing.p12"
refused "a missing password file" "$work/signer.p12" "$work/missing-password" "SIGN_PASSWORD_FILE: no such file"
refused "a wrong password" "$work/signer.p12" "$work/wrong-password" "signing failed"

# Unsigned: one line says so, and there is no signature to verify.
if ! (unset SIGN_PKCS12 SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URL; release "$work/unsigned" --skip-tests); then
    fail "the unsigned release failed:"; cat "$work/last-output.log"
elif [ "$(grep -cx "release.sh: unsigned release (SIGN_PKCS12 is not set)" "$work/last-output.log")" -ne 1 ]; then
    fail "the unsigned release does not say so in one line:"; cat "$work/last-output.log"
elif verify "$work/unsigned/installer.exe" "$work/signer.pem"; then
    fail "an unsigned release passes verification"
elif ! cmp -s "$work/unsigned/installer.exe" build/installer.exe; then
    fail "the unsigned release is not build/installer.exe"
else
    pass "an unsigned release says so in one line and carries no signature"
fi

# Signed, with the installer.exe suites run on the signed file.
signed="$work/signed/installer.exe"
if ! RELEASE_CTEST_ARGS="-R ^(installer_binary|launcher_test\..*)$" SIGN_PKCS12="$work/signer.p12" \
    SIGN_PASSWORD_FILE="$work/password" release "$work/signed"; then
    fail "the signed release failed:"; tail -40 "$work/last-output.log"
else
    grep -q "100% tests passed" "$work/last-output.log" || fail "the signed release did not run the tests"
    grep -q "Test *#[0-9]*: launcher_test\.[A-Za-z]" "$work/last-output.log" ||
        fail "the signed release ran no case of the launcher's suite"
    pass "the signed release passed the installer.exe suites on $signed"
    if verify "$signed" "$work/signer.pem"; then
        pass "osslsigncode verify accepts the signed file against the throwaway certificate"
    else
        fail "osslsigncode verify refuses the signed file:"; cat "$work/verify.log"
    fi
    grep -q "Message digest algorithm  : SHA256" "$work/verify.log" || fail "the signature's digest is not SHA-256"
    if verify "$signed" "$work/other.pem"; then
        fail "osslsigncode verify accepts the signed file against another certificate"
    fi
    (cd "$work/signed" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS is not the signed file's"
    [ "$(cut -d' ' -f3 "$work/signed/SHA256SUMS")" = installer.exe ] || fail "SHA256SUMS does not name installer.exe"

    # One flipped byte inside the code.
    flipped="$work/flipped.exe"
    cp "$signed" "$flipped"
    offset=4096
    byte=$(od -An -tu1 -j "$offset" -N1 "$flipped" | tr -d ' ')
    printf "\\$(printf '%03o' $((byte ^ 0xff)))" | dd of="$flipped" bs=1 seek="$offset" conv=notrunc status=none
    if cmp -s "$signed" "$flipped"; then
        fail "the byte was not flipped"
    elif verify "$flipped" "$work/signer.pem"; then
        fail "osslsigncode verify accepts the file with a flipped byte"
    else
        pass "one flipped byte makes verification fail"
    fi
fi

if grep -qF -e "$password" "$output"; then
    fail "the password appears in release.sh's output"
else
    pass "the password never appears in release.sh's output"
fi

rm -rf build/release
if [ "$failures" -ne 0 ]; then
    echo "signed-release-test: $failures failure(s); outputs in $work"
    exit 1
fi
rm -rf "$work"
echo "signed-release-test: all checks passed"
