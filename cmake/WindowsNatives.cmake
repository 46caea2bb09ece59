# The Windows build's native dependencies: the WebView2 SDK and SQLite's win-x64 build,
# restored from NuGet by the .NET SDK's own client into <build>/nuget/packages, from the
# pinned versions of cmake/nuget/windows-natives.csproj. Once the files are there, nothing
# is restored again (no network). Sets:
#   QUARN_WEBVIEW2_INCLUDE_DIR  the folder with WebView2.h
#   QUARN_WEBVIEW2_LOADER_DLL   the x64 WebView2Loader.dll, shipped beside the executable
#   QUARN_WEBVIEW2_LICENSE      the loader's licence notice, shipped with it
#   QUARN_SQLITE_WIN_DLL        SQLite's win-x64 e_sqlite3.dll
# WEBVIEW2_SDK_DIR (a CMake or environment variable) names an unpacked
# Microsoft.Web.WebView2 package to use instead; a QUARN_SQLITE_WIN_DLL given on the
# command line is used as it is. With both, the build needs no dotnet.
set(natives_project "${CMAKE_CURRENT_LIST_DIR}/nuget/windows-natives.csproj")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${natives_project}")
file(READ "${natives_project}" natives_project_text)

# The pinned version of `package` in the project file, and the folder NuGet unpacks it to.
function(quarn_nuget_package_dir package out_var)
  string(REGEX MATCH "PackageDownload Include=\"${package}\" Version=\"\\[([0-9.]+)\\]\"" found
               "${natives_project_text}")
  if(NOT found)
    message(FATAL_ERROR "No pinned version of ${package} in ${natives_project}")
  endif()
  string(TOLOWER "${package}" folder)
  set(${out_var} "${CMAKE_BINARY_DIR}/nuget/packages/${folder}/${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

if(NOT WEBVIEW2_SDK_DIR AND DEFINED ENV{WEBVIEW2_SDK_DIR})
  set(WEBVIEW2_SDK_DIR "$ENV{WEBVIEW2_SDK_DIR}")
endif()
set(WEBVIEW2_SDK_DIR "${WEBVIEW2_SDK_DIR}" CACHE PATH "An unpacked Microsoft.Web.WebView2 package to build against instead of the restored one")

if(WEBVIEW2_SDK_DIR)
  set(webview2_dir "${WEBVIEW2_SDK_DIR}")
else()
  quarn_nuget_package_dir(Microsoft.Web.WebView2 webview2_dir)
endif()
quarn_nuget_package_dir(SourceGear.sqlite3 sqlite_dir)
quarn_nuget_package_dir(libsodium sodium_dir)
set(sodium_dll "${sodium_dir}/runtimes/win-x64/native/libsodium.dll")

set(webview2_header "${webview2_dir}/build/native/include/WebView2.h")
set(webview2_loader "${webview2_dir}/build/native/x64/WebView2Loader.dll")
set(webview2_license "${webview2_dir}/LICENSE.txt")
if(QUARN_SQLITE_WIN_DLL)
  set(sqlite_dll "${QUARN_SQLITE_WIN_DLL}")
else()
  set(sqlite_dll "${sqlite_dir}/runtimes/win-x64/native/e_sqlite3.dll")
endif()

set(needed "${sqlite_dll}" "${sodium_dll}")
if(NOT WEBVIEW2_SDK_DIR)
  list(APPEND needed "${webview2_header}" "${webview2_loader}" "${webview2_license}")
endif()
set(restore_needed OFF)
foreach(file IN LISTS needed)
  if(NOT EXISTS "${file}")
    set(restore_needed ON)
  endif()
endforeach()

if(restore_needed)
  find_program(DOTNET_EXECUTABLE dotnet)
  if(NOT DOTNET_EXECUTABLE)
    message(FATAL_ERROR
      "The Windows build restores the WebView2 SDK and SQLite's Windows build from NuGet with "
      "the .NET SDK's client, and `dotnet` is not on the PATH. Install the .NET SDK (8 or later; "
      "scripts/setup windows says what is missing), or point WEBVIEW2_SDK_DIR at an unpacked "
      "Microsoft.Web.WebView2 package and QUARN_SQLITE_WIN_DLL at a win-x64 e_sqlite3.dll.")
  endif()
  set(nuget_dir "${CMAKE_BINARY_DIR}/nuget")
  file(MAKE_DIRECTORY "${nuget_dir}")
  configure_file("${natives_project}" "${nuget_dir}/windows-natives.csproj" COPYONLY)
  message(STATUS "Restoring the Windows natives from NuGet into ${nuget_dir}/packages")
  # No telemetry, no first-run banner, and no MSBuild nodes or build server left running
  # (they would outlive the configure step and hold its output pipes).
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
            DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 MSBUILDDISABLENODEREUSE=1 DOTNET_CLI_USE_MSBUILD_SERVER=0
            "${DOTNET_EXECUTABLE}" restore windows-natives.csproj --packages packages -nodeReuse:false
    WORKING_DIRECTORY "${nuget_dir}"
    RESULT_VARIABLE restore_result
    OUTPUT_VARIABLE restore_output
    ERROR_VARIABLE restore_output)
  if(NOT restore_result EQUAL 0)
    message(FATAL_ERROR "dotnet restore of ${natives_project} failed (${restore_result}):\n${restore_output}")
  endif()
  foreach(file IN LISTS needed)
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "The NuGet restore did not give ${file}")
    endif()
  endforeach()
