#!/usr/bin/env bash
# The MinGW hosts of the installed SDK, each run under Wine with the SDK's DLL
# beside it as a host ships it:
#  - consumer/ configured with find_package against the SDK and MinGW GCC's
#    toolchain file (cmake/mingw-<arch>.cmake);
#  - every "<triple>-g++ …" command line of the SDK's sdk.md, run as written
#    there with <sdk> replaced (the plain command and the pkg-config one).
# First the MinGW import library: it defines the GCC names of the two exports
# and nothing else (no Visual C++ name, which no GCC caller could use). Each
# host imports exactly those two names, both exported by the DLL.
#   mingw_consumer.sh <sdk dir> <toolchain file> <work dir> <i686|x86_64> <objdump>
set -euo pipefail
sdk=$1 toolchain=$2 work=$3 arch=$4 objdump=$5
here=$(cd "$(dirname "$0")" && pwd)
triple=$arch-w64-mingw32
# i686 symbols carry the C prefix "_"; x64 has none.
prefix=""
[ "$arch" = i686 ] && prefix=_
exports=(_ZN7DeDaduz6Memory6Config3SetERKS1_ _ZN7DeDaduz8UserApps6Config3SetERKS1_)
status=0
rm -rf "$work"
mkdir -p "$work"

implib=$sdk/lib/libDaRureDuzezaRur.dll.a
names=$(llvm-nm --defined-only "$implib" | awk 'NF == 3 && ($3 ~ /DeDaduz/ || $3 ~ /\?/) { print $3 }' |
        LC_ALL=C sort)
expected=$(for name in "${exports[@]}"; do echo "$prefix$name"; echo "__imp_$prefix$name"; done |
           LC_ALL=C sort)
if [ "$names" != "$expected" ]; then
    echo "FAIL: lib/libDaRureDuzezaRur.dll.a defines"
    echo "$names"
    echo "expected"
    echo "$expected"
    status=1
else
    echo "lib/libDaRureDuzezaRur.dll.a: $(tr '\n' ' ' <<<"$names")"
fi

# Checks a host's imports and runs it beside the SDK's DLL, which the CMake
# host's build copied there itself.
run_host() {
    local dir=$1 host=$2
    "$here/check_host_imports.sh" "$objdump" "$dir/$host" "$sdk/bin/DaRureDuzezaRur.dll" \
        "${exports[@]}" || status=1
    if [ -f "$dir/DaRureDuzezaRur.dll" ]; then
        cmp -s "$dir/DaRureDuzezaRur.dll" "$sdk/bin/DaRureDuzezaRur.dll" ||
            { echo "FAIL: $dir/DaRureDuzezaRur.dll is not the SDK's"; status=1; }
    else
        cp "$sdk/bin/DaRureDuzezaRur.dll" "$dir/"
    fi
    # Wine exits with the NT status when the host cannot start (c0000135: a DLL is missing).
    (cd "$dir" && wine "./$host") || { echo "FAIL: $host exited with $?"; status=1; }
}

echo "--- CMake host: find_package(DaRureDuzezaRur) with $(basename "$toolchain")"
cmake -S "$here/consumer" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$sdk" >"$work/cmake.log"
cmake --build "$work/cmake" -v >>"$work/cmake.log"
# The import library that the package gave the MinGW toolchain.
if grep -q 'lib/libDaRureDuzezaRur\.dll\.a' "$work/cmake.log"; then
    echo "linked lib/libDaRureDuzezaRur.dll.a"
else
    echo "FAIL: the host did not link lib/libDaRureDuzezaRur.dll.a"
    status=1
fi
[ -f "$work/cmake/DaRureDuzezaRur.dll" ] ||
    { echo "FAIL: \$<TARGET_RUNTIME_DLLS> did not copy the DLL beside the host"; status=1; }
run_host "$work/cmake" sdk_consumer.exe

docs=$sdk/share/doc/DaRureDuzezaRur/sdk.md
commands=$(grep "^$triple-g++ " "$docs" || true)
if [ "$(wc -l <<<"$commands")" -lt 2 ]; then
    echo "FAIL: $docs gives no plain and pkg-config $triple-g++ commands"
    exit 1
fi
count=0
while read -r command; do
    count=$((count + 1))
    dir=$work/command$count
    mkdir -p "$dir"
    cp "$here/consumer/sdk_consumer.cpp" "$dir/host.cpp"
    command=${command//<sdk>/$sdk}
    echo "--- sdk.md: $command"
    (cd "$dir" && eval "$command") || { echo "FAIL: the command failed"; status=1; continue; }
    run_host "$dir" host.exe
done <<<"$commands"
exit $status
