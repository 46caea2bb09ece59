# The WebView2 engine's contract, against the fake runtime in this folder.
target_sources(${target} PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/fake_webview2.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/stored_test_assets.cpp")
target_link_libraries(${target} PRIVATE quarn_host_webview2)
# The engine's frames and the fake's windows are real Win32 windows in the prefix's one
# desktop: one test at a time with the other suites that open windows.
list(APPEND suite_test_properties RESOURCE_LOCK wine_desktop)
