# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so
# std::thread works), tests run under Wine:
#   cmake -S . -B build/windows -G Ninja --toolchain cmake/mingw-w64.cmake
# The window host is not built (WebView2's SDK is out of reach here).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

# Only the mingw sysroot: headers or libraries from /usr would mix Linux C headers in.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables: only system DLLs are needed at run time (no libstdc++,
# libgcc or winpthread DLLs beside them, which Wine would not find either).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Header-only libraries from the host: each through a build-local folder that holds a
# link to just that library, never /usr/include itself.
set(_hdr "${CMAKE_BINARY_DIR}/cross-include")
foreach(_lib nlohmann asio)
  if(NOT EXISTS "${_hdr}/${_lib}" AND EXISTS "/usr/include/${_lib}")
    file(MAKE_DIRECTORY "${_hdr}")
    file(CREATE_LINK "/usr/include/${_lib}" "${_hdr}/${_lib}" SYMBOLIC)
  endif()
endforeach()
if(NOT EXISTS "${_hdr}/asio.hpp" AND EXISTS "/usr/include/asio.hpp")
  file(CREATE_LINK "/usr/include/asio.hpp" "${_hdr}/asio.hpp" SYMBOLIC)
endif()
set(NLOHMANN_JSON_INCLUDE_DIR "${_hdr}" CACHE PATH "nlohmann-json for the cross build" FORCE)
set(ASIO_INCLUDE_DIR "${_hdr}" CACHE PATH "standalone Asio for the cross build" FORCE)

# Tests (and GoogleTest's discovery at build time) run the executables under Wine, with
# the prefix inside the build folder. The wrapper sets the Wine environment.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine")

set(QUARN_BUILD_GUI OFF CACHE BOOL "No WebView2 host in the cross build" FORCE)
