# Checks the export and import tables of the DLL with objdump -p:
#   cmake -DOBJDUMP=... -DDLL=... -DMACHINE=i686|x86_64 -P check_dll_tables.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

# Export names: the rows of the "[Ordinal/Name Pointer] Table".
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\][^\n]*\n)*)" _ "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${CMAKE_MATCH_1}")
set(exports "")
foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${row}")
    list(APPEND exports "${name}")
endforeach()
list(SORT exports)
# The MSVC names of x64 mark the reference as a 64-bit pointer (E).
if(MACHINE STREQUAL "x86_64")
    set(expected
        "?Set@Config@Memory@DeDaduz@@SAKAEBU123@@Z"
        "?Set@Config@UserApps@DeDaduz@@SAKAEBU123@@Z")
elseif(MACHINE STREQUAL "i686")
    set(expected
        "?Set@Config@Memory@DeDaduz@@SAKABU123@@Z"
        "?Set@Config@UserApps@DeDaduz@@SAKABU123@@Z")
else()
    message(FATAL_ERROR "MACHINE must be i686 or x86_64, not '${MACHINE}'")
endif()
list(APPEND expected
    "_ZN7DeDaduz6Memory6Config3SetERKS1_"
    "_ZN7DeDaduz8UserApps6Config3SetERKS1_")
list(SORT expected)
if(NOT exports STREQUAL expected)
    message(FATAL_ERROR "exports are\n  ${exports}\nexpected\n  ${expected}")
endif()

# Imported DLLs: system DLLs only, never the MinGW runtime.
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(import IN LISTS imports)
    string(TOLOWER "${import}" lower)
    if(lower MATCHES "libstdc|libgcc|libwinpthread|mingw")
        message(FATAL_ERROR "the DLL imports a runtime DLL: ${import}")
    endif()
    if(NOT lower MATCHES "dll name: (kernel32|advapi32|msvcrt|user32|ntdll|api-ms-win-[a-z0-9-]+)\\.dll")
        message(FATAL_ERROR "unexpected import: ${import}")
    endif()
endforeach()
message(STATUS "exports: ${exports}")
message(STATUS "imports: ${imports}")
