#include "settings/remotes.h"

#include <cstdlib>
#include <string_view>

#include "settings/buildinfo.h"

namespace orvo::settings {

namespace {

std::string FromEnvOr(const char* name, std::string_view builtIn) {
  const char* value = std::getenv(name);
  if (value != nullptr && *value != '\0') return value;
  return std::string(builtIn);
}

}  // namespace

std::string CoreRepoURL() { return FromEnvOr(kCoreURLEnv, OrvoCore()); }
std::string DepotToolsRepoURL() { return FromEnvOr(kDepotToolsURLEnv, DepotToolsRepo()); }
std::string ChromiumRepoURL() { return FromEnvOr(kChromiumURLEnv, ChromiumRepo()); }
std::string ReleaseServiceURL() { return FromEnvOr(kReleaseServiceURLEnv, ReleaseService()); }

}  // namespace orvo::settings
