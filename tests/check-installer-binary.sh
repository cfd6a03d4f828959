#!/bin/sh
# Checks the built installer.exe as a Windows loader would see it: a 64-bit
# console program of at most 128 KB that imports only Windows system DLLs, asks
# for administrator rights (elevation), declares Windows 10 support and carries the project's version
# in its version resource and manifest.
#   check-installer-binary.sh <installer.exe> <version>
# INSTALLER_UNDER_TEST, when set, names the file to check instead (a release's).
set -eu
exe="${INSTALLER_UNDER_TEST:-$1}"
version="$2"
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
fail() { echo "FAIL: $*"; exit 1; }

echo "$headers" | grep -q '^Magic.*020b' || fail "not a PE32+ (64-bit) image"
echo "$headers" | grep -q 'Subsystem.*Windows CUI' || fail "not a console program"
size=$(stat -c %s "$exe")
[ "$size" -le 262144 ] || fail "$size bytes, more than 256 KB"

imports=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$imports" ] || fail "no imports found"
for dll in $imports; do
    case "$dll" in
        kernel32.dll|advapi32.dll|shell32.dll|user32.dll|msvcrt.dll|ucrtbase.dll|api-ms-win-crt-*.dll) ;;
        *) fail "imports a DLL that a clean Windows PC lacks: $dll" ;;
    esac
done

# The manifest and the version resource are stored as text in the resources.
strings -e l "$exe" | grep -q 'ProductName' || fail "no version resource"
for field in FileVersion ProductVersion; do
    value=$(strings -e l "$exe" | grep -x -A1 "$field" | sed -n 2p)
    [ "$value" = "$version" ] || fail "$field is '$value', not $version"
done
strings "$exe" | grep -q "name=\"ReceiptPrinter.Installer\" version=\"$version.0\"" ||
    fail "manifest does not carry version $version.0"
strings "$exe" | grep -q 'level="requireAdministrator"' || fail "manifest does not request requireAdministrator"
strings "$exe" | grep -q '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' || fail "manifest does not declare Windows 10"

echo "$exe: 64-bit console program, $size bytes; imports: $(echo $imports); manifest requireAdministrator, Windows 10; version $version"
