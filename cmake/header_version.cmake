# Before project(): the version of the project is the one that the public
# header's DARURE_VERSION_* macros state, where callers read it. The version
# resources, the CMake and pkg-config packages and the zip's name take it from
# the project, so a release changes those four lines of the header alone.
# Sets darure_version (major.minor.patch).
set(darure_header ${CMAKE_CURRENT_LIST_DIR}/../api/DaRureDuzezaRur.h)
file(STRINGS ${darure_header} darure_version_lines
     REGEX "^#define DARURE_VERSION_[A-Z]+ ")
set(darure_version "")
foreach(part MAJOR MINOR PATCH)
    set(number "")
    foreach(line IN LISTS darure_version_lines)
        if(line MATCHES "^#define DARURE_VERSION_${part} ([0-9]+)$")
            set(number ${CMAKE_MATCH_1})
        endif()
    endforeach()
    if(number STREQUAL "")
        message(FATAL_ERROR "api/DaRureDuzezaRur.h defines no DARURE_VERSION_${part}")
    endif()
    list(APPEND darure_version ${number})
endforeach()
list(JOIN darure_version . darure_version)
if(NOT "#define DARURE_VERSION_STRING \"${darure_version}\"" IN_LIST darure_version_lines)
    message(FATAL_ERROR "api/DaRureDuzezaRur.h: DARURE_VERSION_STRING is not \"${darure_version}\"")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${darure_header})
