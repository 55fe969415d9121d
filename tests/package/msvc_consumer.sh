#!/usr/bin/env bash
# The Visual C++ ABI host of the installed SDK: the same caller compiled by
# clang for the -msvc target and linked by lld-link against
# lib/DaRureDuzezaRur.lib. Debian has no MSVC run-time or SDK, so the host is
# freestanding: the stand-in <windows.h> of msvc/, its own entry point,
# /nodefaultlib, and kernel32 and advapi32 import libraries made by
# llvm-dlltool from msvc/*.def. Run under Wine with the SDK's DLL beside it,
# once per project setting that the header must hold against: the default,
# /Gz (-mrtd) and /Gv (vectorcall) as the default calling convention, and
# /Zp1 (-fpack-struct=1). Each host imports exactly the two exports.
#   msvc_consumer.sh <sdk dir> <x86|x64> <work dir> <objdump>
set -euo pipefail
sdk=$1 arch=$2 work=$3 objdump=$4
here=$(cd "$(dirname "$0")" && pwd)
case "$arch" in
# -mrtd on x64 is refused: the target has one calling convention besides vectorcall.
x86) triple=i686-pc-windows-msvc machine=i386 reference=A conventions=(default -mrtd vectorcall) ;;
x64) triple=x86_64-pc-windows-msvc machine=i386:x86-64 reference=AE conventions=(default vectorcall) ;;
*) echo "msvc_consumer.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
rm -rf "$work"
mkdir -p "$work"

# The import library names the two MSVC-decorated exports and nothing else.
names=$(llvm-nm --defined-only "$sdk/lib/DaRureDuzezaRur.lib" | awk '$2 == "T" { print $3 }' | LC_ALL=C sort)
expected=$(for record in Memory UserApps; do
    name="?Set@Config@$record@DeDaduz@@SAK${reference}BU123@@Z"
    echo "$name"
    echo "__imp_$name"
done | LC_ALL=C sort)
if [ "$names" != "$expected" ]; then
    echo "FAIL: lib/DaRureDuzezaRur.lib defines"
    echo "$names"
    echo "expected"
    echo "$expected"
    exit 1
fi
echo "lib/DaRureDuzezaRur.lib: $(grep -v __imp_ <<<"$names" | tr '\n' ' ')"
for dll in kernel32 advapi32; do
    def="$here/msvc/$dll.def"
    if [ "$arch" = x64 ]; then
        # x64 has one calling convention and no stdcall decorations.
        sed 's/@[0-9]*$//' "$def" >"$work/$dll.def"
        def="$work/$dll.def"
    fi
    llvm-dlltool -m "$machine" -k -d "$def" -l "$work/$dll.lib"
done
cp "$sdk/bin/DaRureDuzezaRur.dll" "$work/"
status=0
for setting in "${conventions[@]}" -fpack-struct=1; do
    case "$setting" in
    default) flags=() ;;
    vectorcall) flags=(-Xclang -fdefault-calling-conv=vectorcall) ;;
    *) flags=("$setting") ;;
    esac
    host=$work/sdk_consumer_${setting#-}.exe
    echo "--- host built with: ${flags[*]:-the default settings}"
    clang++ --target="$triple" -std=c++14 -Wall -Wextra -Werror "${flags[@]}" -ffreestanding \
            -nostdlibinc -fno-exceptions -fno-rtti -DSDK_CONSUMER_FREESTANDING -I"$here/msvc" \
            -I"$sdk/include" -c "$here/consumer/sdk_consumer.cpp" -o "${host%.exe}.obj"
    lld-link /nologo /entry:ConsumerEntry /subsystem:console /nodefaultlib /out:"$host" \
             "${host%.exe}.obj" "$sdk/lib/DaRureDuzezaRur.lib" "$work/kernel32.lib" "$work/advapi32.lib"
    "$here/check_host_imports.sh" "$objdump" "$host" "$sdk/bin/DaRureDuzezaRur.dll" \
        "?Set@Config@Memory@DeDaduz@@SAK${reference}BU123@@Z" \
        "?Set@Config@UserApps@DeDaduz@@SAK${reference}BU123@@Z" || status=1
    wine "$host" || { echo "FAIL: $(basename "$host") exited with $?"; status=1; }
done
exit $status
