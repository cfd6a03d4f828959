#!/bin/sh
# Checks the built service program as the installer puts it on a PC: a 64-bit
# console program that imports only KERNEL32.dll, ADVAPI32.dll and msvcrt.dll,
# and whose link map shows that, of this project's code, it holds its own files
# (service/), the Win32 helpers that the programs share (win32_helpers/) and the
# Event Log source's reporting (event_log/), and
# no library of the launcher.
#   check-service-program.sh <zembrali-service.exe> <its link map>
set -eu
exe="$1"
map="$2"
fail() { echo "FAIL: $*"; exit 1; }

headers=$(x86_64-w64-mingw32-objdump -p "$exe")
echo "$headers" | grep -q '^Magic.*020b' || fail "not a PE32+ (64-bit) image"
echo "$headers" | grep -q 'Subsystem.*Windows CUI' || fail "not a console program"
imports=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ "$imports" = "$(printf 'advapi32.dll\nkernel32.dll\nmsvcrt.dll')" ] ||
    fail "imports $(echo $imports), not exactly advapi32.dll, kernel32.dll and msvcrt.dll"

# What the linker read besides the toolchain's own files: the program's objects
# and the libraries it links.
[ -f "$map" ] || fail "no link map at $map"
loaded=$(sed -n 's/^LOAD //p' "$map" | grep -v -e '^/usr/' -e '^dll stuff$' || true)
for file in $loaded; do
    case "$file" in
        CMakeFiles/zembrali_service.dir/*|*/win32_helpers/libwin32_helpers.a|*/event_log/libevent_log.a) ;;
        *) fail "the link read $file, which is none of the service's, win32_helpers' or event_log's" ;;
    esac
done
helpers=$(grep -o 'libwin32_helpers\.a([a-z0-9_]*\.cpp\.obj)' "$map" | sed 's/.*(\(.*\)\.cpp\.obj)/\1/' | sort -u)

echo "$exe: 64-bit console program, $(stat -c %s "$exe") bytes; imports: $(echo $imports);" \
    "of win32_helpers: $(echo $helpers)"
