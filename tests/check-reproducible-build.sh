#!/usr/bin/env bash
# Builds installer.exe, and with it the service's program zembrali-service.exe,
# from two copies of the source tree, in folders of different path lengths and
# each with a build folder of its own, and checks that both give byte for byte
# the same files as the reference build: no link time, no folder and nothing else
# of the machine or of the moment ends up in either program.
#   check-reproducible-build.sh <source tree> <reference installer.exe> <reference zembrali-service.exe> <scratch folder>
# The copies hold the files that git tracks or would track (ignored ones left out).
set -euo pipefail
source_tree="$1"
references=("$2" "$3")
scratch="$4"

rm -rf "$scratch"
copies=("$scratch/a" "$scratch/copy-in-a-much-longer-folder-name/nested/source")
for copy in "${copies[@]}"; do
    mkdir -p "$copy"
    (cd "$source_tree" && git ls-files -z --cached --others --exclude-standard |
        tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$copy"
    cmake -S "$copy" -B "$copy/build" -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DINSTALLER_BUILD_TESTS=OFF >"$copy.configure.log" 2>&1 ||
        { cat "$copy.configure.log"; exit 1; }
    cmake --build "$copy/build" --target installer -j 1 >"$copy.build.log" 2>&1 ||
        { cat "$copy.build.log"; exit 1; }
done

status=0
for reference in "${references[@]}"; do
    program=$(basename "$reference")
    identical=yes
    for copy in "${copies[@]}"; do
        built="$copy/build/$program"
        if ! cmp -s "$built" "$reference"; then
            echo "FAIL: $built differs from $reference; differing bytes (offset, octal values):"
            cmp -l "$built" "$reference" | head -20 || true
            identical=no
            status=1
        fi
    done
    if [ "$identical" = yes ]; then
        echo "$program: identical builds in three folders: $(sha256sum <"$reference" | cut -d' ' -f1)"
    fi
done
rm -rf "$scratch"
exit "$status"
