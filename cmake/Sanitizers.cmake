# Sanitizer and fuzzing builds (the asan, tsan and fuzz presets); off in ordinary builds.
set(QUARN_SANITIZE "" CACHE STRING "Sanitizers compiled into every target: address,undefined or thread")
option(QUARN_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)

if(QUARN_SANITIZE)
  # A report ends the program, so a test that triggers one fails instead of passing.
  add_compile_options(-fsanitize=${QUARN_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${QUARN_SANITIZE})
endif()
if(QUARN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUARN_FUZZ needs clang (libFuzzer): configure with the fuzz preset")
  endif()
  # Coverage feedback in every library; the fuzzer's main is linked into the targets only.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
