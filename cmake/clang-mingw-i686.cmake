# The Windows i686 build: clang and lld for MinGW-w64 (cmake/clang-mingw.cmake),
# its programs run under Wine.
set(DARURE_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)
