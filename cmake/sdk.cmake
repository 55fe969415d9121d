# The SDK of a Windows build: version resources, the Visual C++ import library,
# the third-party notices, the install tree (bin/, include/, lib/ with the
# CMake and pkg-config packages, share/doc/ with docs/sdk.md), stripped binaries
# with their debug information (DWARF and PDB) beside them, and the zip. docs/sdk.md is what
# integrators read of it.
#
#   cmake --install build/windows --prefix <dir>/win32     (one prefix per architecture)
#   cpack --config build/windows/CPackConfig.cmake -B <dir>

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(DARURE_SDK_ARCH win64)
    set(darure_dlltool_machine i386:x86-64)
    set(darure_debian_arch x86-64)
else()
    set(DARURE_SDK_ARCH win32)
    set(darure_dlltool_machine i386)
    set(darure_debian_arch i686)
endif()

# ---------------------------------------------------------------- version resources

# Gives a binary the version resource that Explorer and installers read.
function(darure_version_resource target description)
    set(DARURE_RC_DESCRIPTION "${description}")
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(DARURE_RC_FILETYPE VFT_APP)
        set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
    else()
        set(DARURE_RC_FILETYPE VFT_DLL)
        set(suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
    endif()
    get_target_property(prefix ${target} PREFIX)
    if(NOT prefix)
        set(prefix "")
    endif()
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    set(DARURE_RC_NAME "${name}")
    set(DARURE_RC_FILE "${prefix}${name}${suffix}")
    set(rc ${CMAKE_BINARY_DIR}/version/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()

darure_version_resource(DaRureDuzezaRur "Crash-dump settings of the machine")
darure_version_resource(dumpconfig "Command-line host of DaRureDuzezaRur")

# ---------------------------------------------------------------- debug information

# Debug information for the shipped binaries whatever the build type, so that a
# crash in a host can be read, in two forms: DWARF for gdb, which the install
# splits off into <name>.debug, and CodeView, which lld writes into a PDB file
# beside each binary (DaRureDuzezaRur.pdb, dumpconfig.pdb) for WinDbg and
# Visual Studio. The binary's debug directory names its PDB without a
# directory (the build tree's path means nothing elsewhere), as debuggers look
# for it on their symbol path and beside the module. clang generates the same
# code with and without -g. Source paths are kept relative to the source tree
# in the DWARF information, the same for every checkout, and the runtime's
# headers under their installed paths (cmake/clang-mingw.cmake). CodeView holds
# absolute paths only, made from the compilation directory, which is the
# source tree for that reason (a debugger's source path finds the files of
# another checkout by their relative part).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "the Windows build is made with clang and lld, which write its PDB files, "
                        "but this tree uses ${CMAKE_CXX_COMPILER}: configure it with a windows "
                        "preset (cmake/clang-mingw-<arch>.cmake), and a tree first configured "
                        "with another compiler afresh (cmake --preset windows --fresh)")
endif()
foreach(target darure_library_objects darure_trace_config_objects dumpconfig_core dumpconfig)
    target_compile_options(${target} PRIVATE -g -gdwarf -gcodeview
                           -fdebug-prefix-map=${PROJECT_SOURCE_DIR}/=
                           ${DARURE_MINGW_SYSROOT_PREFIX_MAPS}
                           -fdebug-compilation-dir=${PROJECT_SOURCE_DIR})
endforeach()
foreach(target DaRureDuzezaRur dumpconfig)
    target_link_options(${target} PRIVATE -Wl,--pdb= -Wl,--Xlink=-pdbaltpath:%_PDB%)
endforeach()
set(DARURE_PDB_FILES $<TARGET_FILE_DIR:DaRureDuzezaRur>/DaRureDuzezaRur.pdb
                     $<TARGET_FILE_DIR:dumpconfig>/dumpconfig.pdb)

# ---------------------------------------------------------------- import libraries

# The linker writes the MinGW import library (libDaRureDuzezaRur.dll.a) from
# the module definition. The Visual C++ one names the MSVC-decorated exports
# only: the GCC names mean nothing to link.exe.
find_program(LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
file(STRINGS ${DARURE_MODULE_DEFINITION} def_lines)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DARURE_MODULE_DEFINITION})
set(msvc_def "LIBRARY DaRureDuzezaRur.dll\nEXPORTS\n")
foreach(line IN LISTS def_lines)
    if(line MATCHES "^[ \t]*(\"\\?[^\"]+\")")
        string(APPEND msvc_def "    ${CMAKE_MATCH_1}\n")
    endif()
