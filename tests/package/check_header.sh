#!/usr/bin/env bash
# Compiles the installed public header as projects of every kind include it,
# warnings as errors: with MinGW GCC, as integrators build (GCC's mode, the
# SDK's <windows.h>), with clang for the Visual C++ ABI and with clang-cl
# (MSVC's mode, the freestanding stand-in for <windows.h>), in every language
# standard from C++11 on, and under the project settings that the header must
# hold against: another default calling convention (-mrtd, /Gz, /Gv) and
# another packing (#pragma pack(1) before the include, -fpack-struct=1, /Zp1).
# The header's layout assertions and those of the probe below must hold in
# each. C and C++ before C++11 must stop at the header's own #error.
#   check_header.sh <include dir> <mingw g++> <msvc target triple> <stand-in dir> <clang-cl>
set -euo pipefail
include=$1 gxx=$2 triple=$3 standin=$4 clang_cl=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# The probe: both operations are __cdecl whatever the default convention, the
# records have their published sizes, and the project's own packing is back
# after the include (PROJECT_PACK1: the probe set #pragma pack(1) before it).
cat >"$work/probe.cpp" <<'PROBE'
#if defined(PROJECT_PACK1)
#pragma pack(1)
#endif
#include <DaRureDuzezaRur.h>
template <class A, class B> struct Same { static const bool value = false; };
template <class A> struct Same<A, A> { static const bool value = true; };
typedef DeDaduz::Memory::Config MemoryConfig;
typedef DeDaduz::UserApps::Config AppsConfig;
static_assert(Same<decltype(&MemoryConfig::Set), DWORD(__cdecl*)(const MemoryConfig&)>::value,
              "Memory::Config::Set is called as __cdecl");
static_assert(Same<decltype(&AppsConfig::Set), DWORD(__cdecl*)(const AppsConfig&)>::value,
              "UserApps::Config::Set is called as __cdecl");
static_assert(sizeof(MemoryConfig) == (sizeof(void*) == 4 ? 24 : 40), "Memory::Config size");
static_assert(sizeof(AppsConfig) == (sizeof(void*) == 4 ? 12 : 16), "UserApps::Config size");
struct ProjectRecord {
    char c;
    DWORD d;
};
#if defined(PROJECT_PACK1)
static_assert(sizeof(ProjectRecord) == 5, "the project's #pragma pack(1) holds after the include");
#else
static_assert(sizeof(ProjectRecord) == 8, "the project's packing holds after the include");
#endif
PROBE
echo 'int probe;' >"$work/probe.c"

mingw=("$gxx" -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$include")
msvc_mode=(clang++ --target="$triple" -fms-extensions -fms-compatibility -Wall -Wextra -Werror
           -ffreestanding -nostdlibinc -fsyntax-only -I"$standin" -I"$include")
clang_cl=("$clang_cl" --target="$triple" /nologo /W4 /WX /X /Zs /I"$standin" /I"$include")
i686=false
[[ $triple == i686-* ]] && i686=true

# Compiles the probe with the given command; "ok" when it compiles, otherwise
# it must fail with the given text in its messages.
check() {
    local expect=$1
    shift
    local output
    if output=$("$@" 2>&1); then
        if [ "$expect" = ok ]; then echo "ok    $*"; return; fi
        echo "FAIL  $* compiled; expected: $expect"
    else
        if [ "$expect" != ok ] && grep -qF "$expect" <<<"$output"; then
            echo "ok    $* stops: $expect"
            return
        fi
        echo "FAIL  $*"
        echo "$output" | head -n 20
    fi
    status=1
}

for std in 11 14 17 20; do
    check ok "${mingw[@]}" -std=c++$std "$work/probe.cpp"
    check ok "${msvc_mode[@]}" -std=c++$std "$work/probe.cpp"
done
check ok "${clang_cl[@]}" "$work/probe.cpp"

# Another default calling convention. -mrtd is i386 only.
if $i686; then
    check ok "${mingw[@]}" -std=c++11 -mrtd "$work/probe.cpp"
    check ok "${msvc_mode[@]}" -std=c++14 -mrtd "$work/probe.cpp"
    check ok "${clang_cl[@]}" /Gz "$work/probe.cpp"
fi
check ok "${msvc_mode[@]}" -std=c++14 -Xclang -fdefault-calling-conv=vectorcall "$work/probe.cpp"
check ok "${clang_cl[@]}" /Gv "$work/probe.cpp"

# Another packing; the probe's ProjectRecord then has the project's packing.
check ok "${mingw[@]}" -std=c++11 -DPROJECT_PACK1 "$work/probe.cpp"
check ok "${msvc_mode[@]}" -std=c++14 -DPROJECT_PACK1 "$work/probe.cpp"
check ok "${clang_cl[@]}" -DPROJECT_PACK1 "$work/probe.cpp"
check ok "${mingw[@]}" -std=c++11 -fpack-struct=1 -DPROJECT_PACK1 "$work/probe.cpp"
check ok "${msvc_mode[@]}" -std=c++14 -fpack-struct=1 -DPROJECT_PACK1 "$work/probe.cpp"
check ok "${clang_cl[@]}" /Zp1 -DPROJECT_PACK1 "$work/probe.cpp"

# C, and C++ before C++11, stop at the header's own message.
c_message="DaRureDuzezaRur.h is C++ (C++11 or later)"
old_message="DaRureDuzezaRur.h needs C++11 or later"
gcc=${gxx/%g++/gcc}
gcc=${gcc/g++-/gcc-}
check "$c_message" "$gcc" -fsyntax-only -I"$include" -include DaRureDuzezaRur.h "$work/probe.c"
check "$c_message" clang --target="$triple" -ffreestanding -nostdlibinc -fsyntax-only -I"$standin" \
      -I"$include" -include DaRureDuzezaRur.h "$work/probe.c"
check "$old_message" "${mingw[@]}" -std=c++98 "$work/probe.cpp"
check "$old_message" "${mingw[@]}" -std=c++03 "$work/probe.cpp"
check "$old_message" "${msvc_mode[@]}" -std=c++98 "$work/probe.cpp"
exit $status
