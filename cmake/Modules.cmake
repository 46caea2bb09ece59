# One static library per backend module, quarn_<module>, from the sources of src/<module>/
# (globbed, so a new file needs no edit here). Platform files are chosen by name:
# *_posix.cpp / *_linux.cpp everywhere but Windows, *_windows.cpp on Windows.
#
#   quarn_module(<module> [PUBLIC <module>...] [PRIVATE <module>...] [EXCLUDE <regex>])
#
# PUBLIC: modules whose headers this module's headers include; PRIVATE: modules only its
# sources use. These are the module's arrows (ARCHITECTURE.md), and the build holds to
# them: a module's headers are found only through its own include root,
# <build>/include/<module>, which holds one link, <module> -> src/<module>. A target sees
# "text/utf8.h" only when it links quarn_text (directly, or through a PUBLIC arrow), so an
# include of a module it does not link fails to compile.
# What every module and whatever links one compiles with: the Windows API in its UTF-16
# form, without the min/max macros.
add_library(quarn_module_defaults INTERFACE)
target_link_libraries(quarn_module_defaults INTERFACE quarn_deps)
if(WIN32)
  target_compile_definitions(quarn_module_defaults INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

function(quarn_module_include_root module out)
  set(root "${CMAKE_BINARY_DIR}/include/${module}")
  set(link "${root}/${module}")
  set(current "")
  if(IS_SYMLINK "${link}")
    file(READ_SYMLINK "${link}" current)
  endif()
  # (Re)made whenever it does not point at this tree's folder: a build folder copied from
  # another checkout must not compile that checkout's headers.
  if(NOT current STREQUAL "${QUARN_SRC}/${module}")
    file(REMOVE "${link}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${QUARN_SRC}/${module}" "${link}" SYMBOLIC)
  endif()
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

function(quarn_module_sources module out)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE")
  file(GLOB sources CONFIGURE_DEPENDS "${QUARN_SRC}/${module}/*.cpp")
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_(posix|linux)\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  foreach(regex IN LISTS arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${regex}")
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(quarn_module module)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE;EXCLUDE")
  quarn_module_sources(${module} sources EXCLUDE ${arg_EXCLUDE})
  add_library(quarn_${module} STATIC ${sources})
  quarn_module_include_root(${module} root)
  target_include_directories(quarn_${module} PUBLIC "${root}")
  target_link_libraries(quarn_${module} PUBLIC quarn_module_defaults)
  foreach(dependency IN LISTS arg_PUBLIC)
    target_link_libraries(quarn_${module} PUBLIC quarn_${dependency})
  endforeach()
  foreach(dependency IN LISTS arg_PRIVATE)
    target_link_libraries(quarn_${module} PRIVATE quarn_${dependency})
  endforeach()
endfunction()
