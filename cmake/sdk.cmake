# The SDK of a Windows build: version resources, the Visual C++ import library,
# the install tree (bin/, include/, lib/ with the CMake package, share/doc/),
# stripped binaries with their debug information beside them, and the zip.
#
#   cmake --install build/windows --prefix <dir>
#   cpack --config build/windows/CPackConfig.cmake -B <dir>

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(DARURE_SDK_ARCH win64)
    set(darure_dlltool_machine i386:x86-64)
else()
    set(DARURE_SDK_ARCH win32)
    set(darure_dlltool_machine i386)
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

# Line information for the shipped binaries whatever the build type, so that a
# crash in a host can be read with the debug files. GCC generates the same code
# with and without -g; the installed binaries are stripped of it. Source paths
# are kept relative to the source tree, the same for every checkout.
foreach(target darure_library_objects darure_trace_config_objects dumpconfig)
    target_compile_options(${target} PRIVATE -g -fdebug-prefix-map=${PROJECT_SOURCE_DIR}/=)
endforeach()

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

# ---------------------------------------------------------------- install tree

install(TARGETS DaRureDuzezaRur EXPORT DaRureDuzezaRurTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS dumpconfig RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/api/DaRureDuzezaRur.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${DARURE_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/settings.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The installed binaries are stripped; their debug information goes to a file
# beside each (<name>.debug), which the binary names in .gnu_debuglink, so
# gdb and winedbg still find it.
install(CODE "
    set(DARURE_OBJCOPY \"${CMAKE_OBJCOPY}\")
    set(DARURE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(DARURE_BINARIES \"$<TARGET_FILE:DaRureDuzezaRur>;$<TARGET_FILE:dumpconfig>\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/split_debug_info.cmake\")")

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/DaRureDuzezaRur)
install(EXPORT DaRureDuzezaRurTargets NAMESPACE DaRureDuzezaRur:: DESTINATION ${package_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/DaRureDuzezaRurConfig.cmake.in
    ${CMAKE_BINARY_DIR}/DaRureDuzezaRurConfig.cmake
    INSTALL_DESTINATION ${package_dir}
    PATH_VARS CMAKE_INSTALL_LIBDIR)
# The version file also refuses a consumer of the other pointer size, so a
# 64-bit project never picks up the 32-bit SDK.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/DaRureDuzezaRurConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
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
