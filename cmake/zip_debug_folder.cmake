# CPack step before the zip is made (CPACK_PRE_BUILD_SCRIPTS): moves the debug
# files of the staged tree (<name>.debug for gdb, <name>.pdb for Windows
# debuggers) from bin/ to a debug/ folder of their own, so the zip's bin/
# holds only what a host ships. The binaries name their debug files without a
# directory, so placing them beside them again restores the link; a Windows
# debugger finds the PDB files with debug/ on its symbol path.
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB debug_files "${staged}/bin/*.debug" "${staged}/bin/*.pdb")
if(debug_files)
    file(MAKE_DIRECTORY "${staged}/debug")
endif()
foreach(file IN LISTS debug_files)
    get_filename_component(name "${file}" NAME)
    file(RENAME "${file}" "${staged}/debug/${name}")
endforeach()
