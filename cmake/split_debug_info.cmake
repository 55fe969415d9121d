# Install step of cmake/sdk.cmake: writes each built binary of DARURE_BINARIES
# to DARURE_BINDIR of the install tree stripped, its debug information in
# <name>.debug beside it, named by the binary's .gnu_debuglink. Both are made
# from the build tree's file each time and carry its link time (objcopy would
# stamp the current time into a PE header), so every install of one build,
# and the zip, hold the same bytes.
#
# lld writes no COFF symbol table into a binary whose debug information goes
# to a PDB, so the debug file gets the code's symbols from the link.exe-style
# map of each binary (DARURE_LINK_MAPS, in the order of DARURE_BINARIES):
# without them gdb names the nearest export for an address in the runtime
# code, which has no DWARF information (libstdc++, libgcc, MinGW-w64's).
set(bindir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${DARURE_BINDIR}")

# The TimeDateStamp of a PE file's COFF header, as a number.
function(pe_timestamp file out)
    file(READ "${file}" header OFFSET 60 LIMIT 4 HEX)
    string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1" header "${header}")
    math(EXPR stamp_at "${header} + 8")
    file(READ "${file}" stamp OFFSET ${stamp_at} LIMIT 4 HEX)
    string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1" stamp "${stamp}")
    math(EXPR stamp "${stamp}")
    set(${out} ${stamp} PARENT_SCOPE)
endfunction()

# Writes to <out> objcopy's --add-symbol options for the code symbols of a
# link.exe-style map: " 0001:000004b0  _DllMain@12  00000000100014b0  dllmain.cpp.obj"
# under "Publics by Value" (global) and "Static symbols" (local), the code
# section being the one of the map's section table named .text.
function(code_symbol_options map out)
    file(STRINGS "${map}" lines)
    set(options "")
    set(binding "")
    set(code_section "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^ +Address +Publics by Value")
            set(binding global)
        elseif(line MATCHES "^ Static symbols")
            set(binding local)
        elseif(NOT binding AND NOT code_section AND line MATCHES "^ ([0-9a-f]+):0+ +[0-9a-f]+H \\.text +CODE")
            set(code_section ${CMAKE_MATCH_1})
        elseif(binding AND line MATCHES "^ ${code_section}:([0-9a-f]+) +([^. ][^ ]*) +[0-9a-f]+ ")
            string(APPEND options "--add-symbol ${CMAKE_MATCH_2}=.text:0x${CMAKE_MATCH_1},${binding},function\n")
        endif()
    endforeach()
    if(NOT code_section OR options STREQUAL "")
        message(FATAL_ERROR "${map} names no code symbols")
    endif()
    set(${out} "${options}" PARENT_SCOPE)
endfunction()

foreach(built map IN ZIP_LISTS DARURE_BINARIES DARURE_LINK_MAPS)
    get_filename_component(name "${built}" NAME)
    set(installed "${bindir}/${name}")
    message(STATUS "Stripping: ${installed} (debug information in ${name}.debug)")
    pe_timestamp("${built}" linked_at)
    set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${linked_at} "${DARURE_OBJCOPY}")
    code_symbol_options("${map}" symbols)
    set(symbols_file "${map}.symbols")
    file(WRITE "${symbols_file}" "${symbols}")
    execute_process(COMMAND ${objcopy} --only-keep-debug "@${symbols_file}" "${built}" "${installed}.debug"
                    RESULT_VARIABLE rc)
    file(REMOVE "${symbols_file}")
    if(rc EQUAL 0)
        # The link names the file alone; objcopy reads it from the working directory.
        execute_process(COMMAND ${objcopy} --strip-all "--add-gnu-debuglink=${name}.debug"
                                "${built}" "${installed}"
                        WORKING_DIRECTORY "${bindir}" RESULT_VARIABLE rc)
    endif()
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "objcopy failed on ${built}")
    endif()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}.debug")
endforeach()
