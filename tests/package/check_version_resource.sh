#!/usr/bin/env bash
# Checks the version that callers read against the project's version: the
# DARURE_VERSION_* macros of the installed header, and the version resource of
# each binary read back (wrestool): the fixed file and product version numbers
# (<major>.<minor>.<patch>.0, the fourth always 0), and the FileVersion,
# ProductVersion, ProductName, OriginalFilename and FileDescription strings.
#   check_version_resource.sh <version major.minor.patch> <header> <binary>...
set -euo pipefail
version=$1 header=$2
shift 2
IFS=. read -r major minor patch <<<"$version"
status=0
fail() { echo "FAIL: $*"; status=1; }

macro() { sed -n "s/^#define DARURE_VERSION_$1 //p" "$header"; }
for part in "MAJOR $major" "MINOR $minor" "PATCH $patch" "STRING \"$version\""; do
    read -r name expected <<<"$part"
    [ "$(macro "$name")" = "$expected" ] || fail "DARURE_VERSION_$name is '$(macro "$name")', not $expected"
done
[ $status -eq 0 ] && echo "$(basename "$header"): DARURE_VERSION_* $version"
# A DWORD of the fixed part as "high.low", from its little-endian bytes.
words() { echo "$(( 0x$4$3 )).$(( 0x$2$1 ))"; }

for binary in "$@"; do
    name=$(basename "$binary")
    resource=$(mktemp)
    wrestool -x --raw --type=16 "$binary" >"$resource" || true
    [ -s "$resource" ] || { fail "$name has no version resource"; rm -f "$resource"; continue; }

    # VS_FIXEDFILEINFO: the signature FEEF04BD, the structure version, then
    # dwFileVersionMS, dwFileVersionLS, dwProductVersionMS, dwProductVersionLS.
    read -r -a bytes <<<"$(od -An -tx1 -v "$resource" | tr -s ' \n' ' ')"
    fixed=""
    for ((i = 0; i + 24 <= ${#bytes[@]}; i += 4)); do
        if [ "${bytes[*]:i:4}" = "bd 04 ef fe" ]; then
            fixed="$(words "${bytes[@]:i+8:4}").$(words "${bytes[@]:i+12:4}")"
            product="$(words "${bytes[@]:i+16:4}").$(words "${bytes[@]:i+20:4}")"
            break
        fi
    done
    [ "$fixed" = "$major.$minor.$patch.0" ] || fail "$name: fixed file version '$fixed'"
    [ "${product:-}" = "$major.$minor.$patch.0" ] || fail "$name: fixed product version '${product:-}'"

    # The strings are UTF-16 key and value pairs, NUL terminated and padded;
    # as UTF-8 lines, each key ends a line (after its length words) and its
    # value is the next line that is not empty.
    text=$(iconv -f UTF-16LE -t UTF-8 <"$resource" | tr '\0' '\n' | grep -av '^$')
    value() { grep -a -A1 "$1\$" <<<"$text" | sed -n 2p; }
    for key in FileVersion ProductVersion; do
        [ "$(value $key)" = "$version" ] || fail "$name: $key '$(value $key)', not $version"
    done
    [ "$(value ProductName)" = "DaRureDuzezaRur" ] || fail "$name: ProductName '$(value ProductName)'"
    [ "$(value OriginalFilename)" = "$name" ] || fail "$name: OriginalFilename '$(value OriginalFilename)'"
    [ -n "$(value FileDescription)" ] || fail "$name: no FileDescription"
    echo "$name: version $fixed, \"$(value FileDescription)\""
    rm -f "$resource"
done
exit $status
