# -DORVO_SANITIZE=ON builds everything (library, tool, tests) with
# AddressSanitizer and UndefinedBehaviorSanitizer; -DORVO_SANITIZE=thread
# with ThreadSanitizer instead, for the code that runs work on threads. A
# finding stops the process at once, so a test can never pass over one.
option(ORVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (ON) or ThreadSanitizer (thread)" OFF)

if(ORVO_SANITIZE STREQUAL "thread")
  set(ORVO_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${ORVO_SANITIZE_FLAGS})
  add_link_options(-fsanitize=thread)
elseif(ORVO_SANITIZE)
  set(ORVO_SANITIZE_FLAGS
    -fsanitize=address,undefined
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_compile_options(${ORVO_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

# The tool and the tests start with the same sanitizer settings whatever
# environment they inherit: end-to-end tests scrub the environment of every
# orvo they run, which would drop ASAN_OPTIONS on the way.
function(orvo_add_sanitizer_defaults target)
  if(ORVO_SANITIZE)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/sanitizer_defaults.cc)
  endif()
endfunction()
