# The layering holds: a target that includes a header of a module it does not link fails to
# compile. Each probe is one source that includes one header, built on demand by its test;
# the last probe links the module and must build, so the others fail for the rule's sake.
set(layering_probes
  # name             links            includes                  builds
  "host_config       quarn_host_core  config/language.h         no"
  "records_app       quarn_records    app/command_table.h       no"
  "images_platform   quarn_images     platform/paths.h          no"
  "text_records      quarn_text       records/station_store.h   no"
  "config_linked     quarn_config     config/language.h         yes")
foreach(probe IN LISTS layering_probes)
  string(REGEX REPLACE " +" ";" probe "${probe}")
  list(GET probe 0 name)
  list(GET probe 1 links)
  list(GET probe 2 header)
  list(GET probe 3 builds)
  set(source "${CMAKE_CURRENT_BINARY_DIR}/layering/${name}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${header}\"\n")
  add_library(layering_probe_${name} OBJECT EXCLUDE_FROM_ALL "${source}")
  target_link_libraries(layering_probe_${name} PRIVATE ${links})
  add_test(NAME Layering.${name}
           COMMAND "${CMAKE_COMMAND}" --build "${CMAKE_BINARY_DIR}" --target layering_probe_${name})
  # One build at a time in the build folder.
  set_tests_properties(Layering.${name} PROPERTIES RESOURCE_LOCK build_folder)
  if(builds STREQUAL "no")
    string(REPLACE "." "\\." header_pattern "${header}")
    set_tests_properties(Layering.${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${header_pattern}'?: No such file|'${header_pattern}' file not found")
  endif()
endforeach()
