# The compiler warnings of every target of ours (gcc, mingw-w64 gcc and clang alike); the
# third-party headers come in as system headers and are not warned about.
# QUARN_WERROR (on in the presets scripts/test uses) makes every warning an error.
option(QUARN_WERROR "Treat compiler warnings as errors" OFF)

set(QUARN_WARNINGS
  # -Wall brings -Wdelete-non-virtual-dtor, the fault itself; -Wnon-virtual-dtor is left
  # out, as COM interfaces (WebView2) have no virtual destructor by design.
  -Wall -Wextra
  -Wpedantic             # extensions by accident: both compilers must accept the code
  -Woverloaded-virtual   # an override that hides instead
  -Wformat=2             # printf-style calls with non-literal formats
  -Wimplicit-fallthrough # a switch case falling into the next unmarked
  -Wmissing-declarations # a file's helper outside its anonymous namespace
  -Wundef                # #if on an undefined macro
  -Wvla                  # run-time sized arrays
  -Wcast-qual            # casting const away
  -Wextra-semi
  # Aggregates here leave out members that have default initializers on purpose; gcc 12
  # warns about those too.
  -Wno-missing-field-initializers)
set(QUARN_CXX_ONLY_WARNINGS -Woverloaded-virtual -Wextra-semi)

foreach(warning IN LISTS QUARN_WARNINGS)
  if(warning IN_LIST QUARN_CXX_ONLY_WARNINGS)
    add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${warning}>")
  else()
    add_compile_options("${warning}")
  endif()
endforeach()
if(QUARN_WERROR)
  add_compile_options(-Werror)
endif()
