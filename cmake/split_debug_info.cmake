# Install step of cmake/sdk.cmake: writes each built binary of DARURE_BINARIES
# to DARURE_BINDIR of the install tree stripped, its debug information in
# <name>.debug beside it, named by the binary's .gnu_debuglink. Both are made
# from the build tree's file each time and carry its link time (objcopy would
# stamp the current time into a PE header), so every install of one build,
# and the zip, hold the same bytes.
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

foreach(built IN LISTS DARURE_BINARIES)
    get_filename_component(name "${built}" NAME)
    set(installed "${bindir}/${name}")
    message(STATUS "Stripping: ${installed} (debug information in ${name}.debug)")
    pe_timestamp("${built}" linked_at)
    set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${linked_at} "${DARURE_OBJCOPY}")
    execute_process(COMMAND ${objcopy} --only-keep-debug "${built}" "${installed}.debug"
                    RESULT_VARIABLE rc)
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
