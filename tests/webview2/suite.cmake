# The WebView2 engine's contract, against the fake runtime in this folder.
target_sources(${target} PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/fake_webview2.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/stored_test_assets.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/interim_asset_storage.cpp"
  "${QUARN_SRC}/host/asset_response.cpp")
find_package(ZLIB REQUIRED)
target_link_libraries(${target} PRIVATE quarn_host_webview2 ZLIB::ZLIB)
