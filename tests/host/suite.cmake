# The window host's pieces that need no display, the compiled-in documents, and the GTK
# helpers that are pure functions.
target_link_libraries(${target} PRIVATE quarn_host_gtk quarn_embedded_assets)
if(BROTLI_EXECUTABLE)
  target_compile_definitions(${target} PRIVATE QUARN_BROTLI_TOOL="${BROTLI_EXECUTABLE}")
else()
  target_compile_definitions(${target} PRIVATE QUARN_BROTLI_TOOL="brotli")
endif()