endforeach()
set(msvc_def_file ${CMAKE_BINARY_DIR}/DaRureDuzezaRur.msvc.def)
file(GENERATE OUTPUT ${msvc_def_file} CONTENT "${msvc_def}")
set(DARURE_MSVC_IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/lib/DaRureDuzezaRur.lib)
add_custom_command(OUTPUT ${DARURE_MSVC_IMPORT_LIBRARY}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
    COMMAND ${LLVM_DLLTOOL} -m ${darure_dlltool_machine} -d ${msvc_def_file}
            -l ${DARURE_MSVC_IMPORT_LIBRARY}
    DEPENDS ${msvc_def_file}
    COMMENT "Visual C++ import library DaRureDuzezaRur.lib"
    VERBATIM)
add_custom_target(DaRureDuzezaRur_msvc_import_library ALL DEPENDS ${DARURE_MSVC_IMPORT_LIBRARY})

# ---------------------------------------------------------------- third-party notices

# What the shipped binaries contain of others' code (they link the runtime
# statically, darure_platform), and the Debian packages it comes from. The
# package tests check this list against the link maps and the headers of the
# build (tests/package/check_notices.sh).
string(REGEX MATCH "^[0-9]+" darure_clang_major "${CMAKE_CXX_COMPILER_VERSION}")
set(darure_third_party
    "GCC runtime libraries: libgcc and libstdc++ (GPL-3 with the GCC Runtime Library Exception)|\
DaRureDuzezaRur.dll, dumpconfig.exe|\
gcc-mingw-w64-${darure_debian_arch}-posix g++-mingw-w64-${darure_debian_arch}-posix"
    "MinGW-w64 runtime: C run-time start-up code, libmingwex, winpthreads, Windows headers|\
DaRureDuzezaRur.dll, dumpconfig.exe|mingw-w64-${darure_debian_arch}-dev mingw-w64-common"
    "Clang's built-in headers (inline code of <stdint.h>, <stdarg.h>, <mm_malloc.h> and the like)|\
DaRureDuzezaRur.dll, dumpconfig.exe|libclang-common-${darure_clang_major}-dev"
    "CLI11 (command-line parser)|dumpconfig.exe|libcli11-dev"
    "JSON for Modern C++ (nlohmann-json)|dumpconfig.exe|nlohmann-json3-dev")
set(DARURE_NOTICES ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
set(components_file ${CMAKE_BINARY_DIR}/third_party_components.txt)
list(JOIN darure_third_party "\n" components)
file(CONFIGURE OUTPUT ${components_file} CONTENT "${components}\n" @ONLY)
set(copyright_files "")
foreach(component IN LISTS darure_third_party)
    string(REGEX MATCH "[^|]+$" packages "${component}")
    string(REGEX MATCH "^[^ ]+" first "${packages}")
    list(APPEND copyright_files /usr/share/doc/${first}/copyright)
endforeach()
add_custom_command(OUTPUT ${DARURE_NOTICES}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${DARURE_NOTICES} -DCOMPONENTS=${components_file}
            -P ${PROJECT_SOURCE_DIR}/cmake/third_party_notices.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/third_party_notices.cmake ${components_file}
            ${copyright_files}
    COMMENT "Third-party notices from the Debian packages' copyright files"
    VERBATIM)
add_custom_target(DaRureDuzezaRur_notices ALL DEPENDS ${DARURE_NOTICES})
# The link maps name every file that went into each binary: lld's own map
# names each object by its path and each archive member by its own name only,
# the link.exe form (.members.map) names each member's archive.
foreach(target DaRureDuzezaRur dumpconfig)
    target_link_options(${target} PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/maps/${target}.map
                        -Wl,--Xlink=-map:${CMAKE_BINARY_DIR}/maps/${target}.members.map)
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/maps)

# ---------------------------------------------------------------- install tree

