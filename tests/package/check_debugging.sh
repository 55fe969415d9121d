#!/usr/bin/env bash
# The SDK's debugging recipe (docs/sdk.md, "Debugging") on the installed,
# stripped DLL with its debug file beside it: an address inside
# DeDaduz::Memory::Config::Set, given to gdb as the DLL's preferred base plus
# the offset into the module, names the function and its line of
# api/memory_config.cpp.
#   check_debugging.sh <sdk dir> <objdump> <nm>
set -euo pipefail
sdk=$1 objdump=$2 nm=$3
dll=$sdk/bin/DaRureDuzezaRur.dll
base=0x$("$objdump" -p "$dll" | awk '$1 == "ImageBase" { print $2 }')
symbol=_ZN7DeDaduz6Memory6Config3SetERKS1_
# The symbol's address in the debug file, at the preferred base like the DLL.
at=0x$("$nm" "$dll.debug" | awk -v s="$symbol" '($3 == s || $3 == "_" s) && $2 == "T" { print $1 }')
offset=$(printf '0x%x' $((at - base + 0x10)))
address=$(printf '0x%x' $((base + offset)))
echo "ImageBase $base, Memory::Config::Set at offset $(printf '0x%x' $((at - base))): gdb at $address"
output=$(cd "$sdk/bin" && gdb -batch -nx -ex "info symbol $address" -ex "info line *$address" \
         DaRureDuzezaRur.dll 2>&1)
echo "$output" | tail -n 2
status=0
# gdb names it demangled, or (i686) mangled without the C prefix.
grep -qE "(ZN7DeDaduz6Memory6Config3SetERKS1_|DeDaduz::Memory::Config::Set\(DeDaduz::Memory::Config const&\)) \+ 16 in section .text" <<<"$output" ||
    { echo "FAIL: gdb does not name Memory::Config::Set at $address"; status=1; }
grep -q '^Line [0-9]* of "api/memory_config.cpp"' <<<"$output" ||
    { echo "FAIL: gdb gives no line of api/memory_config.cpp at $address"; status=1; }
exit $status
