#!/usr/bin/env bash
# Installs a Windows build into a fresh SDK directory and checks it: exactly the
# files of the layout, the binaries stripped, each naming its debug file beside
# it in .gnu_debuglink with that file's CRC, the debug information (with line
# information) in that file. An install into the same tree again succeeds;
# one into a tree that holds the other architecture's DLL stops and writes
# nothing.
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

cmake --install "$build" --prefix "$sdk" >/dev/null || fail "a second install into $sdk failed"

# The other architecture's tree: this DLL with the other machine in its PE header.
other=$sdk.other-architecture
rm -rf "$other"
mkdir -p "$other/bin"
cp "$sdk/bin/DaRureDuzezaRur.dll" "$other/bin/"
pe_at=$(od -An -tu4 -j 60 -N 4 "$sdk/bin/DaRureDuzezaRur.dll" | tr -d ' ')
case "$(od -An -tx1 -j $((pe_at + 4)) -N 2 "$sdk/bin/DaRureDuzezaRur.dll" | tr -d ' ')" in
4c01) ours=win32 theirs=win64 machine='\x64\x86' ;;
6486) ours=win64 theirs=win32 machine='\x4c\x01' ;;
*) fail "bin/DaRureDuzezaRur.dll is neither i386 nor x86-64"; exit 1 ;;
esac
printf "$machine" | dd of="$other/bin/DaRureDuzezaRur.dll" bs=1 seek=$((pe_at + 4)) conv=notrunc status=none
# CMake wraps the message; as one line:
if output=$(cmake --install "$build" --prefix "$other" 2>&1 | tr -s ' \n' ' ' && exit "${PIPESTATUS[0]}"); then
    fail "installing the $ours SDK over a $theirs tree succeeded"
elif ! grep -q "holds the $theirs SDK; this build is $ours" <<<"$output"; then
    fail "installing over a $theirs tree failed otherwise: $output"
elif [ "$(cd "$other" && find . -type f)" != "./bin/DaRureDuzezaRur.dll" ]; then
    fail "installing over a $theirs tree wrote files: $(cd "$other" && find . -type f | tr '\n' ' ')"
else
    echo "an install over a $theirs tree stops: $(grep -o "[^ ]* holds the $theirs SDK[^.]*" <<<"$output")"
fi
rm -rf "$other"
exit $status
