#!/usr/bin/env bash
# Checks what a host linked against one of the SDK's import libraries imports
# from DaRureDuzezaRur.dll: exactly the names given, each of them a name that
# the DLL exports, so the import library resolved the host's calls to them.
#   check_host_imports.sh <objdump> <host.exe> <DaRureDuzezaRur.dll> <name>...
set -euo pipefail
objdump=$1 host=$2 dll=$3
shift 3
# objdump -p lists the names imported from a DLL after "DLL Name: <dll>" as
# "<address> <hint> <name>" lines up to a blank line, and a DLL's exports as
# "[<n>] <name>" lines.
imported=$("$objdump" -p "$host" |
    awk '/DLL Name:/ { ours = ($3 == "DaRureDuzezaRur.dll"); next }
         /^$/ { ours = 0 }
         ours && NF == 3 && $2 ~ /^[0-9]+$/ { print $3 }' | LC_ALL=C sort)
exported=$("$objdump" -p "$dll" | sed -n 's/^\t\[ *[0-9]*\] \(.*\)$/\1/p' | LC_ALL=C sort)
expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
status=0
if [ "$imported" != "$expected" ]; then
    echo "FAIL: $(basename "$host") imports from DaRureDuzezaRur.dll:"
    echo "${imported:-(nothing)}"
    echo "expected:"
    echo "$expected"
    status=1
fi
while read -r name; do
    [ -z "$name" ] && continue
    grep -qxF "$name" <<<"$exported" || { echo "FAIL: DaRureDuzezaRur.dll does not export $name"; status=1; }
done <<<"$imported"
[ $status -eq 0 ] && echo "$(basename "$host") imports $(tr '\n' ' ' <<<"$imported")"
exit $status
