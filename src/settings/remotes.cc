/*
 * Resolves each network address anew on every call, letting the environment override the value
 * built in.
 */
#include "settings/remotes.h"

#include <cstdlib>
#include <string_view>

#include "settings/buildinfo.h"

namespace orvo::settings {

namespace {

std::string fromEnvOr(const char* name, std::string_view builtIn) {
  const char* value = std::getenv(name);
  // The null test must come first: getenv returns null for an unset name, and the second test
  // reads through the pointer.
  if (value != nullptr && *value != '\0') return value;
  return std::string(builtIn);
}

}  // namespace

std::string CoreRepoURL() { return fromEnvOr(kCoreURLEnv, OrvoCore()); }
std::string DepotToolsRepoURL() { return fromEnvOr(kDepotToolsURLEnv, DepotToolsRepo()); }
std::string ChromiumRepoURL() { return fromEnvOr(kChromiumURLEnv, ChromiumRepo()); }
std::string ReleaseServiceURL() { return fromEnvOr(kReleaseServiceURLEnv, ReleaseService()); }

}  // namespace orvo::settings
