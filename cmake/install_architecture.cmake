# Install step of cmake/sdk.cmake, before any file is written: refuses to
# install this build's SDK (DARURE_SDK_ARCH, win32 or win64) into a tree that
# already holds the other architecture's, read from the machine field of the
# installed DaRureDuzezaRur.dll. Each architecture gets a prefix of its own.
set(installed_dll "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${DARURE_BINDIR}/DaRureDuzezaRur.dll")
if(NOT EXISTS "${installed_dll}")
    return()
endif()
# The PE header's offset is at 0x3C; the machine follows its "PE\0\0" signature.
file(READ "${installed_dll}" pe_offset OFFSET 60 LIMIT 4 HEX)
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1" pe_offset "${pe_offset}")
math(EXPR machine_at "${pe_offset} + 4")
file(READ "${installed_dll}" machine OFFSET ${machine_at} LIMIT 2 HEX)
if(machine STREQUAL "4c01")
    set(installed_arch win32)
elseif(machine STREQUAL "6486")
    set(installed_arch win64)
else()
    set(installed_arch "an unknown machine (0x${machine})")
endif()
if(NOT installed_arch STREQUAL DARURE_SDK_ARCH)
    message(FATAL_ERROR
        "${CMAKE_INSTALL_PREFIX} holds the ${installed_arch} SDK; this build is ${DARURE_SDK_ARCH}. "
        "Install each architecture into a prefix of its own, e.g.\n"
        "  cmake --install <build dir> --prefix <dir>/${DARURE_SDK_ARCH}")
endif()
