#!/usr/bin/env bash
# Checks THIRD-PARTY-NOTICES.txt against what the build put into the shipped
# binaries: every archive and start-up object in the link maps of
# DaRureDuzezaRur.dll and dumpconfig.exe, and every header their objects were
# compiled from, that lies outside the source and build trees. Each such file
# belongs to a Debian package, and each package must be named on a
# "Debian packages:" line of the notices, above the copyright file it holds.
# The compiler command finds each archive as the link did.
#   check_notices.sh <build dir> <source dir> <notices file> <compiler> [<compiler argument>…]
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) notices=$3
shift 3
compiler=("$@")
status=0
files=$(mktemp)
trap 'rm -f "$files"' EXIT

for target in DaRureDuzezaRur dumpconfig; do
    map=$build/maps/$target.map members=$build/maps/$target.members.map
    for file in "$map" "$members"; do
        [ -s "$file" ] || { echo "FAIL: no link map $file"; exit 1; }
    done
    # lld's map: after the address, size and alignment, the In column names an
    # object given by path (the start-up objects) as "<path>:(<section>)"; the
    # path may hold spaces.
    sed -n 's|^ *[0-9a-f]\{1,\} \{1,\}[0-9a-f]\{1,\} \{1,\}[0-9]\{1,\} \{1,\}\(/.*\):(.*)$|\1|p' "$map"
    # The link.exe form: the symbols' last column names an archive member as
    # "<archive>:<member>", the archive by its name without .a, found here
    # where the link found it (an object of its own is named alone).
    awk '/Publics by Value/ { symbols = 1; next }
         /^ entry point at/ { next }
         symbols && NF >= 4 && $NF ~ /^[^:]+:[^:]+$/ { split($NF, part, ":"); print part[1] }' "$members" |
        sort -u |
        while read -r archive; do
            path=$("${compiler[@]}" -print-file-name="$archive.a")
            # The compiler knows only its own directories; the DLL's import
            # library, which dumpconfig links, is the build's.
            [ -f "$path" ] || path=$(find "$build" -name "$archive.a" -print -quit)
            [ -f "$path" ] || { echo "FAIL: $target took members of $archive, which is nowhere" >&2; exit 1; }
            echo "$path"
        done
done >"$files"
# The headers of the library's objects and dumpconfig's (its core library
# included), from ninja's records.
(cd "$build" && ninja -t deps) |
    awk '/^[^ ]/ { keep = ($1 ~ /^(CMakeFiles\/darure_(library|trace_config)_objects|tools\/dumpconfig\/CMakeFiles\/dumpconfig(_core)?)\.dir\//); next }
         keep && NF { sub(/^ +/, ""); print }' >>"$files"
# One path a line, spaces and all.
resolved=$(cd "$build" && sort -u "$files" | xargs -d '\n' readlink -f | sort -u |
           grep -v -e "^$source/" -e "^$build/" || true)
[ -n "$resolved" ] || { echo "FAIL: the build records name no third-party file"; exit 1; }
echo "$(wc -l <<<"$resolved") third-party files in the shipped binaries"

# dpkg -S prints "<package>[, <package>…]: <path>"; a file of no package fails.
owners=$(xargs -d '\n' dpkg -S <<<"$resolved" 2>&1) || { echo "FAIL: $(grep -v ': /' <<<"$owners" | head -n 5)"; exit 1; }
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
