# -DORVO_FUZZ=ON (with CC/CXX set to clang-19) builds the core library with
# libFuzzer coverage, AddressSanitizer and UndefinedBehaviorSanitizer, and
# one libFuzzer program per fuzz/*_fuzzer.cc; the tool and the test suites
# are left out of that build. bench/fuzz.sh drives it.
option(ORVO_FUZZ "Build the libFuzzer targets under fuzz/ (needs clang)" OFF)

if(ORVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVO_FUZZ needs clang (for example CXX=clang++-19), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  set(ORVO_BUILD_TESTS OFF CACHE BOOL "Build the test suites" FORCE)
  add_compile_options(
    -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
