#!/usr/bin/env bash
# The MinGW host of the installed SDK: configures consumer/ with find_package
# against the SDK and the build's cross toolchain, builds it, puts the SDK's
# DLL beside it as a host ships it and runs it under Wine.
#   mingw_consumer.sh <sdk dir> <toolchain file> <work dir>
set -euo pipefail
sdk=$1 toolchain=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
cmake -S "$here/consumer" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$sdk" >"$work.log"
cmake --build "$work" -v >>"$work.log"
# The import library that the package gave the MinGW toolchain.
grep -o 'lib/libDaRureDuzezaRur\.dll\.a' "$work.log" | head -n 1 | sed 's/^/linked /' ||
    { echo "FAIL: the host did not link lib/libDaRureDuzezaRur.dll.a"; exit 1; }
cp "$sdk/bin/DaRureDuzezaRur.dll" "$work/"
wine "$work/sdk_consumer.exe"
