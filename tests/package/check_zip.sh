#!/usr/bin/env bash
# Makes the zip with CPack and checks that it holds exactly the installed SDK,
# file for file and byte for byte, under one top folder named as the zip, with
# the debug files of bin/ (.debug and .pdb) in debug/.
#   check_zip.sh <build dir> <installed sdk dir> <package name> <work dir>
set -euo pipefail
build=$1 sdk=$2 package=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
zip="$work/$package.zip"
[ -f "$zip" ] || { echo "FAIL: cpack made no $package.zip: $(ls "$work")"; exit 1; }

expected=$(cd "$sdk" && find . -type f | sed -e 's|^\./||' -e 's#^bin/\(.*\.\(debug\|pdb\)\)$#debug/\1#' |
           sed "s|^|$package/|" | LC_ALL=C sort)
listed=$(cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
status=0
if ! diff <(echo "$expected") <(echo "$listed"); then
    echo "FAIL: $package.zip differs from the installed SDK (< installed, > zip)"
    status=1
fi
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
while read -r entry; do
    file=${entry#"$package"/}
    [[ $file == debug/* ]] && file=bin/${file#debug/}
    installed="$sdk/$file"
    cmp -s "$installed" "$work/unpacked/$entry" || { echo "FAIL: $entry differs from $installed"; status=1; }
done <<<"$listed"
[ $status -eq 0 ] && echo "$zip: $(wc -l <<<"$listed") files, the installed SDK"
exit $status
