#pragma once

// The network addresses the tool talks to. Each is compiled in (see
// buildinfo.h) and can be replaced at run time through an environment
// variable, so developers behind a mirror and the tests (local bare
// repositories, a local release service) need no rebuild:
//
//   ORVO_CORE_URL             clone address of the browser core repository
//   ORVO_DEPOT_TOOLS_URL      clone address of depot_tools
//   ORVO_CHROMIUM_URL         clone address of the Chromium source
//   ORVO_RELEASE_SERVICE_URL  base address of the Chromium release service
//
// An unset or empty variable leaves the compiled-in value.

#include <string>

namespace orvo::settings {

inline constexpr const char* kCoreURLEnv = "ORVO_CORE_URL";
inline constexpr const char* kDepotToolsURLEnv = "ORVO_DEPOT_TOOLS_URL";
inline constexpr const char* kChromiumURLEnv = "ORVO_CHROMIUM_URL";
inline constexpr const char* kReleaseServiceURLEnv = "ORVO_RELEASE_SERVICE_URL";

std::string CoreRepoURL();
std::string DepotToolsRepoURL();
std::string ChromiumRepoURL();
std::string ReleaseServiceURL();

}  // namespace orvo::settings
