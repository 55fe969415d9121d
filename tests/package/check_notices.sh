#!/usr/bin/env bash
# Checks THIRD-PARTY-NOTICES.txt against what the build put into the shipped
# binaries: every archive member and start-up object in the link maps of
# DaRureDuzezaRur.dll and dumpconfig.exe, and every header their objects were
# compiled from, that lies outside the source and build trees. Each such file
# belongs to a Debian package, and each package must be named on a
# "Debian packages:" line of the notices, above the copyright file it holds.
#   check_notices.sh <build dir> <source dir> <notices file>
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) notices=$3
status=0
files=$(mktemp)
trap 'rm -f "$files"' EXIT

for map in "$build"/maps/DaRureDuzezaRur.map "$build"/maps/dumpconfig.map; do
    [ -s "$map" ] || { echo "FAIL: no link map $map"; exit 1; }
    # "Archive member included …" lists "<archive>(<member>)" lines, one per
    # member taken; the LOAD lines of the memory map name the objects.
    sed -n '/^Archive member included/,/^Discarded input sections/p' "$map" |
        sed -n 's|^\(/[^(]*\.a\)(.*|\1|p'
    sed -n 's|^LOAD \(/.*\.o\)$|\1|p' "$map"
done >"$files"
# The headers of the library's objects and dumpconfig's, from ninja's records.
(cd "$build" && ninja -t deps) |
    awk '/^[^ ]/ { keep = ($1 ~ /^(CMakeFiles\/darure_library_objects|tools\/dumpconfig\/CMakeFiles\/dumpconfig)\.dir\//); next }
         keep && NF { print $1 }' >>"$files"
resolved=$(cd "$build" && sort -u "$files" | xargs readlink -f | sort -u |
           grep -v -e "^$source/" -e "^$build/" || true)
[ -n "$resolved" ] || { echo "FAIL: the build records name no third-party file"; exit 1; }
echo "$(wc -l <<<"$resolved") third-party files in the shipped binaries"

# dpkg -S prints "<package>[, <package>…]: <path>"; a file of no package fails.
owners=$(xargs dpkg -S <<<"$resolved" 2>&1) || { echo "FAIL: $(grep -v ': /' <<<"$owners" | head -n 5)"; exit 1; }
packages=$(sed 's/: \/.*//' <<<"$owners" | tr ',' '\n' | sed 's/^ *//; s/:.*//' | sort -u)
named=$(sed -n 's/^Debian packages: //p' "$notices" | tr ',' '\n' | sed 's/^ *//' | sort -u)
while read -r package; do
    if grep -qxF "$package" <<<"$named"; then
        echo "ok    $package is named"
    else
        echo "FAIL: $package is not named in $(basename "$notices")"
        status=1
    fi
done <<<"$packages"
exit $status
