# Build step of cmake/sdk.cmake: writes THIRD-PARTY-NOTICES.txt from the
# copyright files of the Debian packages whose code the shipped binaries
# contain, so the notices are those of the packages this build used.
#   cmake -DOUTPUT=<file> -DCOMPONENTS=<file> -P third_party_notices.cmake
# Each line of COMPONENTS is "<what>|<where>|<package> <package>...": the
# first package's copyright file holds the notice of them all.
file(STRINGS ${COMPONENTS} components)
set(text "Third-party code in the DaRureDuzezaRur SDK\n")
string(APPEND text "===========================================\n\n")
string(APPEND text "DaRureDuzezaRur.dll and dumpconfig.exe are linked statically (no MinGW DLL is\n")
string(APPEND text "needed at run time), so they contain the code below. Each notice is the\n")
string(APPEND text "copyright file of the Debian package that the code was built from.\n")
foreach(component IN LISTS components)
    string(REPLACE "|" ";" fields "${component}")
    list(GET fields 0 what)
    list(GET fields 1 where)
    list(GET fields 2 packages)
    string(REPLACE " " ";" packages "${packages}")
    list(GET packages 0 first)
    set(copyright /usr/share/doc/${first}/copyright)
    if(NOT EXISTS ${copyright})
        message(FATAL_ERROR "third-party notices: ${copyright} is missing (is ${first} installed?)")
    endif()
    file(READ ${copyright} notice)
    list(JOIN packages ", " package_names)
    string(APPEND text "\n\n"
           "================================================================================\n"
           "${what}\n"
           "Contained in: ${where}\n"
           "Debian packages: ${package_names}\n"
           "================================================================================\n\n"
           "${notice}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