endif()

foreach(file IN ITEMS "${webview2_header}" "${webview2_loader}" "${webview2_license}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "WEBVIEW2_SDK_DIR=${WEBVIEW2_SDK_DIR} is not an unpacked Microsoft.Web.WebView2 package: no ${file}")
  endif()
endforeach()

get_filename_component(QUARN_WEBVIEW2_INCLUDE_DIR "${webview2_header}" DIRECTORY)
set(QUARN_WEBVIEW2_LOADER_DLL "${webview2_loader}")
set(QUARN_WEBVIEW2_LICENSE "${webview2_license}")
set(QUARN_SQLITE_WIN_DLL "${sqlite_dll}" CACHE FILEPATH "SQLite's win-x64 e_sqlite3.dll (restored from NuGet unless given)")

# SQLite for the station records: the restored e_sqlite3.dll, linked directly (GNU ld reads
# a DLL's exports, so no import library is made), with the build machine's sqlite3.h (the
# DLL is the same or a newer SQLite; /usr/include itself must not be searched, so only that
# header is copied). Executables that link it need the DLL beside them or on Wine's path:
# wine-run.sh gets its folder, and the install rule of the top CMakeLists.txt ships it.
set(sqlite_include "${CMAKE_BINARY_DIR}/sqlite-include")
file(COPY /usr/include/sqlite3.h DESTINATION "${sqlite_include}")
add_library(QuarnSQLite::sqlite3 SHARED IMPORTED GLOBAL)
set_target_properties(QuarnSQLite::sqlite3 PROPERTIES
  IMPORTED_LOCATION "${QUARN_SQLITE_WIN_DLL}"
  IMPORTED_IMPLIB "${QUARN_SQLITE_WIN_DLL}"
  INTERFACE_INCLUDE_DIRECTORIES "${sqlite_include}")
get_filename_component(sqlite_dll_dir "${QUARN_SQLITE_WIN_DLL}" DIRECTORY)

# libsodium for the recipes' signatures and the engineer password, the same way: the
# restored libsodium.dll linked directly, with the build machine's headers (the DLL is the
# same or a newer 1.0 release; only the functions of the stable API are called).
set(QUARN_SODIUM_WIN_DLL "${sodium_dll}")
set(sodium_include "${CMAKE_BINARY_DIR}/sodium-include")
file(COPY /usr/include/sodium.h /usr/include/sodium DESTINATION "${sodium_include}")
add_library(QuarnSodium::sodium SHARED IMPORTED GLOBAL)
set_target_properties(QuarnSodium::sodium PROPERTIES
  IMPORTED_LOCATION "${QUARN_SODIUM_WIN_DLL}"
  IMPORTED_IMPLIB "${QUARN_SODIUM_WIN_DLL}"
  INTERFACE_INCLUDE_DIRECTORIES "${sodium_include}")
get_filename_component(sodium_dll_dir "${QUARN_SODIUM_WIN_DLL}" DIRECTORY)
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine;--path;${sqlite_dll_dir};--path;${sodium_dll_dir}")
