#!/usr/bin/env bash
# The PDB files of the installed SDK, as WinDbg and Visual Studio read them:
# each stripped binary's debug directory names <stem>.pdb, without a
# directory, with the GUID and age of the PDB beside it; the DLL's PDB holds
# both exported functions and line tables for every source file of the
# library, and dumpconfig's holds its main and the line tables of main.cpp.
#   check_pdb.sh <sdk dir> <library source>…
set -euo pipefail
sdk=$1
shift
library_sources=("$@")
status=0
fail() { echo "FAIL: $*"; status=1; }

# "PDBGUID: (D7 A9 F9 84 92 C5 72 73 4C 4C …)" as llvm-pdbutil writes a GUID:
# the first three fields little-endian, {84F9A9D7-C592-7372-4C4C-…}.
guid_of_bytes() {
    awk '{ printf "{%s%s%s%s-%s%s-%s%s-%s%s-%s%s%s%s%s%s}\n",
           $4, $3, $2, $1, $6, $5, $8, $7, $9, $10, $11, $12, $13, $14, $15, $16 }'
}

# Checks that <binary> names <pdb> and that they match; prints nothing else.
check_link() {
    local binary=$1 pdb=$2 record summary named guid age
    record=$(llvm-readobj --coff-debug-directory "$binary")
    named=$(sed -n 's/^ *PDBFileName: //p' <<<"$record")
    [ "$named" = "$(basename "$pdb")" ] || { fail "$(basename "$binary") names '$named', not $(basename "$pdb")"; return; }
    guid=$(sed -n 's/^ *PDBGUID: (\(.*\))$/\1/p' <<<"$record" | guid_of_bytes)
    age=$(sed -n 's/^ *PDBAge: //p' <<<"$record")
    summary=$(llvm-pdbutil dump -summary "$pdb")
    grep -qxF "  GUID: $guid" <<<"$summary" || fail "$(basename "$pdb") is not the PDB of $(basename "$binary") (GUID $guid)"
    grep -qxF "  Age: $age" <<<"$summary" || fail "$(basename "$pdb") is not of age $age"
    grep -qxF "  Has Debug Info: true" <<<"$summary" || fail "$(basename "$pdb") holds no debug information"
}

# Checks that <pdb> has a function record (S_GPROC32) for each name given.
check_functions() {
    local pdb=$1 symbols name
    shift
    symbols=$(llvm-pdbutil dump -symbols "$pdb")
    for name in "$@"; do
        grep -qF "S_GPROC32 [size = " <<<"$(grep -F "\`$name\`" <<<"$symbols")" ||
            fail "$(basename "$pdb") has no function $name"
    done
}

# Checks that the line tables of <pdb> cover each source file given, relative
# to the source tree: its path (which may hold spaces) ends in it and line
# entries follow.
check_lines() {
    local pdb=$1 lines source
    shift
    lines=$(llvm-pdbutil dump -l "$pdb")
    for source in "$@"; do
        awk -v tail="/$source" '
            found && /line\/addr entries = [1-9]/ { covered = 1; exit }
            /^[^ ].* \(MD5: / {
                path = $0; sub(/ \(MD5: .*/, "", path)
                found = (substr(path, length(path) - length(tail) + 1) == tail) }
            END { exit !covered }' <<<"$lines" || fail "$(basename "$pdb") has no line table for $source"
    done
}

dll=$sdk/bin/DaRureDuzezaRur.dll exe=$sdk/bin/dumpconfig.exe
check_link "$dll" "$sdk/bin/DaRureDuzezaRur.pdb"
check_link "$exe" "$sdk/bin/dumpconfig.pdb"
check_functions "$sdk/bin/DaRureDuzezaRur.pdb" DeDaduz::Memory::Config::Set DeDaduz::UserApps::Config::Set
check_lines "$sdk/bin/DaRureDuzezaRur.pdb" "${library_sources[@]}"
check_functions "$sdk/bin/dumpconfig.pdb" main
check_lines "$sdk/bin/dumpconfig.pdb" tools/dumpconfig/main.cpp
[ $status -eq 0 ] && echo "PDB files: both binaries name theirs; ${#library_sources[@]} library sources with line tables"
exit $status
