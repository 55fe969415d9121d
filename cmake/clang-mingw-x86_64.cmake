# The Windows x64 build: clang and lld for MinGW-w64 (cmake/clang-mingw.cmake),
# its programs run under 64-bit Wine.
set(DARURE_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)
