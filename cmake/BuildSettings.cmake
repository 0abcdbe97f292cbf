# Build-time settings compiled into the tool. Each is a cache variable so a
# release build (or a mirror) can set it with -D; the network addresses can
# also be overridden at run time through the environment (see README).
set(ORVO_VERSION "0.1.1" CACHE STRING "Version of the orvo tool")
set(ORVO_CORE "https://github.com/orvo-browser/orvo-core.git" CACHE STRING
    "Clone address of the browser core repository")
set(ORVO_DEPOT_TOOLS_REPO
    "https://chromium.googlesource.com/chromium/tools/depot_tools.git" CACHE STRING
    "Clone address of depot_tools")
set(ORVO_CHROMIUM_REPO "https://chromium.googlesource.com/chromium/src.git" CACHE STRING
    "Clone address of the Chromium source")
set(ORVO_RELEASE_SERVICE "https://chromiumdash.appspot.com" CACHE STRING
    "Base address of the Chromium release-information service")

if(NOT DEFINED ORVO_GIT_COMMIT)
  execute_process(
    COMMAND git rev-parse --short=7 HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE ORVO_GIT_COMMIT
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(NOT ORVO_GIT_COMMIT)
    set(ORVO_GIT_COMMIT "unknown")
  endif()
endif()

# string(TIMESTAMP) honours SOURCE_DATE_EPOCH, which keeps builds reproducible.
if(NOT DEFINED ORVO_BUILD_DATE)
  string(TIMESTAMP ORVO_BUILD_DATE "%Y-%m-%dT%H:%M:%SZ" UTC)
endif()

set(ORVO_BUILDINFO_SOURCE ${CMAKE_BINARY_DIR}/generated/buildinfo.cc)
configure_file(${CMAKE_SOURCE_DIR}/src/settings/buildinfo.cc.in ${ORVO_BUILDINFO_SOURCE} @ONLY)
