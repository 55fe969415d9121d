#!/usr/bin/env bash
# Installs a Windows build into a fresh SDK directory and checks it: exactly the
# files of the layout, the binaries stripped, each naming its debug file beside
# it in .gnu_debuglink with that file's CRC, the debug information (with line
# information) in that file.
#   check_install.sh <build dir> <sdk dir> <layout file> <objdump> <objcopy>
set -euo pipefail
build=$1 sdk=$2 layout=$3 objdump=$4 objcopy=$5
status=0
fail() { echo "FAIL: $*"; status=1; }

rm -rf "$sdk"
cmake --install "$build" --prefix "$sdk" >/dev/null
expected=$(grep -v '^#' "$layout" | LC_ALL=C sort)
installed=$(cd "$sdk" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if ! diff <(echo "$expected") <(echo "$installed"); then
    fail "the installed files differ from $layout (< layout, > installed)"
fi

for binary in "$sdk"/bin/*.dll "$sdk"/bin/*.exe; do
    name=$(basename "$binary")
    sections=$("$objdump" -h "$binary")
    grep -q ' \.debug_info ' <<<"$sections" && fail "$name keeps its debug information"
    grep -q ' \.gnu_debuglink ' <<<"$sections" || { fail "$name has no .gnu_debuglink"; continue; }
    debug_sections=$("$objdump" -h "$binary.debug")
    for section in .debug_info .debug_line; do
        grep -q " \\$section " <<<"$debug_sections" || fail "$name.debug has no $section"
    done
    # The section is the file name, NUL padded to 4 bytes, then the file's CRC-32
    # (the one gzip writes in its trailer).
    link=$(mktemp)
    "$objcopy" --dump-section ".gnu_debuglink=$link" "$binary" "$link.copy"
    linked_name=$(tr '\0' '\n' <"$link" | head -n 1)
    [ "$linked_name" = "$name.debug" ] || fail "$name links '$linked_name', not $name.debug"
    linked_crc=$(tail -c 4 "$link" | od -An -tx4 | tr -d ' ')
    file_crc=$(gzip -c "$binary.debug" | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' ')
    [ "$linked_crc" = "$file_crc" ] || fail "$name links CRC $linked_crc, $name.debug has $file_crc"
    rm -f "$link" "$link.copy"
    echo "$name: $(stat -c %s "$binary") bytes, debug information in $name.debug ($(stat -c %s "$binary.debug") bytes)"
done
[ $status -eq 0 ] && echo "installed SDK: $(wc -l <<<"$installed") files as laid out"
exit $status
