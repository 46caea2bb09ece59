# The wire cases the interface's fake host answers too.
target_compile_definitions(${target} PRIVATE QUARN_WIRE_CASES="${dir}/wire_cases.json")

# The window host's core everywhere; in builds with a window also the compiled-in
# documents, their decoder and the GTK helpers that are pure functions. The Windows build
# stores the documents with zlib (asset_storage_zlib_windows_test.cpp) and has no GTK.
if(NOT QUARN_BUILD_GUI OR WIN32)
  get_target_property(host_test_sources ${target} SOURCES)
  list(FILTER host_test_sources EXCLUDE REGEX "/(brotli_decoder_test|[a-z_]*_gtk_test)\\.cpp$")
  if(NOT QUARN_BUILD_GUI)
    list(FILTER host_test_sources EXCLUDE REGEX "/asset_storage_zlib_windows_test\\.cpp$")
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${host_test_sources})
  target_link_libraries(${target} PRIVATE quarn_host_core)
  if(QUARN_BUILD_GUI)
    target_link_libraries(${target} PRIVATE quarn_embedded_assets)
  endif()
  return()
endif()
target_link_libraries(${target} PRIVATE quarn_host_gtk quarn_embedded_assets)
if(BROTLI_EXECUTABLE)
  target_compile_definitions(${target} PRIVATE QUARN_BROTLI_TOOL="${BROTLI_EXECUTABLE}")
else()
  target_compile_definitions(${target} PRIVATE QUARN_BROTLI_TOOL="brotli")
endif()
