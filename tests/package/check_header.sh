#!/usr/bin/env bash
# Compiles the installed public header alone in every language standard from
# C++11 on: with the MinGW compiler of the build (GCC's mode, the SDK's
# <windows.h>) and with clang for the Visual C++ ABI (MSVC's mode, the
# freestanding stand-in for <windows.h>), warnings as errors. The layout
# assertions of the header thereby hold for the target of each.
#   check_header.sh <include dir> <mingw g++> <msvc target triple> <stand-in dir>
set -euo pipefail
include=$1 gxx=$2 triple=$3 standin=$4
status=0
source=$(mktemp --suffix=.cpp)
echo '#include <DaRureDuzezaRur.h>' >"$source"
for std in 11 14 17 20; do
    if "$gxx" -std=c++$std -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$include" "$source"; then
        echo "ok    $gxx -std=c++$std"
    else
        echo "FAIL  $gxx -std=c++$std"
        status=1
    fi
    if clang++ --target="$triple" -std=c++$std -fms-extensions -fms-compatibility -Wall -Wextra \
        -Werror -ffreestanding -nostdlibinc -fsyntax-only -I"$standin" -I"$include" "$source"; then
        echo "ok    clang++ --target=$triple -std=c++$std"
    else
        echo "FAIL  clang++ --target=$triple -std=c++$std"
        status=1
    fi
done
rm -f "$source"
exit $status