# One architecture per tree: an install over the other one's would leave one
# bin/DaRureDuzezaRur.dll of the wrong pointer size beside the other's headers
# and packages (cmake/install_architecture.cmake). This runs before any file
# is written.
install(CODE "
    set(DARURE_SDK_ARCH ${DARURE_SDK_ARCH})
    set(DARURE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/install_architecture.cmake\")")

install(TARGETS DaRureDuzezaRur dumpconfig EXPORT DaRureDuzezaRurTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/api/DaRureDuzezaRur.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${DARURE_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${DARURE_PDB_FILES} DESTINATION ${CMAKE_INSTALL_BINDIR})
# The integrator's documents; the developer's README stays in the repository.
install(FILES ${PROJECT_SOURCE_DIR}/docs/sdk.md ${PROJECT_SOURCE_DIR}/docs/settings.md
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${DARURE_NOTICES}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The installed binaries are stripped; their debug information goes to a file
# beside each (<name>.debug), which the binary names in .gnu_debuglink, so
# gdb and winedbg still find it, with the symbols of the link map.
install(CODE "
    set(DARURE_OBJCOPY \"${CMAKE_OBJCOPY}\")
    set(DARURE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(DARURE_BINARIES \"$<TARGET_FILE:DaRureDuzezaRur>;$<TARGET_FILE:dumpconfig>\")
    set(DARURE_LINK_MAPS \"${CMAKE_BINARY_DIR}/maps/DaRureDuzezaRur.members.map;${CMAKE_BINARY_DIR}/maps/dumpconfig.members.map\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/split_debug_info.cmake\")")

# pkg-config, for MinGW projects built by make or by hand. Paths are relative
# to the .pc file, so the tree works wherever it is unpacked.
configure_file(${PROJECT_SOURCE_DIR}/cmake/DaRureDuzezaRur.pc.in
               ${CMAKE_BINARY_DIR}/DaRureDuzezaRur.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/DaRureDuzezaRur.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/DaRureDuzezaRur)
install(EXPORT DaRureDuzezaRurTargets NAMESPACE DaRureDuzezaRur:: DESTINATION ${package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DaRureDuzezaRurConfig.cmake.in
    ${CMAKE_BINARY_DIR}/DaRureDuzezaRurConfig.cmake
    INSTALL_DESTINATION ${package_dir}
    PATH_VARS CMAKE_INSTALL_LIBDIR)
# SameMajorVersion with version ranges, as CMake writes it; its generic check of
# the pointer size (the message says "(32bit)") gives way to one that says
# which SDK this is and what the project is (cmake/ConfigVersionPointerSize.cmake.in).
set(version_file ${CMAKE_BINARY_DIR}/DaRureDuzezaRurConfigVersion.cmake)
write_basic_package_version_file(${version_file} COMPATIBILITY SameMajorVersion)
file(READ ${version_file} version_check)
string(FIND "${version_check}" "# if the installed project requested no architecture check" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the version file of this CMake has no pointer size check to replace")
endif()
string(SUBSTRING "${version_check}" 0 ${at} version_check)
math(EXPR DARURE_SDK_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
file(READ ${PROJECT_SOURCE_DIR}/cmake/ConfigVersionPointerSize.cmake.in pointer_size_check)
string(CONFIGURE "${pointer_size_check}" pointer_size_check @ONLY)
file(WRITE ${version_file} "${version_check}${pointer_size_check}")
install(FILES ${CMAKE_BINARY_DIR}/DaRureDuzezaRurConfig.cmake
              ${CMAKE_BINARY_DIR}/DaRureDuzezaRurConfigVersion.cmake
        DESTINATION ${package_dir})

# ---------------------------------------------------------------- the zip

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME DaRureDuzezaRur)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME ${DARURE_SDK_ARCH})
set(DARURE_SDK_PACKAGE_NAME DaRureDuzezaRur-${PROJECT_VERSION}-${DARURE_SDK_ARCH})
set(CPACK_PACKAGE_FILE_NAME ${DARURE_SDK_PACKAGE_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# In the zip the debug files leave bin/ for a debug/ folder of their own, so
# bin/ holds what a host ships.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/zip_debug_folder.cmake)
include(CPack)
