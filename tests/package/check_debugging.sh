#!/usr/bin/env bash
# The SDK's debugging recipe (docs/sdk.md, "Debugging") on the installed,
# stripped DLL with its debug files beside it: an address inside
# DeDaduz::Memory::Config::Set, found as a Windows debugger finds it (the
# function's record in DaRureDuzezaRur.pdb) and given to gdb as the DLL's
# preferred base plus the offset into the module, names the function and its
# line of api/memory_config.cpp from DaRureDuzezaRur.dll.debug. The same
# address, read from the DLL and its PDB alone as a Windows debugger reads
# them (llvm-symbolizer, which reads PDB files), gives the same function. And
# gdb names the runtime code, which has no DWARF information, from the debug
# file's symbols: __cxa_throw of libstdc++, at its public symbol in the PDB.
# The debug file names libstdc++'s headers where they are installed, not by
# the build tree's sysroot of links.
#   check_debugging.sh <sdk dir> <objdump>
set -euo pipefail
sdk=$1 objdump=$2
dll=$sdk/bin/DaRureDuzezaRur.dll pdb=$sdk/bin/DaRureDuzezaRur.pdb
base=0x$("$objdump" -p "$dll" | awk '$1 == "ImageBase" { print $2 }')
headers=$(llvm-pdbutil dump -section-headers "$pdb")
# Prints the address of the first record of <dump> matching <pattern> as the
# PDB gives it, "addr = 0001:1232" on the line after it: the section's number
# and the offset into it, in decimal.
pdb_address() {
    awk -v pattern="$2" '$0 ~ pattern { getline; sub(/.*addr = /, ""); sub(/,.*/, ""); print; exit }' <<<"$1"
}
# Prints the offset into the module of a PDB address "<section>:<offset>".
rva_of() {
    local section=$((10#${1%%:*})) in_section=$((10#${1##*:})) section_at
    section_at=0x$(awk -v n="$section" '/SECTION HEADER #/ { k = substr($3, 2) }
                                        k == n && $2 == "virtual" && $3 == "address" { print $1; exit }' <<<"$headers")
    echo $((section_at + in_section))
}
at=$(pdb_address "$(llvm-pdbutil dump -symbols "$pdb")" 'S_GPROC32 .*`DeDaduz::Memory::Config::Set`')
[ -n "$at" ] || { echo "FAIL: $(basename "$pdb") has no record of Memory::Config::Set"; exit 1; }
rva=$(rva_of "$at")
offset=$(printf '0x%x' $((rva + 0x10)))
address=$(printf '0x%x' $((base + offset)))
echo "ImageBase $base, Memory::Config::Set at offset $(printf '0x%x' "$rva") (PDB address $at): gdb at $address"
output=$(cd "$sdk/bin" && gdb -batch -nx -ex "info symbol $address" -ex "info line *$address" \
         DaRureDuzezaRur.dll 2>&1)
echo "$output" | tail -n 2
status=0
# gdb names it demangled, or (i686) mangled without the C prefix.
grep -qE "(ZN7DeDaduz6Memory6Config3SetERKS1_|DeDaduz::Memory::Config::Set\(DeDaduz::Memory::Config const&\)) \+ 16 in section .text" <<<"$output" ||
    { echo "FAIL: gdb does not name Memory::Config::Set at $address"; status=1; }
grep -q '^Line [0-9]* of "api/memory_config.cpp"' <<<"$output" ||
    { echo "FAIL: gdb gives no line of api/memory_config.cpp at $address"; status=1; }

# libstdc++'s __cxa_throw (i686: ___cxa_throw), named by no export and no DWARF.
at=$(pdb_address "$(llvm-pdbutil dump -publics "$pdb")" 'S_PUB32 .*`_?__cxa_throw`')
[ -n "$at" ] || { echo "FAIL: $(basename "$pdb") has no public symbol __cxa_throw"; exit 1; }
throw_address=$(printf '0x%x' $((base + $(rva_of "$at") + 2)))
output=$(cd "$sdk/bin" && gdb -batch -nx -ex "info symbol $throw_address" DaRureDuzezaRur.dll 2>&1)
echo "$output" | tail -n 1
grep -q "^__cxa_throw + 2 in section .text" <<<"$output" ||
    { echo "FAIL: gdb does not name __cxa_throw at $throw_address"; status=1; }

directories=$(llvm-dwarfdump --debug-line "$dll.debug" |
              sed -n 's/^include_directories\[ *[0-9]*\] = "\(.*\)"$/\1/p' | sort -u)
! grep -qF mingw-sysroot <<<"$directories" ||
    { echo "FAIL: $(basename "$dll").debug names headers by the build tree's sysroot"; status=1; }
libstdcxx=$(grep '^/.*/include/c++$' <<<"$directories" || true)
[ -n "$libstdcxx" ] && [ -d "$libstdcxx" ] ||
    { echo "FAIL: $(basename "$dll").debug names libstdc++'s headers at no directory of this machine: '$libstdcxx'"; status=1; }

# Nothing but the DLL and its PDB: no DWARF to fall back on.
pdb_only=$(mktemp -d)
trap 'rm -rf "$pdb_only"' EXIT
cp "$dll" "$pdb" "$pdb_only/"
symbolized=$(cd "$pdb_only" && llvm-symbolizer --obj=DaRureDuzezaRur.dll "$address")
echo "$symbolized" | tail -n 2
# The outermost frame (the last two lines; inlined calls come first).
grep -qxE "_ZN7DeDaduz6Memory6Config3SetERKS1_|DeDaduz::Memory::Config::Set\(DeDaduz::Memory::Config const&\)" \
    <<<"$(tail -n 2 <<<"$symbolized" | head -n 1)" ||
    { echo "FAIL: the PDB does not name Memory::Config::Set at $address"; status=1; }
grep -qE "/api/memory_config\.cpp:[1-9][0-9]*:" <<<"$(tail -n 1 <<<"$symbolized")" ||
    { echo "FAIL: the PDB gives no line of api/memory_config.cpp at $address"; status=1; }
exit $status
