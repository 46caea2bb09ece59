# The recipe commands' tests start the tool, named like the real one, which every stop
# ends (and a stop test that expects none running fails on it): one at a time with the
# other suites that start it. Only they: the rest of the suite, database servers that take
# minutes on two cores, runs beside those suites. The discovered names are known only when
# CTest reads them, so the lock is set by a file read after the discovered tests.
set(records_tool_lock "${CMAKE_CURRENT_BINARY_DIR}/records_tool_lock.cmake")
file(WRITE "${records_tool_lock}" [=[
foreach(test IN LISTS records_tests_TESTS)
  if(test MATCHES "^RecipeCommands\\.")
    set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK quarn_process)
  endif()
endforeach()
]=])
cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${records_tool_lock}")
