# The WebView2 engine's contract, against the fake runtime in this folder.
target_sources(${target} PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/fake_webview2.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/stored_test_assets.cpp")
target_link_libraries(${target} PRIVATE quarn_host_webview2)
# The engine's frames and the fake's windows are real Win32 windows in the prefix's one
# desktop: one test at a time with the other suites that open windows.
list(APPEND suite_test_properties RESOURCE_LOCK wine_desktop)

# The test double of WebView2Loader.dll that plays the interface's part in quarn-gui.exe,
# and the application it is put beside.
add_library(webview2-page-player SHARED "${CMAKE_CURRENT_LIST_DIR}/page_player/page_player.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/fake_webview2.cpp")
set_target_properties(webview2-page-player PROPERTIES
  OUTPUT_NAME WebView2Loader PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/page-player")
target_include_directories(webview2-page-player PRIVATE "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(webview2-page-player PRIVATE quarn_host_webview2 quarn_platform)
# Self-contained like the executables: no libstdc++ or winpthread DLLs beside it.
target_link_options(webview2-page-player PRIVATE -static -static-libgcc -static-libstdc++)
add_dependencies(${target} webview2-page-player)
target_compile_definitions(${target} PRIVATE
  QUARN_PAGE_PLAYER="$<TARGET_FILE:webview2-page-player>"
  QUARN_UI_ENTRY="${CMAKE_SOURCE_DIR}/ui/dist/index.html")
# Only with the interface documents in it (the Linux build makes ui/dist first).
if(TARGET quarn-gui AND EXISTS "${CMAKE_SOURCE_DIR}/ui/dist/index.html")
  add_dependencies(${target} quarn-gui)
  target_compile_definitions(${target} PRIVATE QUARN_GUI_EXE="$<TARGET_FILE:quarn-gui>")
endif()
