# Cross build of the Windows binaries with clang and lld against Debian's
# MinGW-w64 runtime (the headers and import libraries of mingw-w64, GCC's
# libstdc++ and libgcc with posix threads): the runtime of a MinGW GCC build,
# and CodeView debug information, so that the shipped binaries come with PDB
# files for Windows debuggers besides the DWARF files for gdb. Included by
# clang-mingw-<arch>.cmake after it sets DARURE_MINGW_ARCH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${DARURE_MINGW_ARCH})
set(DARURE_MINGW_TRIPLE ${DARURE_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${DARURE_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${DARURE_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${DARURE_MINGW_TRIPLE}-windres)
# GNU binutils for the binaries' tables: objcopy splits the DWARF information
# off a PE image, which llvm-objcopy cannot, and the tests read the output of
# GNU objdump and nm.
set(CMAKE_OBJCOPY ${DARURE_MINGW_TRIPLE}-objcopy)
set(CMAKE_OBJDUMP ${DARURE_MINGW_TRIPLE}-objdump)
set(CMAKE_NM ${DARURE_MINGW_TRIPLE}-nm)
# MinGW GCC of the same runtime, as integrators build with it: its compiler
# and its toolchain file build the hosts of the package tests.
set(DARURE_MINGW_GXX ${DARURE_MINGW_TRIPLE}-g++-posix)
set(DARURE_MINGW_GCC_TOOLCHAIN ${CMAKE_CURRENT_LIST_DIR}/mingw-${DARURE_MINGW_ARCH}.cmake)

# clang finds a GCC installation in <sysroot>/lib/gcc/<triple>/<version>, but
# Debian names the directory after the thread model (12-posix), which clang
# does not take for a version, and without it clang misses libstdc++'s headers
# and GCC's crtbegin.o (without which no exception is ever caught) and
# searches the build machine's /usr/include. So the build has a sysroot of two
# links: the MinGW-w64 tree, and GCC's directory under its plain version.
# Made once at the top of the build tree; try_compile projects get its path.
if(NOT DARURE_MINGW_SYSROOT)
    execute_process(COMMAND ${DARURE_MINGW_GXX} -print-libgcc-file-name
                    OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT EXISTS "${libgcc}")
        message(FATAL_ERROR "${DARURE_MINGW_GXX} names no libgcc.a: is g++-mingw-w64 installed?")
    endif()
    get_filename_component(gcc_dir "${libgcc}" DIRECTORY)
    get_filename_component(gcc_version "${gcc_dir}" NAME)
    string(REGEX MATCH "^[0-9]+" gcc_major "${gcc_version}")
    set(DARURE_MINGW_SYSROOT ${CMAKE_BINARY_DIR}/mingw-sysroot)
    file(MAKE_DIRECTORY ${DARURE_MINGW_SYSROOT}/lib/gcc/${DARURE_MINGW_TRIPLE})
    file(CREATE_LINK /usr/${DARURE_MINGW_TRIPLE} ${DARURE_MINGW_SYSROOT}/${DARURE_MINGW_TRIPLE}
         SYMBOLIC)
    file(CREATE_LINK ${gcc_dir} ${DARURE_MINGW_SYSROOT}/lib/gcc/${DARURE_MINGW_TRIPLE}/${gcc_major}
         SYMBOLIC)
    # The debug information names the headers read through the links by the
    # paths the links lead to, which exist wherever the same packages are
    # installed (cmake/sdk.cmake); clang applies the longest matching prefix.
    set(DARURE_MINGW_SYSROOT_PREFIX_MAPS
        -fdebug-prefix-map=${DARURE_MINGW_SYSROOT}/${DARURE_MINGW_TRIPLE}=/usr/${DARURE_MINGW_TRIPLE}
        -fdebug-prefix-map=${DARURE_MINGW_SYSROOT}/lib/gcc/${DARURE_MINGW_TRIPLE}/${gcc_major}=${gcc_dir})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DARURE_MINGW_SYSROOT)
set(CMAKE_SYSROOT ${DARURE_MINGW_SYSROOT})

# lld, and winpthreads, which the posix libstdc++ calls (MinGW GCC's posix
# driver adds it; clang's does not). lld takes archives in any order.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -lpthread")
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${DARURE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
