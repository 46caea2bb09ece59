# Header-only and system libraries. The Windows cross build has no Brotli or GTK.
if(CMAKE_CROSSCOMPILING AND WIN32)
  # The header-only libraries come from the build machine, but /usr/include itself must
  # not be searched (its C headers would mix with mingw's): copy just those two trees.
  set(cross_include "${CMAKE_BINARY_DIR}/cross-include")
  file(COPY /usr/include/nlohmann /usr/include/asio /usr/include/asio.hpp DESTINATION "${cross_include}")
  set(NLOHMANN_JSON_INCLUDE_DIR "${cross_include}")
  set(ASIO_INCLUDE_DIR "${cross_include}")
else()
  find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp REQUIRED)
  find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
endif()

add_library(quarn_deps INTERFACE)
target_include_directories(quarn_deps SYSTEM INTERFACE ${NLOHMANN_JSON_INCLUDE_DIR} ${ASIO_INCLUDE_DIR})
target_compile_definitions(quarn_deps INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(quarn_deps INTERFACE Threads::Threads)
if(WIN32)
  # Asio's Windows backend (I/O completion ports) lives in Winsock; Windows 10 API level.
  target_compile_definitions(quarn_deps INTERFACE _WIN32_WINNT=0x0A00)
  target_link_libraries(quarn_deps INTERFACE ws2_32 mswsock)
endif()

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBSERIALPORT REQUIRED IMPORTED_TARGET libserialport)
  # The station records: SQLite, ODBC (unixODBC) and the Secret Service for the password.
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  # Recipes: Ed25519 signatures and the engineer password's Argon2id hash.
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  # Serial ports coming and going (hands-free starts).
  pkg_check_modules(LIBUDEV REQUIRED IMPORTED_TARGET libudev)
  if(QUARN_BUILD_GUI)
    pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
    pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
  endif()
endif()
